/*
 * Pins down how camera settings lie in the settings store: the key and value names of each group,
 * and what a load leaves in a record when keys or values are missing. Tests store raw values with
 * Put or PutExposureEx, run a loader and compare the record, flattened to integers by Fields, with
 * an expected list. The member-pointer lists set the order of those integers, so a change there
 * changes the meaning of the expected lists. FillDistinct marks the fields before a load, which
 * tells an untouched field from an overwritten one. Loops over several cases delete the Software
 * tree or depend on the order of their rounds, as the store lasts for the whole test.
 */
#include "settings/registry_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/settings_store.h"
#include "settings/camera_settings.h"
#include "settings/isolated_registry.h"

namespace {

using platform::SettingsKey;
using settings::CameraKeyPath;
using NamedValues = std::vector<std::pair<std::string, int32_t>>;
using settings::AnalogSettings;
using settings::FormatSettings;
using settings::GraySettings;
using settings::ImageSettings;
// The lists hold pointers to int32_t members only, so exposureReal cannot be in one and is set and
// compared on its own.
template <typename Record>
using FieldList = std::vector<int32_t Record::*>;

// Stores the values (creating the key) in one save.
void Put(const std::string& path, const NamedValues& values = {}) {
  // With no values given, this still creates the key, which is how tests make an empty one. A
  // failed assertion here leaves Put but not the test that called it.
  platform::SettingsTransaction batch;
  auto key = SettingsKey::Create(path, batch);
  ASSERT_TRUE(key) << path;
  for (const auto& [name, value] : values) key->WriteDword(name, value);
  ASSERT_TRUE(batch.Commit());
}

// Takes raw bytes and a size so that a test can also store a value of the wrong length.
void PutExposureEx(const std::string& path, const void* data, size_t size) {
  ASSERT_TRUE(SettingsKey::Create(path)->WriteBinary("ExposureEx", data, size));
}

// Group(3, "Gain") gives the path of camera 3 followed by \Gain, that is, a key below Camera_03.
std::string Group(int32_t camera, const char* group) { return CameraKeyPath(camera) + "\\" + group; }

// Opens the key without creating it, so looking does not change the tree under test. A missing key
// gives -12345, a number that no test stores.
int32_t Stored(const std::string& path, const char* name) {
  auto key = SettingsKey::Open(path);
  int32_t value = -12345;
  if (key) key->ReadDword(name, value);
  return value;
}

template <typename Record>
std::vector<int32_t> Fields(const Record& record, const FieldList<Record>& fields) {
  std::vector<int32_t> values;
  for (auto field : fields) values.push_back(record.*field);
  return values;
}

// Same order as the stored values TH, TV, EH, EV, EHS, EVS and Buf.
const FieldList<FormatSettings> kWindowFields = {
    &FormatSettings::totalWidth, &FormatSettings::totalHeight, &FormatSettings::captureWidth,
    &FormatSettings::captureHeight, &FormatSettings::captureX, &FormatSettings::captureY,
    &FormatSettings::bufferCount};
// Matches Color, SubSample, WaitTime and Clock. The Size value selects an entry and has no field
// in this list.
const FieldList<FormatSettings> kFormatFields = {&FormatSettings::colorMode, &FormatSettings::subSampleMode,
                                                 &FormatSettings::waitTime, &FormatSettings::halfClock};
// This is the order in which the loader reads the values. AnalogValuesShareOneUnresetBuffer
// depends on it, since a missing value takes over the one before it.
const FieldList<AnalogSettings> kAnalogFields = {
    &AnalogSettings::globalGain,    &AnalogSettings::gainGreen1, &AnalogSettings::gainRed,
    &AnalogSettings::gainBlue,      &AnalogSettings::gainGreen2, &AnalogSettings::exposureLines,
    &AnalogSettings::mirrorV,       &AnalogSettings::mirrorH,    &AnalogSettings::autoIris};
// The three white balance flags are left out because they are not stored in the group; the filter
// test sets and checks them separately.
const FieldList<ImageSettings> kFilterFields = {
    &ImageSettings::brightness,   &ImageSettings::contrast,       &ImageSettings::hue,
    &ImageSettings::saturation,   &ImageSettings::sharpness,      &ImageSettings::bayerGainRed,
    &ImageSettings::bayerGainGreen, &ImageSettings::bayerGainBlue, &ImageSettings::gamma,
    &ImageSettings::bayerMode};
// Mode first, then the gains and then the offsets, both in the order R, G1, G2, B.
const FieldList<GraySettings> kGrayFields = {
    &GraySettings::grayMode,     &GraySettings::grayGainR,    &GraySettings::grayGainG1,
    &GraySettings::grayGainG2,   &GraySettings::grayGainB,    &GraySettings::grayOffsetR,
    &GraySettings::grayOffsetG1, &GraySettings::grayOffsetG2, &GraySettings::grayOffsetB};

// Distinct values, so that a field read from the wrong value shows.
template <typename Record>
void FillDistinct(Record& record, const FieldList<Record>& fields, int32_t base) {
  // Counts up from base: the seven window fields filled from 10 hold 10 to 16.
  int32_t value = base;
  for (auto field : fields) record.*field = value++;
}

// What the caller hands in for a missing analog group.
AnalogSettings DeviceDefaults() {
  // mirrorH and autoIris keep their initial 0, which the missing Gain key test expects as its last
  // two numbers.
  AnalogSettings defaults;
  defaults.globalGain = defaults.gainGreen1 = defaults.gainRed = defaults.gainBlue = defaults.gainGreen2 = 64;
  defaults.exposureLines = 2600;
  defaults.mirrorV = 1;
  defaults.exposureReal = 2.5;
  return defaults;
}

// A new fixture object is made for each test, so camera starts fresh there, but loops inside one
// test have to refill it for each case.
class RegistryLayoutTest : public IsolatedRegistry {
 protected:
  settings::CameraSettings camera;
};

TEST_F(RegistryLayoutTest, KeyNamesAreNumberedWithTwoDigits) {
  EXPECT_EQ(CameraKeyPath(7), "Software\\Qormex\\Zintor7200KVNXRSdk\\Camera_07");
  EXPECT_EQ(settings::CameraKeyName(31), "Camera_31");
  EXPECT_EQ(settings::SizeEntryName(0), "Size_00");
  EXPECT_EQ(settings::SizeEntryName(12), "Size_12");
  // Two digits are a minimum: numbers from 100 up are written in full, not cut.
  EXPECT_EQ(settings::SizeEntryName(100), "Size_100");
}

TEST_F(RegistryLayoutTest, FirstRunWritesTheDefaultTreeAndLoadsNothing) {
  FillDistinct(camera.format, kWindowFields, 10);
  // The first load finds nothing, writes the default tree and returns 0 with the record untouched.
  // The same call further down then finds that tree, returns 1 and fills the record.
  EXPECT_EQ(settings::LoadSizeEntry(camera.format, 0), 0);
  EXPECT_EQ(Fields(camera.format, kWindowFields), (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16}));

  const std::string size00 = CameraKeyPath(0) + "\\Size_00";
  std::vector<int32_t> entry;
  for (const char* name : {"TH", "TV", "EH", "EV", "EHS", "EVS", "Buf"}) entry.push_back(Stored(size00, name));
  EXPECT_EQ(entry, (std::vector<int32_t>{3856, 2764, 3856, 2764, 0, 0, 4}));
  std::vector<int32_t> format;
  for (const char* name : {"Size", "Color", "SubSample", "WaitTime", "Clock"}) {
    format.push_back(Stored(CameraKeyPath(0), name));
  }
  EXPECT_EQ(format, (std::vector<int32_t>{0, 2, 0, 1, 2}));

  EXPECT_EQ(settings::LoadFormatValues(camera.format, 0), 1);
  // The stored list above without its leading Size: Color 2, SubSample 0, WaitTime 1, Clock 2.
  EXPECT_EQ(Fields(camera.format, kFormatFields), (std::vector<int32_t>{2, 0, 1, 2}));
  EXPECT_EQ(settings::LoadSizeEntry(camera.format, 0), 1);
  EXPECT_EQ(Fields(camera.format, kWindowFields), (std::vector<int32_t>{3856, 2764, 3856, 2764, 0, 0, 4}));
}

TEST_F(RegistryLayoutTest, FirstRunOfAnotherSlotCreatesOnlyItsKey) {
  EXPECT_EQ(settings::LoadSizeEntry(camera.format, 7), 0);
  EXPECT_TRUE(SettingsKey::Open(CameraKeyPath(7) + "\\Size_00"));
  // The default tree belongs to the slot that was asked for; slot 0 gets no key as a side effect.
  EXPECT_FALSE(SettingsKey::Open(CameraKeyPath(0)));
}

// cameraValues are stored only when cameraKey is set, and no case sets size00 without it.
// colorAfter is the expected colorMode after the format load.
struct MissingCase {
  const char* what;
  NamedValues cameraValues;
  bool cameraKey;
  bool size00;
  int32_t colorAfter;  // 50: unchanged
};

TEST_F(RegistryLayoutTest, MissingKeysAndValuesLoadNothing) {
  const MissingCase cases[] = {
      {"root without camera key", {}, false, false, 50},
      {"camera key without Size", {{"Color", 3}}, true, true, 3},
      {"Size naming a missing entry", {{"Size", 5}, {"Color", 3}}, true, true, 3},
      {"Size naming no entry at all", {{"Size", 0}}, true, false, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::DeleteSettingsTree("Software");
    // With the root key in place the load is no longer a first run. Without it the default tree
    // would be written and the camera key check below would fail.
    Put(settings::kRootKeyPath);
    if (c.cameraKey) Put(CameraKeyPath(0), c.cameraValues);
    // Entry 0 is filled on purpose: a loader that fell back to it when Size is missing or names
    // entry 5 would bring in 640 by 480.
    if (c.size00) Put(CameraKeyPath(0) + "\\Size_00", {{"EH", 640}, {"EV", 480}});
    FillDistinct(camera.format, kWindowFields, 10);
    FillDistinct(camera.format, kFormatFields, 50);
    EXPECT_EQ(settings::LoadSizeEntry(camera.format, 0), 0);
    EXPECT_EQ(Fields(camera.format, kWindowFields), (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(SettingsKey::Open(CameraKeyPath(0)).has_value(), c.cameraKey) << "no default tree is written";
    // Format values load whenever the camera key exists; missing ones stay.
    EXPECT_EQ(settings::LoadFormatValues(camera.format, 0), c.cameraKey ? 1 : 0);
    // Color is the only format value the cases store, so the other three fields keep their fill of
    // 51, 52 and 53.
    EXPECT_EQ(Fields(camera.format, kFormatFields), (std::vector<int32_t>{c.colorAfter, 51, 52, 53}));
  }
}

TEST_F(RegistryLayoutTest, SlotAndSizeNumbersSelectTheirKeys) {
  // Slot 0 and, further down, Size_01 hold small decoy numbers. A wrong slot, or an entry number
  // other than the stored 12, would load 1 by 1 or 2 by 2 instead of 1920 by 1080.
  Put(CameraKeyPath(0), {{"Size", 0}, {"Color", 0}});
  Put(CameraKeyPath(0) + "\\Size_00", {{"EH", 1}, {"EV", 1}});
  Put(CameraKeyPath(7), {{"Size", 12}, {"Color", 5}, {"SubSample", 17}, {"WaitTime", 30}, {"Clock", 1}});
  Put(CameraKeyPath(7) + "\\Size_01", {{"EH", 2}, {"EV", 2}});
  Put(CameraKeyPath(7) + "\\Size_12",
      {{"TH", 4000}, {"TV", 3000}, {"EH", 1920}, {"EV", 1080}, {"EHS", 16}, {"EVS", 8}, {"Buf", 6}});
  EXPECT_EQ(settings::LoadSizeEntry(camera.format, 7), 1);
  EXPECT_EQ(Fields(camera.format, kWindowFields), (std::vector<int32_t>{4000, 3000, 1920, 1080, 16, 8, 6}));
  EXPECT_EQ(settings::LoadFormatValues(camera.format, 7), 1);
  EXPECT_EQ(Fields(camera.format, kFormatFields), (std::vector<int32_t>{5, 17, 30, 1}));
}

TEST_F(RegistryLayoutTest, SizeEntryValuesAreTakenAsStored) {
  Put(CameraKeyPath(0), {{"Size", 0}});
  // No range check, and a missing "Buf" keeps its field.
  Put(CameraKeyPath(0) + "\\Size_00", {{"TH", -1}, {"TV", 1}, {"EH", 4000}, {"EV", 2}, {"EHS", 3}, {"EVS", 4}});
  // The preset 9 has to survive, since this loader leaves a field alone when its value is missing.
  // ReadSizeList differs: there a missing Buf becomes the entry default of 4.
  camera.format.bufferCount = 9;
  EXPECT_EQ(settings::LoadSizeEntry(camera.format, 0), 1);
  EXPECT_EQ(Fields(camera.format, kWindowFields), (std::vector<int32_t>{-1, 1, 4000, 2, 3, 4, 9}));
}

// The loaded numbers are in the order of kAnalogFields, one for each of its nine fields.
struct AnalogCase {
  const char* what;
  NamedValues stored;
  std::vector<int32_t> loaded;
};

TEST_F(RegistryLayoutTest, AnalogValuesShareOneUnresetBuffer) {
  // The values are read one after another into a buffer that starts at 0 and is not cleared in
  // between, so a missing value repeats the last one found. In the second case Global is missing
  // and gives 0, ColorG1 gives 5, the next three repeat 5, Exposure gives 900 and the last three
  // repeat 900.
  const AnalogCase cases[] = {
      {"only Global", {{"Global", 70}}, {70, 70, 70, 70, 70, 70, 70, 70, 70}},
      {"Global missing", {{"ColorG1", 5}, {"Exposure", 900}}, {0, 5, 5, 5, 5, 900, 900, 900, 900}},
      {"all present",
       {{"Global", 1}, {"ColorG1", 2}, {"ColorR", 3}, {"ColorB", 4}, {"ColorG2", 5}, {"Exposure", 6},
        {"V_Mirror", 0}, {"H_Mirror", 1}, {"AutoIris", 2}},
       {1, 2, 3, 4, 5, 6, 0, 1, 2}},
      {"empty key", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Values left from the previous case would be read as present and hide the repetition.
    platform::DeleteSettingsTree("Software");
    Put(Group(3, "Gain"), c.stored);
    // The fill of 100 to 108 appears in no expected list, which shows that a missing value does
    // not keep the field's old content either.
    FillDistinct(camera.analog, kAnalogFields, 100);
    camera.analog.exposureReal = 5.0;
    EXPECT_EQ(settings::LoadAnalogSettings(camera.analog, 3, DeviceDefaults()), 1);
    EXPECT_EQ(Fields(camera.analog, kAnalogFields), c.loaded);
    EXPECT_EQ(camera.analog.exposureReal, 0.0) << "a missing ExposureEx reads as 0.0";
  }
}

TEST_F(RegistryLayoutTest, ExposureExIsAnEightByteDouble) {
  const double stored = 1.25;
  PutExposureEx(Group(0, "Gain"), &stored, sizeof stored);
  EXPECT_EQ(settings::LoadAnalogSettings(camera.analog, 0, DeviceDefaults()), 1);
  EXPECT_EQ(camera.analog.exposureReal, 1.25);

  const uint8_t shortValue[4] = {1, 2, 3, 4};
  // Overwrites the good value with four bytes. The load still returns 1, but the wrong length
  // counts as missing: the field becomes 0.0 and does not keep the 1.25 from the load before.
  PutExposureEx(Group(0, "Gain"), shortValue, sizeof shortValue);
  EXPECT_EQ(settings::LoadAnalogSettings(camera.analog, 0, DeviceDefaults()), 1);
  EXPECT_EQ(camera.analog.exposureReal, 0.0);
}

TEST_F(RegistryLayoutTest, MissingGainKeyGivesTheCallersDefaults) {
  // The order matters: the first round needs a store without a root key, and the second creates
  // one by giving camera 1 a key while camera 0 still has none.
  for (const bool rootExists : {false, true}) {
    SCOPED_TRACE(rootExists ? "camera key missing" : "no root key");
    if (rootExists) Put(CameraKeyPath(1) + "\\Filter");
    FillDistinct(camera.analog, kAnalogFields, 100);
    camera.analog.exposureReal = 5.0;
    // Returns 1 even though only defaults were used. The filter and gray loaders return 0 in the
    // same situation.
    EXPECT_EQ(settings::LoadAnalogSettings(camera.analog, 0, DeviceDefaults()), 1);
    // All nine fields come from DeviceDefaults and none keeps its fill: five gains of 64, 2600
    // lines, mirrorV 1 and two zeros.
    EXPECT_EQ(Fields(camera.analog, kAnalogFields), (std::vector<int32_t>{64, 64, 64, 64, 64, 2600, 1, 0, 0}));
    EXPECT_EQ(camera.analog.exposureReal, 2.5);
  }
}

TEST_F(RegistryLayoutTest, MissingFilterKeyGivesDefaultsAndStopsWhiteBalance) {
  FillDistinct(camera.image, kFilterFields, 1);
  // All three flags are set first, so the zeros expected below can only come from the load.
  camera.image.bayerGainAuto = camera.image.bayerGainOnce = camera.image.bayerGainOnceArmed = 1;
  EXPECT_EQ(settings::LoadFilterSettings(camera.image, 0), 0);
  // The defaults are 0 for the five picture controls, 100 for the three Bayer gains and gamma, and
  // 3 for the Bayer mode.
  EXPECT_EQ(Fields(camera.image, kFilterFields), (std::vector<int32_t>{0, 0, 0, 0, 0, 100, 100, 100, 100, 3}));
  EXPECT_EQ(camera.image.bayerGainAuto, 0);
  EXPECT_EQ(camera.image.bayerGainOnce, 0);
  EXPECT_EQ(camera.image.bayerGainOnceArmed, 0);

  Put(Group(0, "Filter"), {{"Brightness", -100}, {"Gamma", 220}});
  FillDistinct(camera.image, kFilterFields, 1);
  camera.image.bayerGainAuto = camera.image.bayerGainOnce = 1;
  EXPECT_EQ(settings::LoadFilterSettings(camera.image, 0), 1);
  // Brightness is the first field and Gamma the ninth, so just these two differ from the fill of 1
  // to 10.
  EXPECT_EQ(Fields(camera.image, kFilterFields), (std::vector<int32_t>{-100, 2, 3, 4, 5, 6, 7, 8, 220, 10}))
      << "values read straight in; missing ones stay";
  EXPECT_EQ(camera.image.bayerGainAuto, 1) << "an existing key leaves white balance as it was";
  EXPECT_EQ(camera.image.bayerGainOnce, 1);
}

TEST_F(RegistryLayoutTest, MissingGrayKeyGivesDefaults) {
  FillDistinct(camera.gray, kGrayFields, 1);
  EXPECT_EQ(settings::LoadGraySettings(camera.gray, 0), 0);
  // A missing key sets the mode to 0, the four gains to 128 and the four offsets to 0.
  EXPECT_EQ(Fields(camera.gray, kGrayFields), (std::vector<int32_t>{0, 128, 128, 128, 128, 0, 0, 0, 0}));

  Put(Group(0, "Gray"), {{"Mode", 1}, {"GainB1", 200}, {"OffsetG2", -5}});
  FillDistinct(camera.gray, kGrayFields, 1);
  EXPECT_EQ(settings::LoadGraySettings(camera.gray, 0), 1);
  // GainB1 belongs to the fifth field and OffsetG2 to the eighth. The others keep their fill,
  // because here, unlike in the analog group, a missing value does not repeat its neighbour.
  EXPECT_EQ(Fields(camera.gray, kGrayFields), (std::vector<int32_t>{1, 2, 3, 4, 200, 6, 7, -5, 9}));
}

TEST_F(RegistryLayoutTest, SavedGroupsLoadBackForTheSameSlotOnly) {
  // The three ranges, 1 to 9, 20 to 29 and 40 to 48, do not overlap, so a value that ended up in
  // the wrong group would show.
  FillDistinct(camera.analog, kAnalogFields, 1);
  FillDistinct(camera.image, kFilterFields, 20);
  FillDistinct(camera.gray, kGrayFields, 40);
  // 17124.5 is exact in binary, so the comparison after loading can ask for equality.
  camera.analog.exposureReal = 17124.5;
  EXPECT_EQ(settings::SaveAnalogSettings(camera.analog, 3), 1);
  EXPECT_EQ(settings::SaveFilterSettings(camera.image, 3), 1);
  EXPECT_EQ(settings::SaveGraySettings(camera.gray, 3), 1);

  // Loading into a second record proves that the values came from the store and not from the
  // record that was saved.
  settings::CameraSettings other;
  EXPECT_EQ(settings::LoadAnalogSettings(other.analog, 3, DeviceDefaults()), 1);
  EXPECT_EQ(settings::LoadFilterSettings(other.image, 3), 1);
  EXPECT_EQ(settings::LoadGraySettings(other.gray, 3), 1);
  EXPECT_EQ(Fields(other.analog, kAnalogFields), Fields(camera.analog, kAnalogFields));
  EXPECT_EQ(Fields(other.image, kFilterFields), Fields(camera.image, kFilterFields));
  EXPECT_EQ(Fields(other.gray, kGrayFields), Fields(camera.gray, kGrayFields));
  EXPECT_EQ(other.analog.exposureReal, 17124.5);
  EXPECT_EQ(settings::LoadFilterSettings(other.image, 0), 0) << "slot 0 has no settings of its own";

  // The values carry their stored names, in the order they are written.
  const std::string text = ReadText();
  const std::pair<const char*, std::vector<const char*>> groups[] = {
      {"Gain",
       {"Global", "ColorG1", "ColorR", "ColorB", "ColorG2", "Exposure", "V_Mirror", "H_Mirror", "AutoIris",
        "ExposureEx"}},
      {"Filter",
       {"Brightness", "Contrast", "Hue", "Saturation", "Sharpness", "R_Gain", "G_Gain", "B_Gain", "Gamma",
        "BayerMode"}},
      {"Gray", {"Mode", "GainR1", "GainG1", "GainG2", "GainB1", "OffsetR1", "OffsetG1", "OffsetG2", "OffsetB1"}},
  };
  for (const auto& [group, names] : groups) {
    size_t at = text.find("[" + Group(3, group) + "]");
    ASSERT_NE(at, std::string::npos) << group;
    // For the last group in the file there is no next header and end is npos; the comparison below
    // still works, because a name that was found lies before npos.
    const size_t end = text.find("\n[", at);
    for (const char* name : names) {
      // The line break, both quotes and the equals sign make the whole name match, so Exposure is
      // not found inside ExposureEx.
      const size_t next = text.find("\n\"" + std::string(name) + "\"=", at);
      EXPECT_LT(next, end) << group << " " << name;
      // The next search starts at the name just found, which makes the loop check order as well as
      // presence. After a miss it starts at the end of the group, so the names that follow fail
      // too.
      at = std::min(next, end);
    }
  }
}

TEST_F(RegistryLayoutTest, UnusableStoreSkipsSavesAndLoadsDefaults) {
  // A directory in place of the settings file means that it can be neither read nor written as a
  // file.
  std::filesystem::create_directories(path_);
  FillDistinct(camera.image, kFilterFields, 1);
  EXPECT_EQ(settings::SaveAnalogSettings(camera.analog, 0), 0);
  EXPECT_EQ(settings::SaveFilterSettings(camera.image, 0), 0);
  EXPECT_EQ(settings::SaveGraySettings(camera.gray, 0), 0);
  EXPECT_EQ(settings::LoadSizeEntry(camera.format, 0), 0);
  // The filter loader treats the unusable store like a missing key: it returns 0 and puts the
  // defaults over the fill.
  EXPECT_EQ(settings::LoadFilterSettings(camera.image, 0), 0);
  EXPECT_EQ(Fields(camera.image, kFilterFields), (std::vector<int32_t>{0, 0, 0, 0, 0, 100, 100, 100, 100, 3}));
}

TEST_F(RegistryLayoutTest, SizeListStopsAtTheFirstGap) {
  EXPECT_FALSE(settings::ReadSizeList(CameraKeyPath(0))) << "missing key";
  Put(CameraKeyPath(0));
  // An existing key without entries gives an empty list, while a missing key gives no list at all.
  EXPECT_EQ(settings::ReadSizeList(CameraKeyPath(0))->size(), 0u);

  Put(CameraKeyPath(0) + "\\Size_00", {{"EH", 640}, {"EV", 480}});
  Put(CameraKeyPath(0) + "\\Size_01", {{"TH", 1}, {"TV", 2}, {"EH", 3}, {"EV", 4}, {"EHS", 5}, {"EVS", 6}, {"Buf", 7}});
  // Size_02 is absent, so the count ends at two and this entry is not reached.
  Put(CameraKeyPath(0) + "\\Size_03", {{"EH", 9}});
  const auto sizes = settings::ReadSizeList(CameraKeyPath(0));
  ASSERT_TRUE(sizes);
  ASSERT_EQ(sizes->size(), 2u);
  const auto& first = (*sizes)[0];
  EXPECT_EQ(std::vector<int32_t>({first.totalWidth, first.totalHeight, first.captureWidth, first.captureHeight,
                                  first.captureX, first.captureY, first.bufferCount}),
            (std::vector<int32_t>{3856, 2764, 640, 480, 0, 0, 4}))
      << "missing values keep the entry defaults";
  const auto& second = (*sizes)[1];
  EXPECT_EQ(std::vector<int32_t>({second.totalWidth, second.totalHeight, second.captureWidth, second.captureHeight,
                                  second.captureX, second.captureY, second.bufferCount}),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(RegistryLayoutTest, VideoFormatRoundTripsAndKeepsTheTableBound) {
  // One entry more than the table holds. Each captureWidth is its index plus one, so the last
  // entry that fits carries kMaxSizeEntries and the surplus one would carry one more.
  std::vector<settings::SizeEntry> sizes(settings::kMaxSizeEntries + 1);
  for (size_t i = 0; i < sizes.size(); ++i) sizes[i].captureWidth = static_cast<int32_t>(i + 1);
  // The order is size, color, subSample, waitTime and clock. The numbers all differ, so two
  // swapped values would show in the comparison below.
  const settings::FormatValues written{4, 5, 18, 33, 0};
  // Too many entries are not an error: the write succeeds and leaves out what goes beyond the
  // table.
  ASSERT_TRUE(settings::WriteVideoFormat(2, sizes, written));

  const auto read = settings::ReadSizeList(CameraKeyPath(2));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), static_cast<size_t>(settings::kMaxSizeEntries));
  EXPECT_EQ(read->back().captureWidth, settings::kMaxSizeEntries);
  EXPECT_FALSE(SettingsKey::Open(CameraKeyPath(2) + "\\Size_100")) << "never written beyond the table";

  settings::FormatValues loaded;
  ASSERT_TRUE(settings::ReadFormatValues(2, loaded));
  EXPECT_EQ(std::vector<int32_t>({loaded.size, loaded.color, loaded.subSample, loaded.waitTime, loaded.clock}),
            (std::vector<int32_t>{4, 5, 18, 33, 0}));
  // Slot 3 was not written, so there is no camera key to read from.
  EXPECT_FALSE(settings::ReadFormatValues(3, loaded));
}

}  // namespace
