// Template and control ids of the property dialogs' resources.
#pragma once

#include <cstdint>

namespace dialogs {

// Templates: the Japanese set (language 0x0411) and the English set.
enum TemplateId : int32_t {
  // FindTemplate searches both sets by id alone, so an id may occur only once in the two. No fixed
  // offset leads from a Japanese id to its English one (102 goes with 108, 103 with 107), so
  // callers name both.
  kVideoFormatJa = 101,
  kImageFrameJa = 102,
  kImagePageJa = 103,
  kAnalogFrameJa = 104,
  kAnalogPageJa = 105,
  kVideoFormatEn = 106,
  kImagePageEn = 107,
  kImageFrameEn = 108,
  kAnalogPageEn = 110,
  kAnalogFrameEn = 111,
  kGrayPageEn = 112,
  kGrayPageJa = 113,
};

// Frames (and the video format dialog).
inline constexpr int32_t kIdOk = 1;
// As in Windows, OK is 1 and Cancel is 2. The ids double as dialog results: RunLiveDialog keeps
// the changes only for kIdOk.
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdDefault = 3;
// The frames share this id, which PaintTab and AddPage rely on.
inline constexpr int32_t kIdTab = 1001;

// Analog page.
inline constexpr int32_t kGlobalGainTrackbar = 1013, kGlobalGainEdit = 1015, kGlobalGainUpDown = 1038;
// The three ids of a row have no common spacing (1018, 1019, 1039 here), so each row lists them
// all.
inline constexpr int32_t kGainG1Trackbar = 1018, kGainG1Edit = 1019, kGainG1UpDown = 1039;
inline constexpr int32_t kGainRTrackbar = 1020, kGainREdit = 1021, kGainRUpDown = 1040;
inline constexpr int32_t kGainBTrackbar = 1022, kGainBEdit = 1023, kGainBUpDown = 1041;
inline constexpr int32_t kGainG2Trackbar = 1024, kGainG2Edit = 1025, kGainG2UpDown = 1042;
inline constexpr int32_t kExposureTrackbar = 1026, kExposureEdit = 1027, kExposureUpDown = 1043;
inline constexpr int32_t kIrisGainCheck = 1036, kIrisExposureCheck = 1037;
inline constexpr int32_t kMirrorVCheck = 1028, kMirrorHCheck = 1029;
inline constexpr int32_t kExposureTimeLabel = 1049;

// Image filter and gray filter pages.
inline constexpr int32_t kBayerMode0 = 1030;  // 1030..1033: Bayer mode 0..3
inline constexpr int32_t kAllFramesCheck = 1035;
inline constexpr int32_t kOnceButton = 2074;
inline constexpr int32_t kRedGainTrackbar = 2051, kRedGainEdit = 2052, kRedGainUpDown = 2054;
inline constexpr int32_t kGreenGainTrackbar = 2061, kGreenGainEdit = 2062, kGreenGainUpDown = 2063;
inline constexpr int32_t kBlueGainTrackbar = 2071, kBlueGainEdit = 2072, kBlueGainUpDown = 2073;
inline constexpr int32_t kGrayModeBayer = 1046;  // 1046..1048: gray mode 0..2
inline constexpr int32_t kGrayGainRTrackbar = 2100, kGrayGainREdit = 2101, kGrayGainRUpDown = 2102;

// Video format dialog.
inline constexpr int32_t kColorList = 1009;
inline constexpr int32_t kSizeList = 1010;
inline constexpr int32_t kSubSampleList = 1012;
inline constexpr int32_t kClockList = 1014;
// 1039 to 1043 also occur on the analog page; ids need to be unique only within one dialog.
inline constexpr int32_t kHTotalEdit = 1039, kVTotalEdit = 1040;
inline constexpr int32_t kHEffectiveEdit = 1041, kVEffectiveEdit = 1042;
inline constexpr int32_t kHStartEdit = 1043, kVStartEdit = 1044;
inline constexpr int32_t kWaitTimeEdit = 1045;
inline constexpr int32_t kApplyButton = 1002;

}  // namespace dialogs
