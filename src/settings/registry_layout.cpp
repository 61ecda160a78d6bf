#include "settings/registry_layout.h"

#include <cstdio>
#include <functional>
#include <span>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "platform/settings_store.h"

namespace settings {
namespace {

using platform::SettingsKey;
using platform::SettingsTransaction;

constexpr const char* kGainKey = "Gain";
constexpr const char* kFilterKey = "Filter";
constexpr const char* kGrayKey = "Gray";
constexpr const char* kSizeValue = "Size";
constexpr const char* kExposureExValue = "ExposureEx";

constexpr int32_t kUnityBayerGain = 100;
constexpr int32_t kUnityGamma = 100;
constexpr int32_t kDefaultBayerMode = 3;
constexpr int32_t kUnityGrayGain = 128;
constexpr int32_t kAutoIrisOff = 0;
// The exposure-time default of a device without exposure in time units.
constexpr double kNoExposureEx = 0.0;

// A value of a plain record (size entry, format values).
template <typename Record>
struct RecordValue {
  const char* name;
  int32_t Record::*field;
};

// A value of the camera object, with its default for a missing key.
struct CameraValue {
  const char* name;
  Setting CZintor::*field;
  int32_t fallback;
};

constexpr RecordValue<SizeEntry> kSizeValues[] = {
    {"TH", &SizeEntry::totalWidth},  {"TV", &SizeEntry::totalHeight}, {"EH", &SizeEntry::captureWidth},
    {"EV", &SizeEntry::captureHeight}, {"EHS", &SizeEntry::captureX},  {"EVS", &SizeEntry::captureY},
    {"Buf", &SizeEntry::bufferCount},
};

constexpr RecordValue<FormatValues> kFormatValues[] = {
    {kSizeValue, &FormatValues::size},          {"Color", &FormatValues::color},
    {"SubSample", &FormatValues::subSample},    {"WaitTime", &FormatValues::waitTime},
    {"Clock", &FormatValues::clock},
};

// In the order they are written; the defaults come from the device.
constexpr CameraValue kAnalogValues[] = {
    {"Global", &CZintor::globalGain, 0},      {"ColorG1", &CZintor::gainGreen1, 0},
    {"ColorR", &CZintor::gainRed, 0},         {"ColorB", &CZintor::gainBlue, 0},
    {"ColorG2", &CZintor::gainGreen2, 0},     {"Exposure", &CZintor::exposureLines, 0},
    {"V_Mirror", &CZintor::mirrorV, 0},       {"H_Mirror", &CZintor::mirrorH, 0},
    {"AutoIris", &CZintor::autoIris, kAutoIrisOff},
};

constexpr CameraValue kFilterValues[] = {
    {"Brightness", &CZintor::brightness, 0},
    {"Contrast", &CZintor::contrast, 0},
    {"Hue", &CZintor::hue, 0},
    {"Saturation", &CZintor::saturation, 0},
    {"Sharpness", &CZintor::sharpness, 0},
    {"R_Gain", &CZintor::bayerGainRed, kUnityBayerGain},
    {"G_Gain", &CZintor::bayerGainGreen, kUnityBayerGain},
    {"B_Gain", &CZintor::bayerGainBlue, kUnityBayerGain},
    {"Gamma", &CZintor::gamma, kUnityGamma},
    {"BayerMode", &CZintor::bayerMode, kDefaultBayerMode},
};

constexpr CameraValue kGrayValues[] = {
    {"Mode", &CZintor::grayMode, 0},
    {"GainR1", &CZintor::grayGainR, kUnityGrayGain},
    {"GainG1", &CZintor::grayGainG1, kUnityGrayGain},
    {"GainG2", &CZintor::grayGainG2, kUnityGrayGain},
    {"GainB1", &CZintor::grayGainB, kUnityGrayGain},
    {"OffsetR1", &CZintor::grayOffsetR, 0},
    {"OffsetG1", &CZintor::grayOffsetG1, 0},
    {"OffsetG2", &CZintor::grayOffsetG2, 0},
    {"OffsetB1", &CZintor::grayOffsetB, 0},
};

struct ColorGainRegister {
  Setting CZintor::*field;
  uint16_t reg;
};

constexpr ColorGainRegister kColorGainRegisters[] = {
    {&CZintor::gainGreen1, sensor::kRegGainGreen1},
    {&CZintor::gainRed, sensor::kRegGainRed},
    {&CZintor::gainBlue, sensor::kRegGainBlue},
    {&CZintor::gainGreen2, sensor::kRegGainGreen2},
};

std::string Numbered(const char* format, int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

std::string GroupPath(int32_t cameraNumber, const char* group) { return CameraKeyPath(cameraNumber) + "\\" + group; }

// An absent or unreadable value leaves its destination as it is.
template <typename Record>
void ReadRecord(const SettingsKey& key, Record& record, std::span<const RecordValue<Record>> values) {
  for (const auto& value : values) key.ReadDword(value.name, record.*value.field);
}

template <typename Record>
void WriteRecord(SettingsKey& key, const Record& record, std::span<const RecordValue<Record>> values) {
  for (const auto& value : values) key.WriteDword(value.name, record.*value.field);
}

void SetDefaults(CZintor& camera, std::span<const CameraValue> values) {
  for (const auto& value : values) (camera.*value.field) = value.fallback;
}

// Loads a group read straight into its fields; a missing key sets the defaults.
int32_t LoadGroup(CZintor& camera, int32_t cameraNumber, const char* group, std::span<const CameraValue> values) {
  auto key = SettingsKey::Open(GroupPath(cameraNumber, group));
  if (!key) {
    SetDefaults(camera, values);
    return 0;
  }
  for (const auto& value : values) {
    int32_t stored = 0;
    if (key->ReadDword(value.name, stored)) (camera.*value.field) = stored;
  }
  return 1;
}

// Creates every level of the group key and writes its values, in one save.
int32_t SaveGroup(const CZintor& camera, int32_t cameraNumber, const char* group,
                  std::span<const CameraValue> values,
                  const std::function<void(SettingsKey&)>& writeMore = nullptr) {
  SettingsTransaction batch;
  auto key = SettingsKey::Create(GroupPath(cameraNumber, group), batch);
  if (!key) return 0;
  for (const auto& value : values) key->WriteDword(value.name, (camera.*value.field).load());
  if (writeMore) writeMore(*key);
  return batch.Commit() ? 1 : 0;
}

void SetAnalogDefaults(CZintor& camera) {
  camera.globalGain = CZintor7200KVNXRSdk::GetDefaultGlobalGain();
  for (const auto& color : kColorGainRegisters) {
    uint8_t gain = 0;
    CZintor7200KVNXRSdk::GetDefaultColorGain(color.reg, &gain);
    (camera.*color.field) = gain;
  }
  camera.exposureLines = CZintor7200KVNXRSdk::GetDefaultExposureLines();
  double exposure = kNoExposureEx;
  // Without a device the mirrors keep their state: there is no sensor to ask.
  if (camera.device) {
    camera.mirrorV = camera.device->ReadMirrorV();
    camera.mirrorH = camera.device->ReadMirrorH();
    camera.device->GetExposureTimeExDefault(&exposure);
  }
  camera.autoIris = kAutoIrisOff;
  camera.exposureReal = exposure;
}

}  // namespace

std::string CameraKeyName(int32_t cameraNumber) { return Numbered("Camera_%02d", cameraNumber); }

std::string CameraKeyPath(int32_t cameraNumber) { return std::string(kRootKeyPath) + "\\" + CameraKeyName(cameraNumber); }

std::string SizeEntryName(int32_t index) { return Numbered("Size_%02d", index); }

std::optional<std::vector<SizeEntry>> ReadSizeList(const std::string& keyPath) {
  auto key = SettingsKey::Open(keyPath);
  if (!key) return std::nullopt;
  std::vector<SizeEntry> sizes;
  for (int32_t index = 0; index < kMaxSizeEntries; ++index) {
    auto entry = key->OpenSubkey(SizeEntryName(index));
    if (!entry) break;
    SizeEntry size;
    ReadRecord<SizeEntry>(*entry, size, kSizeValues);
    sizes.push_back(size);
  }
  return sizes;
}

void ApplySizeEntry(CZintor& camera, const SizeEntry& entry) {
  camera.totalWidth = entry.totalWidth;
  camera.totalHeight = entry.totalHeight;
  camera.captureWidth = entry.captureWidth;
  camera.captureHeight = entry.captureHeight;
  camera.captureX = entry.captureX;
  camera.captureY = entry.captureY;
  camera.bufferCount = entry.bufferCount;
}

SizeEntry CurrentSizeEntry(const CZintor& camera) {
  return SizeEntry{camera.totalWidth, camera.totalHeight, camera.captureWidth, camera.captureHeight,
                   camera.captureX,   camera.captureY,    camera.bufferCount};
}

bool ReadFormatValues(int32_t cameraNumber, FormatValues& values) {
  auto key = SettingsKey::Open(CameraKeyPath(cameraNumber));
  if (!key) return false;
  ReadRecord<FormatValues>(*key, values, kFormatValues);
  return true;
}

bool WriteVideoFormat(int32_t cameraNumber, const std::vector<SizeEntry>& sizes, const FormatValues& values) {
  SettingsTransaction batch;
  auto cameraKey = SettingsKey::Create(CameraKeyPath(cameraNumber), batch);
  if (!cameraKey) return false;
  for (size_t index = 0; index < sizes.size() && index < static_cast<size_t>(kMaxSizeEntries); ++index) {
    auto entry = cameraKey->CreateSubkey(SizeEntryName(static_cast<int32_t>(index)));
    if (!entry) return false;
    WriteRecord<SizeEntry>(*entry, sizes[index], kSizeValues);
  }
  WriteRecord<FormatValues>(*cameraKey, values, kFormatValues);
  return batch.Commit();
}

int32_t LoadSizeEntry(CZintor& camera, int32_t cameraNumber) {
  auto root = SettingsKey::Open(kRootKeyPath);
  if (!root) {
    WriteVideoFormat(cameraNumber, {SizeEntry{}}, FormatValues{});
    return 0;
  }
  auto cameraKey = root->OpenSubkey(CameraKeyName(cameraNumber));
  if (!cameraKey) return 0;
  int32_t selected = 0;
  if (!cameraKey->ReadDword(kSizeValue, selected)) return 0;
  auto entryKey = cameraKey->OpenSubkey(SizeEntryName(selected));
  if (!entryKey) return 0;
  SizeEntry entry = CurrentSizeEntry(camera);
  ReadRecord<SizeEntry>(*entryKey, entry, kSizeValues);
  ApplySizeEntry(camera, entry);
  return 1;
}

int32_t LoadFormatValues(CZintor& camera, int32_t cameraNumber) {
  FormatValues values{0, camera.colorMode, camera.subSampleMode, camera.waitTime, camera.halfClock};
  if (!ReadFormatValues(cameraNumber, values)) return 0;
  camera.colorMode = values.color;
  camera.subSampleMode = values.subSample;
  camera.waitTime = values.waitTime;
  camera.halfClock = values.clock;
  return 1;
}

int32_t LoadAnalogSettings(CZintor& camera, int32_t cameraNumber) {
  auto key = SettingsKey::Open(GroupPath(cameraNumber, kGainKey));
  if (!key) {
    SetAnalogDefaults(camera);
    return 1;
  }
  // One buffer for all values, never reset: a missing value takes the value
  // read before it, as the stored settings have always been read.
  int32_t buffer = 0;
  for (const auto& value : kAnalogValues) {
    key->ReadDword(value.name, buffer);
    (camera.*value.field) = buffer;
  }
  double exposure = 0.0;
  key->ReadBinary(kExposureExValue, &exposure, sizeof exposure);
  camera.exposureReal = exposure;
  return 1;
}

int32_t SaveAnalogSettings(const CZintor& camera, int32_t cameraNumber) {
  const double exposure = camera.exposureReal;
  return SaveGroup(camera, cameraNumber, kGainKey, kAnalogValues,
                   [exposure](SettingsKey& key) { key.WriteBinary(kExposureExValue, &exposure, sizeof exposure); });
}

int32_t LoadFilterSettings(CZintor& camera, int32_t cameraNumber) {
  const int32_t result = LoadGroup(camera, cameraNumber, kFilterKey, kFilterValues);
  // Only a missing key switches automatic white balance off.
  if (result == 0) camera.bayerGainAuto = camera.bayerGainOnce = camera.bayerGainOnceArmed = 0;
  return result;
}

int32_t SaveFilterSettings(const CZintor& camera, int32_t cameraNumber) {
  return SaveGroup(camera, cameraNumber, kFilterKey, kFilterValues);
}

int32_t LoadGraySettings(CZintor& camera, int32_t cameraNumber) {
  return LoadGroup(camera, cameraNumber, kGrayKey, kGrayValues);
}

int32_t SaveGraySettings(const CZintor& camera, int32_t cameraNumber) {
  return SaveGroup(camera, cameraNumber, kGrayKey, kGrayValues);
}

}  // namespace settings
