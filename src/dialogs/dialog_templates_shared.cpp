// The parts of the two resource sets that are the same or differ only in
// their captions or positions: one table each, both languages built from it.
#include "dialogs/control_ids.h"
#include "dialogs/dialog_template_parts.h"

namespace dialogs {

using platform::ControlTemplate;
using platform::kStaticId;
using enum platform::ControlKind;

namespace {

// A position and size. The rows below fill it by position as x, y, width, height, and a bare {}
// leaves all four at zero.
struct Rect {
  int16_t x = 0, y = 0, width = 0, height = 0;
  // Only the size decides, so a control at the left edge still counts as placed: {0, 10, 36, 8} is
  // not empty, while {10, 20, 0, 0} is.
  constexpr bool Empty() const { return width == 0 && height == 0; }
};

// One control in both languages: the Japanese caption and position where
// they differ from the English ones (null, empty).
struct BilingualControl {
  // Labels and group boxes share kStaticId and cannot be told apart by id. A control whose text or
  // state a dialog must reach needs an id of its own.
  int32_t id;
  platform::ControlKind kind;
  // Must be set in each row, because it is also the caption of the Japanese control when that has
  // none of its own. Controls without a caption have an empty string.
  const char* english;
  // Null selects the English caption. An empty string is not the same: it counts as a caption and
  // would leave the Japanese control blank.
  const char* japanese;
  uint32_t style;
  // The English place, and the Japanese one too while japaneseRect is empty.
  Rect rect;
  // Replaces rect as a whole, so a control that merely moves must repeat its size. The Japanese OK
  // button of the analog frame differs only in y, yet is written {165, 182, 60, 13}; with zeros
  // for the size it would count as empty and stay at y 161.
  Rect japaneseRect;
};

// Builds the control table of one language, one control for each row and in the same order. N
// comes from the array itself, so a new row needs no count changed. Caption and rectangle are
// chosen independently: in the Japanese analog frame, Cancel takes both from its Japanese columns,
// while OK takes only the rectangle and keeps the English caption.
template <size_t N>
constexpr std::array<ControlTemplate, N> InLanguage(const BilingualControl (&rows)[N], bool japanese) {
  std::array<ControlTemplate, N> controls{};
  for (size_t i = 0; i < N; ++i) {
    const BilingualControl& row = rows[i];
    // The Japanese rectangle counts only for the Japanese table and only when given. The global
    // gain edit thus lies at y 13 in English and y 10 in Japanese, while the Mirror V box, with an
    // empty one, lies at y 59 in both.
    const Rect rect = japanese && !row.japaneseRect.Empty() ? row.japaneseRect : row.rect;
    const char* caption = japanese && row.japanese ? row.japanese : row.english;
    // Filled by position, so the order must follow ControlTemplate's members, with the style ahead
    // of the four numbers of the rectangle.
    controls[i] = ControlTemplate{row.id, row.kind, caption, row.style, rect.x, rect.y, rect.width, rect.height};
  }
  return controls;
}

// No row has a Japanese rectangle, so both languages share this layout, and their two frame
// templates have the same size, 294 by 194. A button moved here moves in both.
constexpr BilingualControl kImageFrameRows[] = {
    {kIdTab, TabControl, "", nullptr, kTabs, {4, 4, 286, 168}, {}},
    {kIdOk, PushButton, "OK", nullptr, kDefault, {165, 177, 60, 13}, {}},
    {kIdCancel, PushButton, "Cancel", "キャンセル", 0, {230, 177, 60, 13}, {}},
    {kIdDefault, PushButton, "Default(&D)", "規定値(&D)", 0, {100, 177, 60, 13}, {}},
};

// The Japanese tab control is 25 higher (174 against 149) to hold the taller Japanese page, and
// the buttons lie 21 lower (182 against 161). The frame heights in the two resource sets differ by
// the same 21, so a change to these positions has to be matched there.
constexpr BilingualControl kAnalogFrameRows[] = {
    {kIdTab, TabControl, "", nullptr, kTabs, {4, 4, 286, 149}, {4, 4, 286, 174}},
    {kIdOk, PushButton, "OK", nullptr, kDefault, {165, 161, 60, 13}, {165, 182, 60, 13}},
    {kIdCancel, PushButton, "Cancel", "キャンセル", 0, {230, 161, 60, 13}, {230, 182, 60, 13}},
    {kIdDefault, PushButton, "Default(&D)", "規定値(&D)", 0, {100, 161, 60, 13}, {100, 182, 60, 13}},
};

// The order of the rows matters: in Windows the access key of a label moves the focus to the next
// control that can take it, so each label stands directly before its field, as "Size(&S):" does
// before kSizeList. The height of 100 given to the combo boxes includes the opened list, as
// Windows counts it for drop-down lists; that is why the colour list, from y 46 to 146, may reach
// over the size list at y 77.
constexpr BilingualControl kVideoFormatRows[] = {
    {kIdTab, TabControl, "", nullptr, kTabs, {7, 7, 299, 194}, {}},
    {kStaticId, GroupBox, "Video Format", "ビデオ形式", 0, {17, 24, 123, 104}, {}},
    {kStaticId, Static, "Color / Compression(&C):", "色空間 / 圧縮(&C):", 0, {25, 37, 60, 8}, {}},
    {kColorList, ComboBox, "", nullptr, 0, {49, 46, 83, 100}, {}},
    {kStaticId, Static, "Size(&S):", "出力サイズ(&S):", 0, {25, 67, 48, 8}, {}},
    {kSizeList, ComboBox, "", nullptr, 0, {49, 77, 83, 100}, {}},
    {kStaticId, Static, "Sub Sample(&B):", "間引き転送モード(&B):", 0, {25, 96, 70, 8}, {}},
    {kSubSampleList, ComboBox, "", nullptr, 0, {49, 107, 83, 100}, {}},
    {kStaticId, GroupBox, "Camera Size", "カスタムサイズ", 0, {145, 24, 149, 104}, {}},
    {kStaticId, Static, "H Total", "総水平画素", 0, {151, 37, 41, 8}, {}},
    {kHTotalEdit, Edit, "", nullptr, kReadOnly, {159, 46, 50, 12}, {}},
    {kStaticId, Static, "V Total", "総垂直画素", 0, {225, 37, 41, 8}, {}},
    {kVTotalEdit, Edit, "", nullptr, kReadOnly, {235, 46, 50, 12}, {}},
    {kStaticId, Static, "H Effective", "有効水平画素", 0, {151, 67, 49, 8}, {}},
    {kHEffectiveEdit, Edit, "", nullptr, 0, {159, 77, 50, 12}, {}},
    {kStaticId, Static, "V Effective", "有効垂直画素", 0, {225, 67, 49, 8}, {}},
    {kVEffectiveEdit, Edit, "", nullptr, 0, {235, 77, 50, 12}, {}},
    {kStaticId, Static, "H Start", "有効水平起点", 0, {151, 96, 49, 8}, {}},
    {kHStartEdit, Edit, "", nullptr, 0, {159, 107, 50, 12}, {}},
    {kStaticId, Static, "V Start", "有効垂直起点", 0, {225, 96, 49, 8}, {}},
    {kVStartEdit, Edit, "", nullptr, 0, {233, 107, 50, 12}, {}},
    {kStaticId, GroupBox, "Frame Rate", "フレームレート", 0, {17, 131, 277, 48}, {}},
    {kStaticId, Static, "Wait Time(&T):", "フレーム間待ち時間(&T):", 0, {25, 143, 76, 8}, {}},
    {kWaitTimeEdit, Edit, "", nullptr, 0, {49, 154, 83, 12}, {}},
    {kStaticId, Static, "Clock(&C):", "動作クロック(&C):", 0, {151, 143, 51, 8}, {}},
    {kClockList, ComboBox, "", nullptr, 0, {175, 154, 83, 100}, {}},
    {kIdOk, PushButton, "OK", nullptr, kDefault, {116, 209, 60, 13}, {}},
    {kIdCancel, PushButton, "Cancel", "キャンセル", 0, {181, 209, 60, 13}, {}},
    {kApplyButton, PushButton, "Apply(&A)", "適用(&A)", 0, {246, 209, 60, 13}, {}},
    {kStaticId, Static, "* In the WORD forwarding mode, please set the clock to the half.", "※WORD転送モードの際は動作クロックをハーフに設定してください", 0, {90, 185, 204, 8}, {}},
};

// The captions are the same in both sets; the positions differ.
constexpr BilingualControl kAnalogPageRows[] = {
    {kStaticId, Static, "&Global Gain", nullptr, 0, {0, 13, 36, 8}, {0, 10, 36, 8}},
    {kGlobalGainTrackbar, Trackbar, "", nullptr, 0, {50, 13, 90, 10}, {50, 10, 90, 10}},
    {kGlobalGainEdit, Edit, "", nullptr, kNumberEdit, {143, 13, 35, 12}, {143, 10, 35, 12}},
    {kGlobalGainUpDown, UpDown, "", nullptr, 0, {175, 13, 11, 12}, {175, 10, 11, 12}},
    {kStaticId, Static, "&Color Gain G1", nullptr, 0, {0, 35, 44, 8}, {0, 29, 44, 8}},
    {kGainG1Trackbar, Trackbar, "", nullptr, 0, {50, 35, 90, 10}, {50, 29, 90, 10}},
    {kGainG1Edit, Edit, "", nullptr, kNumberEdit, {143, 34, 35, 12}, {143, 28, 35, 12}},
    {kGainG1UpDown, UpDown, "", nullptr, 0, {175, 34, 11, 12}, {175, 28, 11, 12}},
    {kStaticId, Static, "&Color Gain R", nullptr, 0, {0, 50, 40, 8}, {0, 44, 40, 8}},
    {kGainRTrackbar, Trackbar, "", nullptr, 0, {50, 50, 90, 10}, {50, 44, 90, 10}},
    {kGainREdit, Edit, "", nullptr, kNumberEdit, {143, 49, 35, 12}, {143, 43, 35, 12}},
    {kGainRUpDown, UpDown, "", nullptr, 0, {175, 49, 11, 12}, {175, 43, 11, 12}},
    {kStaticId, Static, "&Color Gain B", nullptr, 0, {0, 65, 40, 8}, {0, 59, 40, 8}},
    {kGainBTrackbar, Trackbar, "", nullptr, 0, {50, 65, 90, 10}, {50, 59, 90, 10}},
    {kGainBEdit, Edit, "", nullptr, kNumberEdit, {143, 64, 35, 12}, {143, 58, 35, 12}},
    {kGainBUpDown, UpDown, "", nullptr, 0, {175, 64, 11, 12}, {175, 58, 11, 12}},
    {kStaticId, Static, "&Color Gain G2", nullptr, 0, {0, 80, 44, 8}, {0, 74, 44, 8}},
    {kGainG2Trackbar, Trackbar, "", nullptr, 0, {50, 80, 90, 10}, {50, 74, 90, 10}},
    {kGainG2Edit, Edit, "", nullptr, kNumberEdit, {143, 79, 35, 12}, {143, 73, 35, 12}},
    {kGainG2UpDown, UpDown, "", nullptr, 0, {175, 79, 11, 12}, {175, 73, 11, 12}},
    {kStaticId, Static, "&Exposure", nullptr, 0, {0, 95, 31, 8}, {0, 89, 31, 8}},
    {kExposureTrackbar, Trackbar, "", nullptr, 0, {50, 95, 90, 10}, {50, 89, 90, 10}},
    {kExposureEdit, Edit, "", nullptr, kNumberEdit, {143, 94, 35, 12}, {143, 88, 35, 12}},
    {kExposureUpDown, UpDown, "", nullptr, 0, {175, 94, 11, 12}, {175, 88, 11, 12}},
    {kStaticId, Static, "Auto Iris", nullptr, 0, {192, 15, 28, 8}, {204, 14, 28, 8}},
    {kIrisGainCheck, CheckBox, "Gain", nullptr, kAuto, {193, 28, 30, 10}, {202, 28, 30, 10}},
    {kIrisExposureCheck, CheckBox, "Exposure", nullptr, kAuto, {193, 43, 46, 10}, {202, 43, 46, 10}},
    {kMirrorVCheck, CheckBox, "Mirror V", nullptr, kAuto, {202, 59, 41, 10}, {}},
    {kMirrorHCheck, CheckBox, "Mirror H", nullptr, kAuto, {202, 73, 41, 10}, {}},
    {kExposureTimeLabel, Static, "= msec", nullptr, 0, {139, 104, 102, 12}, {}},
};

}  // namespace

// These arrays are the storage that the spans below refer to, and they last as long as the
// program. A span made directly from the result of InLanguage would point into a temporary that is
// already gone.
constexpr auto kImageFrameEnglishControls = InLanguage(kImageFrameRows, false);
constexpr auto kImageFrameJapaneseControls = InLanguage(kImageFrameRows, true);
constexpr auto kAnalogFrameEnglishControls = InLanguage(kAnalogFrameRows, false);
constexpr auto kAnalogFrameJapaneseControls = InLanguage(kAnalogFrameRows, true);
constexpr auto kVideoFormatEnglishControls = InLanguage(kVideoFormatRows, false);
constexpr auto kVideoFormatJapaneseControls = InLanguage(kVideoFormatRows, true);
constexpr auto kAnalogPageEnglishControls = InLanguage(kAnalogPageRows, false);
// In the Japanese page the global gain row lies 3 higher than in the English one (10 against 13),
// and the other slider rows lie 6 higher (trackbar G1 at 29 against 35). The mirror boxes and the
// exposure time label have no Japanese rectangle and keep their places.
constexpr auto kAnalogPageJapaneseControls = InLanguage(kAnalogPageRows, true);
// The span type hides the number of rows, so the header can declare these without knowing it. They
// are initialised from constants and therefore ready before any start-up code runs; the template
// sets in the two resource files depend on that when they read data() and size().
extern const std::span<const ControlTemplate> kImageFrameEnglish = kImageFrameEnglishControls;
extern const std::span<const ControlTemplate> kImageFrameJapanese = kImageFrameJapaneseControls;
extern const std::span<const ControlTemplate> kAnalogFrameEnglish = kAnalogFrameEnglishControls;
extern const std::span<const ControlTemplate> kAnalogFrameJapanese = kAnalogFrameJapaneseControls;
extern const std::span<const ControlTemplate> kVideoFormatEnglish = kVideoFormatEnglishControls;
extern const std::span<const ControlTemplate> kVideoFormatJapanese = kVideoFormatJapaneseControls;
extern const std::span<const ControlTemplate> kAnalogPageEnglish = kAnalogPageEnglishControls;
extern const std::span<const ControlTemplate> kAnalogPageJapanese = kAnalogPageJapaneseControls;

// The image filter and gray filter pages are the same in both sets.
extern const ControlTemplate kImagePageControls[] = {
    {kStaticId, Static, "&Brightness", 0, 0, 4, 34, 8},
    {2001, Trackbar, "", 0, 40, 4, 90, 10},
    {2002, Edit, "", 0, 136, 4, 30, 12},
    {2004, UpDown, "", 0, 153, 4, 10, 12},
    {kStaticId, Static, "&Contrast", 0, 0, 20, 34, 8},
    {2011, Trackbar, "", 0, 40, 20, 90, 10},
    {2012, Edit, "", 0, 136, 19, 30, 12},
    {2014, UpDown, "", 0, 153, 19, 10, 12},
    {kStaticId, Static, "&Hue", 0, 0, 35, 34, 8},
    {2021, Trackbar, "", 0, 40, 35, 90, 10},
    {2022, Edit, "", 0, 136, 34, 30, 12},
    {2024, UpDown, "", 0, 153, 34, 10, 12},
    {kStaticId, Static, "&Saturation", 0, 0, 50, 34, 8},
    {2031, Trackbar, "", 0, 40, 50, 90, 10},
    {2032, Edit, "", 0, 136, 49, 30, 12},
    {2034, UpDown, "", 0, 153, 49, 10, 12},
    {kStaticId, Static, "Shar&pness", 0, 0, 65, 34, 8},
    {2041, Trackbar, "", 0, 40, 65, 90, 10},
    {2042, Edit, "", 0, 136, 64, 30, 12},
    {2044, UpDown, "", 0, 153, 64, 10, 12},
    {kStaticId, Static, "&R Gain", 0, 0, 80, 34, 8},
    {2051, Trackbar, "", 0, 40, 80, 90, 10},
    {2052, Edit, "", 0, 136, 79, 30, 12},
    {2054, UpDown, "", 0, 153, 79, 10, 12},
    {kStaticId, Static, "&G Gain", 0, 0, 95, 34, 8},
    {2061, Trackbar, "", 0, 40, 95, 90, 10},
    {2062, Edit, "", 0, 136, 94, 30, 12},
    {2063, UpDown, "", 0, 153, 94, 10, 12},
    {kStaticId, Static, "&B Gain", 0, 0, 110, 34, 8},
    {2071, Trackbar, "", 0, 40, 110, 90, 10},
    {2072, Edit, "", 0, 136, 109, 30, 12},
    {2073, UpDown, "", 0, 153, 109, 10, 12},
    {kStaticId, Static, "&Gamma", 0, 0, 125, 34, 8},
    {2081, Trackbar, "", 0, 40, 125, 90, 10},
    {2082, Edit, "", 0, 136, 124, 30, 12},
    {2084, UpDown, "", 0, 153, 124, 10, 12},
    {kStaticId, Static, "Auto white balance", 0, 180, 38, 62, 8},
    {kOnceButton, PushButton, "", 0, 180, 53, 8, 8},
    {kStaticId, Static, "Once", 0, 195, 53, 18, 8},
    {kAllFramesCheck, CheckBox, "", kAuto, 180, 68, 8, 8},
    {kStaticId, Static, "All frames", 0, 195, 68, 32, 8},
    {kStaticId, Static, "Bayer Mode", 0, 180, 102, 39, 8},
    {kBayerMode0, RadioButton, "", kAuto, 180, 116, 8, 8},
    {kBayerMode0 + 1, RadioButton, "", kAuto, 195, 116, 8, 8},
    {kBayerMode0 + 2, RadioButton, "", kAuto, 210, 116, 8, 8},
    {kBayerMode0 + 3, RadioButton, "", kAuto, 225, 116, 8, 8},
};
// The header declares the table without a length, so the count can be taken only here, where the
// array is complete. In the slider rows above, the trackbar's id ends in 1, the edit's in 2 and
// the up-down's in 4, except for green and blue with 2063 and 2073; 2074 is already the Once
// button.
extern const size_t kImagePageControlCount = std::size(kImagePageControls);

// The eight slider rows take their ids in steps of three: row n has its trackbar at 2100 + 3n,
// then the edit and the up-down. The gains come first, as red, green 1, green 2 and blue, and the
// offsets follow in the same order, so the green 1 offset is row 5 with 2115, 2116 and 2117. The
// Once button, the All frames box and the Bayer mode buttons have the same ids as on the image
// page, which is a separate dialog.
extern const ControlTemplate kGrayPageControls[] = {
    {kStaticId, GroupBox, "Gain", 0, 0, 0, 170, 70},
    {kStaticId, Static, "Red", 0, 10, 9, 14, 8},
    {kStaticId, Static, "Green1", 0, 10, 24, 24, 8},
    {kStaticId, Static, "Green2", 0, 10, 39, 24, 8},
    {kStaticId, Static, "Blue", 0, 10, 54, 14, 8},
    {2100, Trackbar, "", 0, 36, 9, 90, 10},
    {2101, Edit, "", 0, 132, 9, 30, 12},
    {2102, UpDown, "", 0, 155, 9, 10, 12},
    {2103, Trackbar, "", 0, 36, 24, 90, 10},
    {2104, Edit, "", 0, 132, 24, 30, 12},
    {2105, UpDown, "", 0, 155, 24, 10, 12},
    {2106, Trackbar, "", 0, 36, 39, 90, 10},
    {2107, Edit, "", 0, 132, 39, 30, 12},
    {2108, UpDown, "", 0, 155, 39, 10, 12},
    {2109, Trackbar, "", 0, 36, 54, 90, 10},
    {2110, Edit, "", 0, 132, 54, 30, 12},
    {2111, UpDown, "", 0, 155, 54, 10, 12},
    {kStaticId, GroupBox, "Offset", 0, 0, 72, 170, 70},
    {kStaticId, Static, "Red", 0, 10, 81, 14, 8},
    {kStaticId, Static, "Green1", 0, 10, 96, 24, 8},
    {kStaticId, Static, "Green2", 0, 10, 111, 24, 8},
    {kStaticId, Static, "Blue", 0, 10, 126, 14, 8},
    {2112, Trackbar, "", 0, 36, 81, 90, 10},
    {2113, Edit, "", 0, 132, 80, 30, 12},
    {2114, UpDown, "", 0, 155, 80, 11, 12},
    {2115, Trackbar, "", 0, 36, 96, 90, 10},
    {2116, Edit, "", 0, 132, 95, 30, 12},
    {2117, UpDown, "", 0, 155, 95, 11, 12},
    {2118, Trackbar, "", 0, 36, 111, 90, 10},
    {2119, Edit, "", 0, 132, 110, 30, 12},
    {2120, UpDown, "", 0, 155, 110, 11, 12},
    {2121, Trackbar, "", 0, 36, 126, 90, 10},
    {2122, Edit, "", 0, 132, 125, 30, 12},
    {2123, UpDown, "", 0, 155, 125, 11, 12},
    {kStaticId, Static, "Filter mode", 0, 180, 5, 36, 8},
    {kGrayModeBayer, RadioButton, "Bayer", kAuto, 180, 18, 35, 10},
    {kGrayModeBayer + 1, RadioButton, "Bayer convert", kAuto, 180, 30, 61, 10},
    {kGrayModeBayer + 2, RadioButton, "Grayscale", kAuto, 180, 42, 47, 10},
    {kStaticId, Static, "Auto Gain", 0, 180, 64, 32, 8},
    {kOnceButton, PushButton, "", 0, 180, 76, 8, 8},
    {kStaticId, Static, "Once", 0, 195, 76, 18, 8},
    {kAllFramesCheck, CheckBox, "", kAuto, 180, 88, 8, 8},
    {kStaticId, Static, "All frames", 0, 195, 88, 32, 8},
    {kStaticId, Static, "Bayer Mode", 0, 180, 109, 39, 8},
    {kBayerMode0, RadioButton, "", kAuto, 180, 123, 8, 8},
    {kBayerMode0 + 1, RadioButton, "", kAuto, 195, 123, 8, 8},
    {kBayerMode0 + 2, RadioButton, "", kAuto, 210, 123, 8, 8},
    {kBayerMode0 + 3, RadioButton, "", kAuto, 225, 123, 8, 8},
};
// Both language sets pass this count along with the same table, so a row added above appears in
// the Japanese and the English gray page alike.
extern const size_t kGrayPageControlCount = std::size(kGrayPageControls);

}  // namespace dialogs
