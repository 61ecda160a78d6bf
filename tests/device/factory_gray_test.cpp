/*
 * Loads the factory gray record from the simulated camera's SROM and checks both the record and
 * the number of SROM read commands, which shows how far the search went. The model name stored in
 * the camera decides whether the record is filled. Each test sets the name before loading, and
 * those that count reads also clear the log first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/ztr_sdk_lib.h"
#include "simcam/sim_test_support.h"

namespace {

class FactoryGrayTest : public simtest::SimulatedCameraTest {
 protected:
  void SetUp() override {
    SimulatedCameraTest::SetUp();
    std::strcpy(device.devicePrefix, driver::kModelPrefix);
    device.SelectSlot(0);
  }
  // Counts over the whole log, so the result covers the time since the last ClearLog.
  static size_t SromReads() {
    size_t reads = 0;
    for (const auto& e : simcam::SentCommands(camera().Log())) reads += e.command() == driver::CMD_READ_SROM ? 1 : 0;
    return reads;
  }
  CZTRSdkLib device;
};

TEST_F(FactoryGrayTest, MonochromeModelsFillTheRecordFromTheSrom) {
  for (const char* model : {"7200KV-BW", "3600KV-BW"}) {
    camera().SetModel(model);
    camera().ClearLog();
    FactoryGraySettings record;
    EXPECT_EQ(device.LoadFactoryGraySettings(&record), 1) << model;
    // Ten reads more than the 16 spent on a longer name that does not match.
    EXPECT_EQ(SromReads(), 26u);
    // The simulated SROM holds mode 1, gains 101..104, offsets 5..8 and a spare 0xEE at 0x1911.
    const uint8_t expected[] = {1, 101, 102, 103, 104, 5, 6, 7, 8};
    const uint8_t actual[] = {record.mode,    record.gainR,    record.gainG1,   record.gainG2, record.gainB,
                              record.offsetR, record.offsetG1, record.offsetG2, record.offsetB};
    EXPECT_EQ(std::memcmp(actual, expected, sizeof expected), 0) << model;
  }
}

TEST_F(FactoryGrayTest, OtherModelsLeaveTheRecordUntouched) {
  const struct {
    const char* name;
    const char* model;
    size_t reads;
  } cases[] = {
      {"erased cells", "", 1},
      {"colour camera", "7200KV-NXR", 16},
      {"longer name", "7200KV-BWX", 16},
  };
  for (const auto& c : cases) {
    camera().SetModel(c.model);
    camera().ClearLog();
    FactoryGraySettings record;
    // A marker: a refused load must not even reset the record to defaults.
    record.gainR = 77;
    EXPECT_EQ(device.LoadFactoryGraySettings(&record), 0) << c.name;
    EXPECT_EQ(record.gainR, 77) << c.name;
    EXPECT_EQ(SromReads(), c.reads) << c.name;
  }
}

TEST_F(FactoryGrayTest, AFailedFirstReadEndsTheSearch) {
  camera().SetModel("7200KV-BW");
  // The model name would match here, so the 0 comes from the failed responses, and the 9 in mode
  // has to survive.
  camera().FailNextResponses(2);
  FactoryGraySettings record;
  record.mode = 9;
  EXPECT_EQ(device.LoadFactoryGraySettings(&record), 0);
  EXPECT_EQ(record.mode, 9);
}

}  // namespace
