#include "settings/registry_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "platform/settings_store.h"
#include "settings/isolated_registry.h"
#include "simcam/simulator.h"

namespace {

using platform::SettingsKey;
using settings::CameraKeyPath;
using NamedValues = std::vector<std::pair<std::string, int32_t>>;
using FieldList = std::initializer_list<Setting CZintor::*>;

// Stores the values (creating the key) in one save.
void Put(const std::string& path, const NamedValues& values = {}) {
  platform::SettingsTransaction batch;
  auto key = SettingsKey::Create(path, batch);
  ASSERT_TRUE(key) << path;
  for (const auto& [name, value] : values) key->WriteDword(name, value);
  ASSERT_TRUE(batch.Commit());
}

void PutExposureEx(const std::string& path, const void* data, size_t size) {
  ASSERT_TRUE(SettingsKey::Create(path)->WriteBinary("ExposureEx", data, size));
}

std::string Group(int32_t camera, const char* group) { return CameraKeyPath(camera) + "\\" + group; }

int32_t Stored(const std::string& path, const char* name) {
  auto key = SettingsKey::Open(path);
  int32_t value = -12345;
  if (key) key->ReadDword(name, value);
  return value;
}

std::vector<int32_t> Fields(const CZintor& camera, FieldList fields) {
  std::vector<int32_t> values;
  for (auto field : fields) values.push_back((camera.*field).load());
  return values;
}

const FieldList kWindowFields = {
    &CZintor::totalWidth, &CZintor::totalHeight, &CZintor::captureWidth, &CZintor::captureHeight,
    &CZintor::captureX,   &CZintor::captureY,    &CZintor::bufferCount};
const FieldList kFormatFields = {&CZintor::colorMode, &CZintor::subSampleMode,
                                                                       &CZintor::waitTime, &CZintor::halfClock};
const FieldList kAnalogFields = {
    &CZintor::globalGain,    &CZintor::gainGreen1, &CZintor::gainRed, &CZintor::gainBlue, &CZintor::gainGreen2,
    &CZintor::exposureLines, &CZintor::mirrorV,    &CZintor::mirrorH, &CZintor::autoIris};
const FieldList kFilterFields = {
    &CZintor::brightness,   &CZintor::contrast,       &CZintor::hue,           &CZintor::saturation,
    &CZintor::sharpness,    &CZintor::bayerGainRed,   &CZintor::bayerGainGreen, &CZintor::bayerGainBlue,
    &CZintor::gamma,        &CZintor::bayerMode};
const FieldList kGrayFields = {
    &CZintor::grayMode,    &CZintor::grayGainR,    &CZintor::grayGainG1,   &CZintor::grayGainG2, &CZintor::grayGainB,
    &CZintor::grayOffsetR, &CZintor::grayOffsetG1, &CZintor::grayOffsetG2, &CZintor::grayOffsetB};

// Distinct values, so that a field read from the wrong value shows.
void FillDistinct(CZintor& camera, FieldList fields, int32_t base) {
  int32_t value = base;
  for (auto field : fields) (camera.*field) = value++;
}

class RegistryLayoutTest : public IsolatedRegistry {
 protected:
  CZintor camera;
};

TEST_F(RegistryLayoutTest, KeyNamesAreNumberedWithTwoDigits) {
  EXPECT_EQ(CameraKeyPath(7), "Software\\Qormex\\Zintor7200KVNXRSdk\\Camera_07");
  EXPECT_EQ(settings::CameraKeyName(31), "Camera_31");
  EXPECT_EQ(settings::SizeEntryName(0), "Size_00");
  EXPECT_EQ(settings::SizeEntryName(12), "Size_12");
  EXPECT_EQ(settings::SizeEntryName(100), "Size_100");
}

TEST_F(RegistryLayoutTest, FirstRunWritesTheDefaultTreeAndLoadsNothing) {
  FillDistinct(camera, kWindowFields, 10);
  EXPECT_EQ(settings::LoadSizeEntry(camera, 0), 0);
  EXPECT_EQ(Fields(camera, kWindowFields), (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16}));

  const std::string size00 = CameraKeyPath(0) + "\\Size_00";
  std::vector<int32_t> entry;
  for (const char* name : {"TH", "TV", "EH", "EV", "EHS", "EVS", "Buf"}) entry.push_back(Stored(size00, name));
  EXPECT_EQ(entry, (std::vector<int32_t>{3856, 2764, 3856, 2764, 0, 0, 4}));
  std::vector<int32_t> format;
  for (const char* name : {"Size", "Color", "SubSample", "WaitTime", "Clock"}) {
    format.push_back(Stored(CameraKeyPath(0), name));
  }
  EXPECT_EQ(format, (std::vector<int32_t>{0, 2, 0, 1, 2}));

  EXPECT_EQ(settings::LoadFormatValues(camera, 0), 1);
  EXPECT_EQ(Fields(camera, kFormatFields), (std::vector<int32_t>{2, 0, 1, 2}));
  EXPECT_EQ(settings::LoadSizeEntry(camera, 0), 1);
  EXPECT_EQ(Fields(camera, kWindowFields), (std::vector<int32_t>{3856, 2764, 3856, 2764, 0, 0, 4}));
}

TEST_F(RegistryLayoutTest, FirstRunOfAnotherSlotCreatesOnlyItsKey) {
  EXPECT_EQ(settings::LoadSizeEntry(camera, 7), 0);
  EXPECT_TRUE(SettingsKey::Open(CameraKeyPath(7) + "\\Size_00"));
  EXPECT_FALSE(SettingsKey::Open(CameraKeyPath(0)));
}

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
    Put(settings::kRootKeyPath);
    if (c.cameraKey) Put(CameraKeyPath(0), c.cameraValues);
    if (c.size00) Put(CameraKeyPath(0) + "\\Size_00", {{"EH", 640}, {"EV", 480}});
    FillDistinct(camera, kWindowFields, 10);
    FillDistinct(camera, kFormatFields, 50);
    EXPECT_EQ(settings::LoadSizeEntry(camera, 0), 0);
    EXPECT_EQ(Fields(camera, kWindowFields), (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(SettingsKey::Open(CameraKeyPath(0)).has_value(), c.cameraKey) << "no default tree is written";
    // Format values load whenever the camera key exists; missing ones stay.
    EXPECT_EQ(settings::LoadFormatValues(camera, 0), c.cameraKey ? 1 : 0);
    EXPECT_EQ(Fields(camera, kFormatFields), (std::vector<int32_t>{c.colorAfter, 51, 52, 53}));
  }
}

TEST_F(RegistryLayoutTest, SlotAndSizeNumbersSelectTheirKeys) {
  Put(CameraKeyPath(0), {{"Size", 0}, {"Color", 0}});
  Put(CameraKeyPath(0) + "\\Size_00", {{"EH", 1}, {"EV", 1}});
  Put(CameraKeyPath(7), {{"Size", 12}, {"Color", 5}, {"SubSample", 17}, {"WaitTime", 30}, {"Clock", 1}});
  Put(CameraKeyPath(7) + "\\Size_01", {{"EH", 2}, {"EV", 2}});
  Put(CameraKeyPath(7) + "\\Size_12",
      {{"TH", 4000}, {"TV", 3000}, {"EH", 1920}, {"EV", 1080}, {"EHS", 16}, {"EVS", 8}, {"Buf", 6}});
  EXPECT_EQ(settings::LoadSizeEntry(camera, 7), 1);
  EXPECT_EQ(Fields(camera, kWindowFields), (std::vector<int32_t>{4000, 3000, 1920, 1080, 16, 8, 6}));
  EXPECT_EQ(settings::LoadFormatValues(camera, 7), 1);
  EXPECT_EQ(Fields(camera, kFormatFields), (std::vector<int32_t>{5, 17, 30, 1}));
}

TEST_F(RegistryLayoutTest, SizeEntryValuesAreTakenAsStored) {
  Put(CameraKeyPath(0), {{"Size", 0}});
  // No range check, and a missing "Buf" keeps its field.
  Put(CameraKeyPath(0) + "\\Size_00", {{"TH", -1}, {"TV", 1}, {"EH", 4000}, {"EV", 2}, {"EHS", 3}, {"EVS", 4}});
  camera.bufferCount = 9;
  EXPECT_EQ(settings::LoadSizeEntry(camera, 0), 1);
  EXPECT_EQ(Fields(camera, kWindowFields), (std::vector<int32_t>{-1, 1, 4000, 2, 3, 4, 9}));
}

struct AnalogCase {
  const char* what;
  NamedValues stored;
  std::vector<int32_t> loaded;
};

TEST_F(RegistryLayoutTest, AnalogValuesShareOneUnresetBuffer) {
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
    platform::DeleteSettingsTree("Software");
    Put(Group(3, "Gain"), c.stored);
    FillDistinct(camera, kAnalogFields, 100);
    camera.exposureReal = 5.0;
    EXPECT_EQ(settings::LoadAnalogSettings(camera, 3), 1);
    EXPECT_EQ(Fields(camera, kAnalogFields), c.loaded);
    EXPECT_EQ(camera.exposureReal.load(), 0.0) << "a missing ExposureEx reads as 0.0";
  }
}

TEST_F(RegistryLayoutTest, ExposureExIsAnEightByteDouble) {
  const double stored = 1.25;
  PutExposureEx(Group(0, "Gain"), &stored, sizeof stored);
  EXPECT_EQ(settings::LoadAnalogSettings(camera, 0), 1);
  EXPECT_EQ(camera.exposureReal.load(), 1.25);

  const uint8_t shortValue[4] = {1, 2, 3, 4};
  PutExposureEx(Group(0, "Gain"), shortValue, sizeof shortValue);
  EXPECT_EQ(settings::LoadAnalogSettings(camera, 0), 1);
  EXPECT_EQ(camera.exposureReal.load(), 0.0);
}

TEST_F(RegistryLayoutTest, MissingGainKeyGivesTheDeviceDefaults) {
  for (const bool rootExists : {false, true}) {
    SCOPED_TRACE(rootExists ? "camera key missing" : "no root key");
    if (rootExists) Put(CameraKeyPath(1) + "\\Filter");
    FillDistinct(camera, kAnalogFields, 100);
    camera.exposureReal = 5.0;
    EXPECT_EQ(settings::LoadAnalogSettings(camera, 0), 1);
    // Without a device object the mirrors have no sensor to come from and stay.
    EXPECT_EQ(Fields(camera, kAnalogFields), (std::vector<int32_t>{64, 64, 64, 64, 64, 2600, 106, 107, 0}));
    EXPECT_EQ(camera.exposureReal.load(), 0.0);
  }
}

TEST_F(RegistryLayoutTest, MissingGainKeyReadsTheMirrorsFromTheSensor) {
  simcam::SimConfig config;
  config.slots = {0};
  config.timing = simcam::Timing::Fast;
  simcam::Simulator::Instance().Configure(config);
  camera.device = std::make_unique<CZintor7200KVNXRSdk>();
  for (const auto& [v, h] : {std::pair{0, 1}, std::pair{1, 0}}) {
    camera.device->SetMirrorV(v);
    camera.device->SetMirrorH(h);
    camera.mirrorV = 7;
    camera.mirrorH = 7;
    EXPECT_EQ(settings::LoadAnalogSettings(camera, 0), 1);
    EXPECT_EQ(camera.mirrorV.load(), v);
    EXPECT_EQ(camera.mirrorH.load(), h);
    EXPECT_EQ(camera.globalGain.load(), 64);
  }
}

TEST_F(RegistryLayoutTest, MissingFilterKeyGivesDefaultsAndStopsWhiteBalance) {
  FillDistinct(camera, kFilterFields, 1);
  camera.bayerGainAuto = camera.bayerGainOnce = camera.bayerGainOnceArmed = 1;
  EXPECT_EQ(settings::LoadFilterSettings(camera, 0), 0);
  EXPECT_EQ(Fields(camera, kFilterFields), (std::vector<int32_t>{0, 0, 0, 0, 0, 100, 100, 100, 100, 3}));
  EXPECT_EQ(camera.bayerGainAuto.load(), 0);
  EXPECT_EQ(camera.bayerGainOnce.load(), 0);
  EXPECT_EQ(camera.bayerGainOnceArmed.load(), 0);

  Put(Group(0, "Filter"), {{"Brightness", -100}, {"Gamma", 220}});
  FillDistinct(camera, kFilterFields, 1);
  camera.bayerGainAuto = camera.bayerGainOnce = 1;
  EXPECT_EQ(settings::LoadFilterSettings(camera, 0), 1);
  EXPECT_EQ(Fields(camera, kFilterFields), (std::vector<int32_t>{-100, 2, 3, 4, 5, 6, 7, 8, 220, 10}))
      << "values read straight in; missing ones stay";
  EXPECT_EQ(camera.bayerGainAuto.load(), 1) << "an existing key leaves white balance as it was";
  EXPECT_EQ(camera.bayerGainOnce.load(), 1);
}

TEST_F(RegistryLayoutTest, MissingGrayKeyGivesDefaults) {
  FillDistinct(camera, kGrayFields, 1);
  EXPECT_EQ(settings::LoadGraySettings(camera, 0), 0);
  EXPECT_EQ(Fields(camera, kGrayFields), (std::vector<int32_t>{0, 128, 128, 128, 128, 0, 0, 0, 0}));

  Put(Group(0, "Gray"), {{"Mode", 1}, {"GainB1", 200}, {"OffsetG2", -5}});
  FillDistinct(camera, kGrayFields, 1);
  EXPECT_EQ(settings::LoadGraySettings(camera, 0), 1);
  EXPECT_EQ(Fields(camera, kGrayFields), (std::vector<int32_t>{1, 2, 3, 4, 200, 6, 7, -5, 9}));
}

TEST_F(RegistryLayoutTest, SavedGroupsLoadBackForTheSameSlotOnly) {
  FillDistinct(camera, kAnalogFields, 1);
  FillDistinct(camera, kFilterFields, 20);
  FillDistinct(camera, kGrayFields, 40);
  camera.exposureReal = 17124.5;
  EXPECT_EQ(settings::SaveAnalogSettings(camera, 3), 1);
  EXPECT_EQ(settings::SaveFilterSettings(camera, 3), 1);
  EXPECT_EQ(settings::SaveGraySettings(camera, 3), 1);

  CZintor other;
  EXPECT_EQ(settings::LoadAnalogSettings(other, 3), 1);
  EXPECT_EQ(settings::LoadFilterSettings(other, 3), 1);
  EXPECT_EQ(settings::LoadGraySettings(other, 3), 1);
  EXPECT_EQ(Fields(other, kAnalogFields), Fields(camera, kAnalogFields));
  EXPECT_EQ(Fields(other, kFilterFields), Fields(camera, kFilterFields));
  EXPECT_EQ(Fields(other, kGrayFields), Fields(camera, kGrayFields));
  EXPECT_EQ(other.exposureReal.load(), 17124.5);
  EXPECT_EQ(settings::LoadFilterSettings(other, 0), 0) << "slot 0 has no settings of its own";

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
    const size_t end = text.find("\n[", at);
    for (const char* name : names) {
      const size_t next = text.find("\n\"" + std::string(name) + "\"=", at);
      EXPECT_LT(next, end) << group << " " << name;
      at = std::min(next, end);
    }
  }
}

TEST_F(RegistryLayoutTest, UnusableStoreSkipsSavesAndLoadsDefaults) {
  std::filesystem::create_directories(path_);
  FillDistinct(camera, kFilterFields, 1);
  EXPECT_EQ(settings::SaveAnalogSettings(camera, 0), 0);
  EXPECT_EQ(settings::SaveFilterSettings(camera, 0), 0);
  EXPECT_EQ(settings::SaveGraySettings(camera, 0), 0);
  EXPECT_EQ(settings::LoadSizeEntry(camera, 0), 0);
  EXPECT_EQ(settings::LoadFilterSettings(camera, 0), 0);
  EXPECT_EQ(Fields(camera, kFilterFields), (std::vector<int32_t>{0, 0, 0, 0, 0, 100, 100, 100, 100, 3}));
}

TEST_F(RegistryLayoutTest, SizeListStopsAtTheFirstGap) {
  EXPECT_FALSE(settings::ReadSizeList(CameraKeyPath(0))) << "missing key";
  Put(CameraKeyPath(0));
  EXPECT_EQ(settings::ReadSizeList(CameraKeyPath(0))->size(), 0u);

  Put(CameraKeyPath(0) + "\\Size_00", {{"EH", 640}, {"EV", 480}});
  Put(CameraKeyPath(0) + "\\Size_01", {{"TH", 1}, {"TV", 2}, {"EH", 3}, {"EV", 4}, {"EHS", 5}, {"EVS", 6}, {"Buf", 7}});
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
  std::vector<settings::SizeEntry> sizes(settings::kMaxSizeEntries + 1);
  for (size_t i = 0; i < sizes.size(); ++i) sizes[i].captureWidth = static_cast<int32_t>(i + 1);
  const settings::FormatValues written{4, 5, 18, 33, 0};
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
  EXPECT_FALSE(settings::ReadFormatValues(3, loaded));
}

}  // namespace
