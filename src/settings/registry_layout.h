// Where and how each camera's settings persist in the user's settings store.
//
// One key per camera slot under the root key: the format values in the
// camera key, the stored frame sizes in its "Size_%02d" subkeys and the
// analog, image-filter and gray groups in "Gain", "Filter" and "Gray".
// Settings failures are never errors: loads keep or default their fields,
// saves are skipped. Results are 1 for success and 0 for failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zintor/ZintorSdk.h"
#include "settings/camera_settings.h"

namespace settings {

inline constexpr const char* kRootKeyPath = "Software\\Qormex\\Zintor7200KVNXRSdk";
inline constexpr int32_t kMaxSizeEntries = 100;

// "Camera_%02d", and the full path of that key.
std::string CameraKeyName(int32_t cameraNumber);
std::string CameraKeyPath(int32_t cameraNumber);
// "Size_%02d".
std::string SizeEntryName(int32_t index);

// One stored frame size; the defaults are those of "Size_00" on first run.
struct SizeEntry {
  int32_t totalWidth = ZINTOR_SENSOR_WIDTH;     // "TH"
  int32_t totalHeight = ZINTOR_SENSOR_HEIGHT;   // "TV"
  int32_t captureWidth = ZINTOR_SENSOR_WIDTH;   // "EH"
  int32_t captureHeight = ZINTOR_SENSOR_HEIGHT; // "EV"
  int32_t captureX = 0;                    // "EHS"
  int32_t captureY = 0;                    // "EVS"
  int32_t bufferCount = kDefaultBufferCount;  // "Buf"
};

// The values of a camera key; the defaults are those written on first run.
struct FormatValues {
  int32_t size = 0;       // "Size": the selected size entry
  int32_t color = 2;      // "Color"
  int32_t subSample = 0;  // "SubSample"
  int32_t waitTime = 1;   // "WaitTime"
  int32_t clock = 2;      // "Clock"
};

// The entries "Size_00", "Size_01", ... under `keyPath` up to the first
// missing one, at most kMaxSizeEntries; a value missing from an entry keeps
// its default. Nothing when the key at `keyPath` cannot be opened.
std::optional<std::vector<SizeEntry>> ReadSizeList(const std::string& keyPath);

// Copies an entry into the window fields, or the fields into an entry.
void ApplySizeEntry(FormatSettings& format, const SizeEntry& entry);
SizeEntry CurrentSizeEntry(const FormatSettings& format);

// For the video format page: the format values of the camera key (a missing
// value keeps what `values` holds; false when the key is missing), and the
// saving of its size entries (at most kMaxSizeEntries) and format values.
bool ReadFormatValues(int32_t cameraNumber, FormatValues& values);
bool WriteVideoFormat(int32_t cameraNumber, const std::vector<SizeEntry>& sizes, const FormatValues& values);

// The selected size entry into the window fields. On first run (no root key)
// it writes the default tree for the camera instead and loads nothing.
int32_t LoadSizeEntry(FormatSettings& format, int32_t cameraNumber);
// "Color", "SubSample", "WaitTime", "Clock" into their fields.
int32_t LoadFormatValues(FormatSettings& format, int32_t cameraNumber);

// The analog group; a missing key gives `defaults` (the device's, which the
// caller knows) and results in 1.
int32_t LoadAnalogSettings(AnalogSettings& analog, int32_t cameraNumber, const AnalogSettings& defaults);
int32_t SaveAnalogSettings(const AnalogSettings& analog, int32_t cameraNumber);
// The image-filter group; a missing key gives the defaults, switches
// automatic white balance off and results in 0.
int32_t LoadFilterSettings(ImageSettings& image, int32_t cameraNumber);
int32_t SaveFilterSettings(const ImageSettings& image, int32_t cameraNumber);
// The gray group; a missing key gives the defaults and results in 0.
int32_t LoadGraySettings(GraySettings& gray, int32_t cameraNumber);
int32_t SaveGraySettings(const GraySettings& gray, int32_t cameraNumber);

}  // namespace settings
