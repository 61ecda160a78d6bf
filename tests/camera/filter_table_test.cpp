/*
 * Drives the numbered settings through their setters and getters and checks the value kept, the
 * sensor register written and the error code left behind. Plain settings are range checked, stored
 * and returned; the gains with ids 14 to 17 go to a register and are read back from it. ClearLog
 * comes before a checked write so that the simulator's log holds that call's traffic alone. Named
 * calls such as Zintor_SetBrightness must act like their numbered form, errors included.
 */
#include "camera_fixture.h"
#include "simcam/packet_log.h"

namespace {

using FilterTable = CameraFixture;

struct RangeCase {
  int32_t id;
  int32_t min;
  int32_t max;
};

// Ids whose setter stores a range-checked value that the getter returns.
constexpr RangeCase kStoredRanges[] = {
    {1, -255, 255}, {2, -127, 127}, {3, -360, 360}, {4, -255, 255}, {5, 0, 30},      {7, 0, 400},
    {8, 0, 400},    {9, 0, 400},    {11, 0, 200},   {12, 0, 3},     {19, 0, 2},      {20, 0, 255},
    {21, 0, 255},   {22, 0, 255},   {23, 0, 255},   {24, -255, 255}, {25, -255, 255}, {26, -255, 255},
    {27, -255, 255}, {28, 0, 1},    {102, 0, 1},    {103, 0, 1},
};

// The upper bound is set last, so it is the value each rejected call must leave in place. Id 5
// takes 0 and 30, refuses -1 and 31, and still reads 30.
TEST_F(FilterTable, StoredSettingsAcceptTheirBoundsAndRejectBeyond) {
  const int32_t h = Open();
  for (const RangeCase& c : kStoredRanges) {
    int32_t ok = 0;
    for (int32_t value : {c.min, c.max}) {
      EXPECT_EQ(Zintor_SetFilterValue(h, c.id, value), 1) << "id " << c.id << " value " << value;
      EXPECT_EQ(Zintor_GetFilterValue(h, c.id, &ok), value) << "id " << c.id;
      EXPECT_EQ(ok, 1);
    }
    for (int32_t value : {c.min - 1, c.max + 1}) {
      EXPECT_EQ(Zintor_SetFilterValue(h, c.id, value), 0) << "id " << c.id << " value " << value;
      EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_ARGUMENT}) << "id " << c.id;
      EXPECT_EQ(Zintor_GetFilterValue(h, c.id, &ok), c.max) << "unchanged, id " << c.id;
    }
  }
}

TEST_F(FilterTable, PackedBayerGains) {
  const int32_t h = Open();
  int32_t ok = 0;
  // Red sits in the lowest byte: 0x32 = 50, then green 0x64 = 100 and blue 0xC8 = 200.
  ASSERT_EQ(Zintor_SetBayerGainRGB(h, 0x00C86432), 1);
  EXPECT_EQ(Zintor_GetBayerGainRed(h, &ok), 50);
  EXPECT_EQ(Zintor_GetBayerGainGreen(h, &ok), 100);
  EXPECT_EQ(Zintor_GetBayerGainBlue(h, &ok), 200);
  // 300 does not fit a packed byte: 300 - 256 = 44 is kept and nothing carries into green.
  ASSERT_EQ(Zintor_SetBayerGainRed(h, 300), 1);
  EXPECT_EQ(Zintor_GetBayerGainRGB(h, &ok), 44 + 100 * 256 + 200 * 65536);
  // There is no range error for -9; it is taken as on and reads back as 1.
  ASSERT_EQ(Zintor_SetBayerGainAuto(h, -9), 1);
  EXPECT_EQ(Zintor_GetBayerGainAuto(h, &ok), 1);
}

TEST_F(FilterTable, GlobalGainSetsAllGainsWithOneRegisterWrite) {
  const int32_t h = Open();
  Sim(0).ClearLog();
  ASSERT_EQ(Zintor_SetGlobalGain(h, 64), 1);
  EXPECT_EQ(simcam::SensorWrites(Sim(0).Log()), (std::vector<simcam::RegisterWrite>{{0x305E, 0x1100 | 64}}));
  const settings::AnalogSettings a = Camera(h).Settings().analog;
  for (const int32_t gain : {a.globalGain, a.gainRed, a.gainGreen1, a.gainGreen2, a.gainBlue}) EXPECT_EQ(gain, 64);
  int32_t ok = 0;
  EXPECT_EQ(Zintor_GetGlobalGain(h, &ok), 64);
  EXPECT_EQ(Zintor_SetGlobalGain(h, 128), 0);
  EXPECT_EQ(Zintor_SetGlobalGain(h, -1), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{9, 9}));
}

TEST_F(FilterTable, ColorGainsAndExposureWriteTheirRegisters) {
  const int32_t h = Open();
  struct Case {
    int32_t id;
    uint16_t reg;
    int32_t value;
  };
  const Case cases[] = {{14, 0x305A, 10}, {15, 0x3056, 20}, {16, 0x305C, 30}, {17, 0x3058, 127}};
  for (const Case& c : cases) {
    Sim(0).ClearLog();
    ASSERT_EQ(Zintor_SetFilterValue(h, c.id, c.value), 1);
    EXPECT_EQ(simcam::SensorWrites(Sim(0).Log()),
              (std::vector<simcam::RegisterWrite>{{c.reg, static_cast<uint16_t>(0x1100 | c.value)}}));
    int32_t ok = 0;
    EXPECT_EQ(Zintor_GetFilterValue(h, c.id, &ok), c.value);
    // Changing the register behind the instance's back shows where the value comes from: 0x11FF &
    // 0x7F = 0x7F, not the 10 set for id 14.
    Sim(0).SetSensorRegister(c.reg, 0x11FF);  // the getter reads the register, low 7 bits
    EXPECT_EQ(Zintor_GetFilterValue(h, c.id, &ok), 0x7F);
  }
  ASSERT_EQ(Zintor_SetExposureTime(h, 16383), 1);
  EXPECT_EQ(Sim(0).SensorRegister(0x3012), 16383);
  EXPECT_EQ(Zintor_SetExposureTime(h, 16384), 0);
  EXPECT_EQ(Zintor_SetExposureTime(h, 0), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{9, 9}));
  EXPECT_EQ(Camera(h).Settings().analog.exposureLines, 16383);
}

TEST_F(FilterTable, SpecialAndUnknownIds) {
  const int32_t h = Open();
  int32_t ok = 5;
  // Unsupported settings answer in different ways: the Peltier pair stacks 11 and its getter still
  // sets ok to 1, the temperature getter sets ok to 0, and id 104 stacks nothing.
  EXPECT_EQ(Zintor_SetPeltier(h, 1), 0);
  EXPECT_EQ(Zintor_GetPeltier(h, &ok), -1);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{11, 11}));

  EXPECT_EQ(Zintor_SetFilterValue(h, 101, 0), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{9});
  EXPECT_EQ(Zintor_GetTemperature(h, &ok), -1);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{11});

  EXPECT_EQ(Zintor_SetFilterValue(h, 104, 1), 0);
  EXPECT_EQ(Zintor_GetFilterValue(h, 104, &ok), -1);
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(Errors(h).empty());

  for (int32_t id : {0, 29, 99, 105, -1, 1000}) {
    EXPECT_EQ(Zintor_SetFilterValue(h, id, 0), 0) << id;
    ok = 5;
    EXPECT_EQ(Zintor_GetFilterValue(h, id, &ok), 0) << id;
    EXPECT_EQ(ok, 0) << id;
    EXPECT_EQ(Errors(h), (std::vector<int32_t>{9, 9})) << id;
  }
  EXPECT_EQ(Zintor_GetFilterValue(h, 1, nullptr), 0);  // a null ok is allowed
}

TEST_F(FilterTable, NamedSettersAreTheNumberedOnes) {
  const int32_t h = Open();
  // -256 and 256 lie just outside the range, so refusals are compared too.
  for (int32_t v : {-256, -255, 0, 255, 256}) {
    const int32_t named = Zintor_SetBrightness(h, v);
    // Taken before the numbered call, whose codes would otherwise mix with these.
    const auto namedErrors = Errors(h);
    int32_t ok = 0;
    const int32_t namedValue = Zintor_GetBrightness(h, &ok);
    const int32_t numbered = Zintor_SetFilterValue(h, 1, v);
    EXPECT_EQ(named, numbered) << v;
    EXPECT_EQ(namedErrors, Errors(h)) << v;
    EXPECT_EQ(namedValue, Zintor_GetFilterValue(h, 1, &ok)) << v;
  }
}

}  // namespace
