/*
 * Checks how configuration text becomes camera settings, first through the parsing functions and
 * then through environment variables and a reset of the shared simulator. Unreadable parts are
 * skipped or leave a default in place rather than raise an error.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim_test_support.h"

namespace {

using simcam::ParseSlotList;

TEST(SimConfigTest, SlotLists) {
  const struct {
    const char* text;
    std::vector<int32_t> slots;
  } cases[] = {{"", {0}},          {"none", {}},      {"0", {0}},      {"0,3", {0, 3}},
               {"31,32,-1", {31}}, {"2,x,5", {2, 5}}, {"7,7", {7, 7}}, {"0, 3 ", {0, 3}}};
  // Empty text means slot 0, while "none" means no camera. Entries that are not numbers or lie
  // outside the slots, such as 32 and -1, are skipped; spaces are accepted and duplicates stay.
  for (const auto& c : cases) EXPECT_EQ(ParseSlotList(c.text), c.slots) << '"' << c.text << '"';
}

TEST(SimConfigTest, TimingAndNoise) {
  EXPECT_EQ(simcam::ParseTiming("fast"), simcam::Timing::Fast);
  EXPECT_EQ(simcam::ParseTiming("sensor"), simcam::Timing::Sensor);
  // Case matters, and a word that is not known falls back to Sensor.
  EXPECT_EQ(simcam::ParseTiming("FAST"), simcam::Timing::Sensor);
  int32_t amplitude = 0;
  uint32_t seed = 1;
  simcam::ParseNoise("12:99", &amplitude, &seed);
  EXPECT_EQ(amplitude, 12);
  EXPECT_EQ(seed, 99u);
  // Without a second part the seed keeps its earlier 99. In the next call the unreadable amplitude
  // likewise stays at 30 while the seed changes.
  simcam::ParseNoise("30", &amplitude, &seed);
  EXPECT_EQ(amplitude, 30);
  EXPECT_EQ(seed, 99u);
  simcam::ParseNoise("junk:5000", &amplitude, &seed);
  EXPECT_EQ(amplitude, 30);
  EXPECT_EQ(seed, 5000u);
}

TEST(SimConfigTest, EnvironmentConfiguresTheCameras) {
  setenv("ZINTOR_SIM_SLOTS", "1,4", 1);
  setenv("ZINTOR_SIM_MODEL", "7200KV-BW", 1);
  setenv("ZINTOR_SIM_TIMING", "fast", 1);
  setenv("ZINTOR_SIM_NOISE", "8:3", 1);
  setenv("ZINTOR_SIM_MOTION", "1", 1);
  setenv("ZINTOR_SIM_TRIGGER_MS", "25", 1);
  simcam::Simulator::Instance().ResetFromEnvironment();
  const simcam::SimConfig config = simcam::Simulator::Instance().Config();
  EXPECT_EQ(config.slots, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(config.timing, simcam::Timing::Fast);
  EXPECT_EQ(config.noiseAmplitude, 8);
  EXPECT_EQ(config.noiseSeed, 3u);
  EXPECT_TRUE(config.motion);
  EXPECT_EQ(config.triggerPeriodMs, 25);
  EXPECT_FALSE(simtest::Camera(0).Present());
  EXPECT_TRUE(simtest::Camera(1).Present());
  EXPECT_TRUE(simtest::Camera(4).Present());
  // The model text is stored from 0x1900 on, so its first character shows that the model arrived.
  EXPECT_EQ(simtest::Camera(4).SromByte(0x1900), '7');
  for (const char* name : {"ZINTOR_SIM_SLOTS", "ZINTOR_SIM_MODEL", "ZINTOR_SIM_TIMING", "ZINTOR_SIM_NOISE",
                           "ZINTOR_SIM_MOTION", "ZINTOR_SIM_TRIGGER_MS"}) {
    unsetenv(name);
  }
  // With the variables gone this restores the defaults, which the checks below confirm and later
  // tests depend on.
  simcam::Simulator::Instance().ResetFromEnvironment();
  const simcam::SimConfig defaults = simcam::Simulator::Instance().Config();
  EXPECT_EQ(defaults.slots, (std::vector<int32_t>{0}));
  EXPECT_EQ(defaults.timing, simcam::Timing::Sensor);
  EXPECT_EQ(defaults.model, "");
  EXPECT_FALSE(defaults.motion);
  // Without a model name the cell is back in its erased state.
  EXPECT_EQ(simtest::Camera(0).SromByte(0x1900), 0xFF);
}

}  // namespace
