/*
 * Calls the gain, exposure, mirror, clock and trigger setters of one device object and compares
 * the result with the simulated camera's registers and its command log. The fixture clears the log
 * once the device is built, so the traffic seen is that of the test alone. The log keeps growing
 * after that, which is why tests clear it again before each new comparison. Injected failures then
 * pin what a call returns, and what it leaves in the caller's variable or the device's own state,
 * when the camera does not answer.
 */
#include <gtest/gtest.h>

#include "device_test_support.h"

namespace {

using devtest::Join;

class AnalogControlsTest : public devtest::DeviceTest {};

TEST_F(AnalogControlsTest, GainsKeepSevenBitsBesideTheControlBits) {
  // Gains are masked to seven bits, not clamped: 200 is 0xC8, which keeps 0x48 and goes out as
  // 0x1148 with the control bits 0x1100. In the same way -1 becomes 0x7F, the largest gain.
  EXPECT_EQ(device->SetGlobalGain(200), 1);
  EXPECT_EQ(device->SetColorGain(sensor::kRegGainRed, 64), 1);
  EXPECT_EQ(device->SetColorGain(sensor::kRegGainGreen1, 127), 1);
  EXPECT_EQ(device->SetColorGain(sensor::kRegGainBlue, 0), 1);
  EXPECT_EQ(device->SetColorGain(sensor::kRegGainGreen2, -1), 1);
  EXPECT_EQ(Join(Sent()), Join({"W 305E=1148", "W 305A=1140", "W 3056=117F", "W 3058=1100", "W 305C=117F"}));
  EXPECT_EQ(device->GetGlobalGain(), 0x48);
  // The read masks too: 0xFFD5 & 0x7F = 0x55, so the upper bits never reach the caller.
  camera().SetSensorRegister(sensor::kRegGainBlue, 0xFFD5);
  uint8_t gain = 0;
  EXPECT_EQ(device->GetColorGain(sensor::kRegGainBlue, &gain), 1);
  EXPECT_EQ(gain, 0x55);
  camera().FailNextResponses(2);
  // The global gain has no separate status, so a failed read looks the same as a gain of 0.
  EXPECT_EQ(device->GetGlobalGain(), 0);
}

TEST_F(AnalogControlsTest, ColourGainsRefuseOtherRegistersWithoutTraffic) {
  uint8_t gain = 9;
  // 0x305E is the global gain register, which the colour functions must refuse although it takes
  // the same kind of value. 0x3057 and 0x305B are odd addresses between valid ones, so a plain
  // range check would not pass this test.
  for (uint16_t reg : {0x305E, 0x3054, 0x3057, 0x305B, 0x3060, 0x0000}) {
    EXPECT_EQ(device->SetColorGain(reg, 10), 0) << reg;
    EXPECT_EQ(device->GetColorGain(reg, &gain), 0) << reg;
    EXPECT_EQ(CZintor7200KVNXRSdk::GetDefaultColorGain(reg, &gain), 0) << reg;
    EXPECT_EQ(CZintor7200KVNXRSdk::GetMaxColorGain(reg, &gain), 0) << reg;
    EXPECT_EQ(CZintor7200KVNXRSdk::GetMinColorGain(reg, &gain), 0) << reg;
  }
  // Still the starting value, so none of the refused reads wrote to its output.
  EXPECT_EQ(gain, 9);
  EXPECT_TRUE(Log().empty());
}

TEST_F(AnalogControlsTest, Limits) {
  EXPECT_EQ(CZintor7200KVNXRSdk::GetDefaultGlobalGain(), 64);
  EXPECT_EQ(CZintor7200KVNXRSdk::GetMaxGlobalGain(), 127);
  EXPECT_EQ(CZintor7200KVNXRSdk::GetMinGlobalGain(), 0);
  EXPECT_EQ(CZintor7200KVNXRSdk::GetDefaultExposureLines(), 2600);
  EXPECT_EQ(CZintor7200KVNXRSdk::GetMaxExposureLines(), 16383);
  for (uint16_t reg : {sensor::kRegGainGreen1, sensor::kRegGainBlue, sensor::kRegGainRed, sensor::kRegGainGreen2}) {
    // Each variable starts at a value other than the expected one, so a function that returned 1
    // without storing anything would be caught.
    uint8_t low = 1, high = 0, normal = 0;
    EXPECT_EQ(CZintor7200KVNXRSdk::GetMinColorGain(reg, &low), 1);
    EXPECT_EQ(CZintor7200KVNXRSdk::GetMaxColorGain(reg, &high), 1);
    EXPECT_EQ(CZintor7200KVNXRSdk::GetDefaultColorGain(reg, &normal), 1);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 127);
    EXPECT_EQ(normal, 64);
  }
}

TEST_F(AnalogControlsTest, ExposureIsClampedToTheSensorRange) {
  // The value is cut to 16 bits first and clamped to 1..16383 afterwards. So 70000 becomes 4464
  // (70000 - 65536), 65536 becomes 0 and then 1, and -1 becomes 65535 and then 16383.
  const int32_t cases[][2] = {{0, 1},         {1, 1},        {2600, 2600}, {16383, 16383},
                              {20000, 16383}, {70000, 4464}, {65536, 1},   {-1, 16383}};
  for (const auto& c : cases) {
    camera().ClearLog();
    EXPECT_EQ(device->SetExposureLines(c[0]), 1);
    const auto writes = simcam::SensorWrites(Log());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, sensor::kRegExposureLines);
    EXPECT_EQ(writes[0].value, c[1]) << c[0];
  }
  camera().SetSensorRegister(sensor::kRegExposureLines, 0xC000);
  uint16_t lines = 0;
  EXPECT_EQ(device->GetExposureLines(&lines), 1);
  // Reading does not clamp: 0xC000 is 49152, far above the limit for writes, and comes back
  // unchanged.
  EXPECT_EQ(lines, 0xC000);
}

TEST_F(AnalogControlsTest, MirrorsReadModifyWriteTheReadMode) {
  camera().SetSensorRegister(sensor::kRegReadMode, 0x02C3);
  // The horizontal mirror is bit 0x4000 and the vertical one 0x8000; the other bits of 0x02C3 must
  // survive each write. These setters return 0 even though the write goes out, so 0 does not mean
  // failure here.
  EXPECT_EQ(device->SetMirrorH(1), 0);
  EXPECT_EQ(device->SetMirrorV(1), 0);
  EXPECT_EQ(device->SetMirrorH(2), 0);  // only 1 turns it on
  EXPECT_EQ(Join(Sent()), Join({"R 3040", "W 3040=42C3", "R 3040", "W 3040=C2C3", "R 3040", "W 3040=82C3"}));
  // The member keeps the raw argument 2 although the bit was cleared; ReadMirrorH below replaces
  // it with the state read from the sensor.
  EXPECT_EQ(device->sensorMirrorH.load(), 2);
  EXPECT_EQ(device->sensorMirrorV.load(), 1);
  // The sensor reports the mirrors in its status register.
  EXPECT_EQ(device->ReadMirrorH(), 0);
  EXPECT_EQ(device->ReadMirrorV(), 1);
  EXPECT_EQ(device->sensorMirrorH.load(), 0);
  camera().SetSensorRegister(sensor::kRegReadMode, 0x4041);
  EXPECT_EQ(device->ReadMirrorH(), 1);
  EXPECT_EQ(device->ReadMirrorV(), 0);
  // A failed read counts as off, and a mirror write after a failed read starts from zero.
  camera().FailNextResponses(2);
  EXPECT_EQ(device->ReadMirrorH(), 0);
  camera().ClearLog();
  camera().FailNextResponses(2);
  device->SetMirrorV(1);
  EXPECT_EQ(Join(Sent()), Join({"R 3040", "W 3040=8000"}));
}

TEST_F(AnalogControlsTest, ClockModesSelectTheDivider) {
  const struct {
    int32_t mode;
    uint16_t divider;
  } set[] = {{0, 2}, {1, 4}, {2, 1}, {3, 2}, {-1, 2}};
  // Modes outside 0 to 2 use the divider of mode 0. Both divider registers get the same value, in
  // this order.
  for (const auto& c : set) {
    camera().ClearLog();
    EXPECT_EQ(device->SetClock(c.mode), 1);
    EXPECT_EQ(simcam::SensorWrites(Log()),
              (std::vector<simcam::RegisterWrite>{{0x0302, c.divider}, {0x030A, c.divider}}))
        << c.mode;
  }
  // The way back from divider to mode: 1 gives mode 2, 4 gives mode 1, and everything else tried
  // here, 0 included, gives mode 0.
  const uint16_t read[][2] = {{1, 2}, {4, 1}, {2, 0}, {3, 0}, {0, 0}};
  for (const auto& c : read) {
    camera().SetSensorRegister(sensor::kRegPixelClockDivider, c[0]);
    uint8_t mode = 9;
    EXPECT_EQ(device->GetClock(&mode), 1);
    EXPECT_EQ(mode, c[1]) << c[0];
  }
  uint8_t mode = 9;
  camera().FailNextResponses(2);
  EXPECT_EQ(device->GetClock(&mode), 0);
  EXPECT_EQ(mode, 9);
  // The result is the second write's.
  camera().FailNextCommands(1);
  EXPECT_EQ(device->SetClock(1), 1);
}

TEST_F(AnalogControlsTest, TriggerModeProgramsFpgaAndSensor) {
  EXPECT_EQ(device->SetTriggerMode(1), 1);
  EXPECT_EQ(device->triggerMode.load(), 1);
  EXPECT_EQ(camera().FpgaRegister(driver::kFpgaTrigger), 0x25);
  EXPECT_EQ(Join(Sent()), Join({"F 0B=25", "W 3046=0000", "W 3048=0020", "W 3162=009F", "W 3160=0000"}));
  EXPECT_EQ(device->SetTriggerMode(0), 1);
  EXPECT_EQ(camera().FpgaRegister(driver::kFpgaTrigger), 0);

  // The FPGA write decides at once; the last sensor write decides at the end.
  camera().ClearLog();
  camera().FailNextCommands(1, driver::CMD_WRITE_FPGA);
  // With the FPGA write refused, no sensor register is touched and triggerMode keeps its old
  // value.
  EXPECT_EQ(device->SetTriggerMode(1), 0);
  EXPECT_EQ(Join(Sent()), "");
  EXPECT_EQ(device->triggerMode.load(), 0);
  // Three of the four sensor writes fail and the call still returns 1, because the fourth one
  // succeeds.
  camera().FailNextCommands(3, driver::CMD_WRITE_REGISTER);
  EXPECT_EQ(device->SetTriggerMode(1), 1);
  camera().ClearLog();
  camera().SetPresent(false);
  EXPECT_EQ(device->SetTriggerMode(0), 0);
  // With the camera gone the switch-off fails, and the member stays at the 1 left by the last
  // successful call.
  EXPECT_EQ(device->triggerMode.load(), 1);
}

}  // namespace
