/*
 * Maps the settings records of one camera to values under its own registry-style key and back.
 * Tables pair each value name with an integer field, and shared templates walk them, so loading
 * and saving cannot disagree on names. The camera key holds the format values and the numbered
 * size entries; analog, filter and gray settings each have a subkey. Saves collect their writes in
 * a transaction and report success only after its commit. Loads differ in what a missing key or
 * value leaves behind, so check each one before changing it.
 */
#include "settings/registry_layout.h"

#include <cstdio>
#include <functional>
#include <span>

#include "platform/settings_store.h"

namespace settings {
namespace {

using platform::SettingsKey;
using platform::SettingsTransaction;

constexpr const char* kGainKey = "Gain";
constexpr const char* kFilterKey = "Filter";
constexpr const char* kGrayKey = "Gray";
// Used in the camera key for the number of the selected entry, which LoadSizeEntry turns into a
// Size_NN subkey name.
constexpr const char* kSizeValue = "Size";
constexpr const char* kExposureExValue = "ExposureEx";

constexpr int32_t kUnityBayerGain = 100;
constexpr int32_t kUnityGamma = 100;
constexpr int32_t kDefaultBayerMode = 3;
constexpr int32_t kUnityGrayGain = 128;

// A stored value of a record, with its default for a missing group key.
template <typename Record>
struct RecordValue {
  const char* name;
  // A pointer to member lets one loop serve every record type, but only for int32_t fields; the
  // double exposureReal is therefore stored separately.
  int32_t Record::*field;
  // Only LoadGroup uses this, and only when the whole key is missing. A single missing value never
  // takes it.
  int32_t fallback = 0;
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

// In the order they are written; the defaults come from the caller.
constexpr RecordValue<AnalogSettings> kAnalogValues[] = {
    {"Global", &AnalogSettings::globalGain},       {"ColorG1", &AnalogSettings::gainGreen1},
    {"ColorR", &AnalogSettings::gainRed},          {"ColorB", &AnalogSettings::gainBlue},
    {"ColorG2", &AnalogSettings::gainGreen2},      {"Exposure", &AnalogSettings::exposureLines},
    {"V_Mirror", &AnalogSettings::mirrorV},        {"H_Mirror", &AnalogSettings::mirrorH},
    {"AutoIris", &AnalogSettings::autoIris},
};

// The automatic white balance fields and the mask and dot filters are not listed, so they are
// neither saved nor loaded.
constexpr RecordValue<ImageSettings> kFilterValues[] = {
    {"Brightness", &ImageSettings::brightness},
    {"Contrast", &ImageSettings::contrast},
    {"Hue", &ImageSettings::hue},
    {"Saturation", &ImageSettings::saturation},
    {"Sharpness", &ImageSettings::sharpness},
    {"R_Gain", &ImageSettings::bayerGainRed, kUnityBayerGain},
    {"G_Gain", &ImageSettings::bayerGainGreen, kUnityBayerGain},
    {"B_Gain", &ImageSettings::bayerGainBlue, kUnityBayerGain},
    {"Gamma", &ImageSettings::gamma, kUnityGamma},
    {"BayerMode", &ImageSettings::bayerMode, kDefaultBayerMode},
};

// grayGainAuto is a running count of frames, not a stored setting, and stays out of the table.
constexpr RecordValue<GraySettings> kGrayValues[] = {
    {"Mode", &GraySettings::grayMode},
    {"GainR1", &GraySettings::grayGainR, kUnityGrayGain},
    {"GainG1", &GraySettings::grayGainG1, kUnityGrayGain},
    {"GainG2", &GraySettings::grayGainG2, kUnityGrayGain},
    {"GainB1", &GraySettings::grayGainB, kUnityGrayGain},
    {"OffsetR1", &GraySettings::grayOffsetR},
    {"OffsetG1", &GraySettings::grayOffsetG1},
    {"OffsetG2", &GraySettings::grayOffsetG2},
    {"OffsetB1", &GraySettings::grayOffsetB},
};

// The format must take exactly one int. The longest name made here, Camera_ with the lowest
// int32_t, has 18 characters and fits the buffer.
std::string Numbered(const char* format, int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

// Camera 3 with group Gain gives the root path followed by \Camera_03\Gain.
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

// Loads a group read straight into its fields; a missing key sets the defaults.
template <typename Record>
int32_t LoadGroup(Record& record, int32_t cameraNumber, const char* group,
                  std::span<const RecordValue<Record>> values) {
  auto key = SettingsKey::Open(GroupPath(cameraNumber, group));
  if (!key) {
    for (const auto& value : values) record.*value.field = value.fallback;
    // Zero means that nothing was stored, not that the record is unusable: its listed fields now
    // hold the defaults.
    return 0;
  }
  // With the key present, a missing value keeps what the record already held. A Filter key without
  // Gamma leaves the current gamma and does not set 100.
  ReadRecord(*key, record, values);
  return 1;
}

// Creates every level of the group key and writes its values, in one save.
template <typename Record>
int32_t SaveGroup(const Record& record, int32_t cameraNumber, const char* group,
                  std::span<const RecordValue<Record>> values,
                  const std::function<void(SettingsKey&)>& writeMore = nullptr) {
  SettingsTransaction batch;
  auto key = SettingsKey::Create(GroupPath(cameraNumber, group), batch);
  if (!key) return 0;
  WriteRecord(*key, record, values);
  // Runs before the commit so that values outside the table go into the same save.
  if (writeMore) writeMore(*key);
  return batch.Commit() ? 1 : 0;
}

}  // namespace

// Two digits are a minimum: 3 gives Camera_03 and 120 gives Camera_120.
std::string CameraKeyName(int32_t cameraNumber) { return Numbered("Camera_%02d", cameraNumber); }

std::string CameraKeyPath(int32_t cameraNumber) { return std::string(kRootKeyPath) + "\\" + CameraKeyName(cameraNumber); }

std::string SizeEntryName(int32_t index) { return Numbered("Size_%02d", index); }

std::optional<std::vector<SizeEntry>> ReadSizeList(const std::string& keyPath) {
  auto key = SettingsKey::Open(keyPath);
  // No key gives nullopt, while a key without Size_00 gives an empty list, so callers can tell the
  // two apart.
  if (!key) return std::nullopt;
  std::vector<SizeEntry> sizes;
  for (int32_t index = 0; index < kMaxSizeEntries; ++index) {
    auto entry = key->OpenSubkey(SizeEntryName(index));
    // The first gap ends the list, which keeps each position equal to the number in the entry's
    // name. With Size_00, Size_01 and Size_03 stored, two entries are returned.
    if (!entry) break;
    SizeEntry size;
    ReadRecord<SizeEntry>(*entry, size, kSizeValues);
    sizes.push_back(size);
  }
  return sizes;
}

void ApplySizeEntry(FormatSettings& format, const SizeEntry& entry) {
  format.totalWidth = entry.totalWidth;
  format.totalHeight = entry.totalHeight;
  format.captureWidth = entry.captureWidth;
  format.captureHeight = entry.captureHeight;
  format.captureX = entry.captureX;
  format.captureY = entry.captureY;
  format.bufferCount = entry.bufferCount;
}

SizeEntry CurrentSizeEntry(const FormatSettings& format) {
  return SizeEntry{format.totalWidth, format.totalHeight, format.captureWidth, format.captureHeight,
                   format.captureX,   format.captureY,    format.bufferCount};
}

// On false the values are untouched, so callers can fill in their own defaults beforehand.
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
  // Entries past kMaxSizeEntries are dropped without an error, matching the limit ReadSizeList
  // reads up to.
  for (size_t index = 0; index < sizes.size() && index < static_cast<size_t>(kMaxSizeEntries); ++index) {
    auto entry = cameraKey->CreateSubkey(SizeEntryName(static_cast<int32_t>(index)));
    // Leaves before the commit, as does a camera key that cannot be created.
    if (!entry) return false;
    WriteRecord<SizeEntry>(*entry, sizes[index], kSizeValues);
  }
  WriteRecord<FormatValues>(*cameraKey, values, kFormatValues);
  return batch.Commit();
}

int32_t LoadSizeEntry(FormatSettings& format, int32_t cameraNumber) {
  auto root = SettingsKey::Open(kRootKeyPath);
  if (!root) {
    // With no root key at all, a first default entry and default format values are stored for
    // later loads. This call still returns 0 and leaves the format alone, whether or not the write
    // succeeds.
    WriteVideoFormat(cameraNumber, {SizeEntry{}}, FormatValues{});
    return 0;
  }
  auto cameraKey = root->OpenSubkey(CameraKeyName(cameraNumber));
  if (!cameraKey) return 0;
  int32_t selected = 0;
  if (!cameraKey->ReadDword(kSizeValue, selected)) return 0;
  auto entryKey = cameraKey->OpenSubkey(SizeEntryName(selected));
  if (!entryKey) return 0;
  // Starting from the current format means a value missing in the entry keeps its present setting.
  // ReadSizeList starts from a fresh SizeEntry instead.
  SizeEntry entry = CurrentSizeEntry(format);
  ReadRecord<SizeEntry>(*entryKey, entry, kSizeValues);
  ApplySizeEntry(format, entry);
  return 1;
}

int32_t LoadFormatValues(FormatSettings& format, int32_t cameraNumber) {
  // The leading 0 fills the size selection, which FormatSettings has no field for and which is not
  // copied back. The other fields start at their current settings, so missing values change
  // nothing.
  FormatValues values{0, format.colorMode, format.subSampleMode, format.waitTime, format.halfClock};
  if (!ReadFormatValues(cameraNumber, values)) return 0;
  format.colorMode = values.color;
  format.subSampleMode = values.subSample;
  format.waitTime = values.waitTime;
  format.halfClock = values.clock;
  return 1;
}

int32_t LoadAnalogSettings(AnalogSettings& analog, int32_t cameraNumber, const AnalogSettings& defaults) {
  auto key = SettingsKey::Open(GroupPath(cameraNumber, kGainKey));
  if (!key) {
    analog = defaults;
    // Returns 1 here too, unlike the other loads: the caller's defaults count as a successful
    // load.
    return 1;
  }
  // One buffer for all values, never reset: a missing value takes the value
  // read before it, as the stored settings have always been read.
  int32_t buffer = 0;
  // Table order matters here. With Global stored as 10 and ColorG1 missing, gainGreen1 also
  // becomes 10; a missing Global gives 0.
  for (const auto& value : kAnalogValues) {
    key->ReadDword(value.name, buffer);
    analog.*value.field = buffer;
  }
  double exposure = 0.0;
  // The exposure is stored as the raw bytes of a double, so the reader must ask for the same size
  // and type that SaveAnalogSettings writes.
  key->ReadBinary(kExposureExValue, &exposure, sizeof exposure);
  analog.exposureReal = exposure;
  return 1;
}

int32_t SaveAnalogSettings(const AnalogSettings& analog, int32_t cameraNumber) {
  const double exposure = analog.exposureReal;
  // SaveGroup calls the lambda before it returns, after the integer values are written.
  return SaveGroup<AnalogSettings>(analog, cameraNumber, kGainKey, kAnalogValues, [exposure](SettingsKey& key) {
    key.WriteBinary(kExposureExValue, &exposure, sizeof exposure);
  });
}

int32_t LoadFilterSettings(ImageSettings& image, int32_t cameraNumber) {
  // Zero means the key was missing and the gains and gamma are now 100, the Bayer mode 3 and the
  // rest of the table 0.
  const int32_t result = LoadGroup<ImageSettings>(image, cameraNumber, kFilterKey, kFilterValues);
  // Only a missing key switches automatic white balance off.
  if (result == 0) image.bayerGainAuto = image.bayerGainOnce = image.bayerGainOnceArmed = 0;
  return result;
}

int32_t SaveFilterSettings(const ImageSettings& image, int32_t cameraNumber) {
  return SaveGroup<ImageSettings>(image, cameraNumber, kFilterKey, kFilterValues);
}

int32_t LoadGraySettings(GraySettings& gray, int32_t cameraNumber) {
  // Without a stored key the four gains become 128, the mode and offsets 0, and the result is 0.
  return LoadGroup<GraySettings>(gray, cameraNumber, kGrayKey, kGrayValues);
}

int32_t SaveGraySettings(const GraySettings& gray, int32_t cameraNumber) {
  return SaveGroup<GraySettings>(gray, cameraNumber, kGrayKey, kGrayValues);
}

}  // namespace settings
