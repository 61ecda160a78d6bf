/*
 * Checks how CZTRSdkLib finds cameras on its slots and names the selected one, with simulated
 * cameras at slots 0, 3 and 22. ProbeSlots fills the presence table, and SelectSlot changes the
 * current slot together with its device path. The last test removes the cameras and expects
 * register, SROM and capture calls to fail without sending anything.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/ztr_sdk_lib.h"
#include "simcam/sim_test_support.h"

namespace {

class SlotProbeTest : public simtest::SimulatedCameraTest {
 protected:
  std::vector<int32_t> Slots() const override { return {0, 3, 22}; }
  void SetUp() override {
    SimulatedCameraTest::SetUp();
    std::strcpy(device.devicePrefix, driver::kModelPrefix);
  }
  CZTRSdkLib device;
};

TEST_F(SlotProbeTest, ProbeFindsTheAttachedCamerasAndResetsTheCurrentSlot) {
  ASSERT_EQ(device.SelectSlot(22), kDeviceOk);
  device.ProbeSlots();
  for (int32_t slot = 0; slot < CZTRSdkLib::SlotCount(); ++slot) {
    const bool expected = slot == 0 || slot == 3 || slot == 22;
    EXPECT_EQ(device.IsSlotPresent(slot), expected) << slot;
    EXPECT_EQ(device.slotPresent[slot], expected ? 1 : 0) << slot;
  }
  // Slot 22 was current before the probe. Code that wants a slot other than 0 has to select it
  // again after probing.
  EXPECT_EQ(device.CurrentSlot(), 0);
  EXPECT_STREQ(device.devicePath, "\\\\.\\ZntrKV7200NXR-N");
  // Every probe handle is closed again.
  EXPECT_EQ(camera(3).OpenHandles(), 0);
  EXPECT_EQ(camera(3).Counters().closes, 1u);
}

TEST_F(SlotProbeTest, SelectSlotRejectsSlotsOutsideTheTable) {
  ASSERT_EQ(device.SelectSlot(23), kDeviceOk);
  EXPECT_STREQ(device.devicePath, "\\\\.\\ZntrKV7200NXR-M");
  // A refused number must leave slot and path as a pair, both still those of slot 23.
  for (int32_t slot : {32, -1, 1000}) {
    EXPECT_EQ(device.SelectSlot(slot), kDeviceSlotOutOfRange) << slot;
    EXPECT_EQ(device.CurrentSlot(), 23);
    EXPECT_STREQ(device.devicePath, "\\\\.\\ZntrKV7200NXR-M");
  }
  device.ProbeSlots();
  // Numbers outside the table are answered with false, so callers need no range check of their
  // own.
  EXPECT_FALSE(device.IsSlotPresent(32));
  EXPECT_FALSE(device.IsSlotPresent(-1));
}

TEST_F(SlotProbeTest, WithoutACameraEveryOperationFailsWithoutSending) {
  simcam::Simulator::Instance().Configure(simtest::FastConfig({}));
  device.ProbeSlots();
  for (int32_t slot = 0; slot < CZTRSdkLib::SlotCount(); ++slot) EXPECT_FALSE(device.IsSlotPresent(slot));
  device.SelectSlot(0);
  camera().ClearLog();
  // Markers that show whether a failing read touched its output.
  uint16_t value = 0x1234;
  uint8_t byte = 0x56;
  EXPECT_EQ(device.WriteSensorRegister(0x3012, 1), 0);
  EXPECT_EQ(device.ReadSensorRegister(0x3012, &value), 0);
  EXPECT_EQ(device.WriteFpgaRegister(7, 1), 0);
  EXPECT_EQ(device.ReadFpgaRegister(7, &byte), 0);
  EXPECT_EQ(device.ReadSrom(0x1900, &byte), 0);
  EXPECT_EQ(device.WriteSromId(1, 2), 0);
  EXPECT_EQ(device.CaptureFrame(), kDeviceOpenFailed);
  EXPECT_EQ(device.frameHandle, 0u);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(byte, 0x56);
  const auto log = Log();
  EXPECT_EQ(simcam::CountKind(log, simcam::LogKind::Control), 0u) << simcam::Describe(log);
  EXPECT_EQ(camera().Counters().opens, 0u);
}

}  // namespace
