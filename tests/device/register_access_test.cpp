/*
 * Drives the register and SROM calls of CZTRSdkLib against a simulated camera and checks both what
 * they return and what they send. A test calls the device object, then reads the log, whose
 * entries carry the kind, pipe, packet, success flag and time of the traffic. Expected packets are
 * compared byte for byte, so the layout on the wire is pinned along with the result. The fixture
 * sets the device prefix and selects slot 0 before a test body runs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "device/ztr_sdk_lib.h"
#include "simcam/sim_test_support.h"

namespace {

using simcam::LogEntry;
using simcam::LogKind;

class RegisterAccessTest : public simtest::SimulatedCameraTest {
 protected:
  void SetUp() override {
    SimulatedCameraTest::SetUp();
    std::strcpy(device.devicePrefix, driver::kModelPrefix);
    device.SelectSlot(0);
    // Drops what the setup logged, so that entry 0 is the open made by the first call under test.
    camera().ClearLog();
  }
  // The kinds and pipes of the log, e.g. "open send recv recv close".
  static std::string Shape(const std::vector<LogEntry>& log) {
    std::string shape;
    for (const LogEntry& e : log) {
      if (!shape.empty()) shape += ' ';
      if (e.kind == LogKind::Open) shape += "open";
      if (e.kind == LogKind::Close) shape += "close";
      if (e.kind == LogKind::Control) shape += e.pipe == driver::kPipeCommand ? "send" : "recv";
      // A failed entry keeps its word and gains a mark, so a lost first receive reads "open send
      // recv! recv close".
      if (!e.ok) shape += "!";
    }
    return shape;
  }
  CZTRSdkLib device;
};

TEST_F(RegisterAccessTest, SensorRegisterReadSendsOneCommandAndReceivesTwice) {
  camera().SetSensorRegister(0x3012, 0xBEEF);
  uint16_t value = 0;
  EXPECT_EQ(device.ReadSensorRegister(0x3012, &value), 1);
  EXPECT_EQ(value, 0xBEEF);
  const auto log = Log();
  EXPECT_EQ(Shape(log), "open send recv recv close");
  // The register address travels high byte first: 0x3012 becomes 0x30, 0x12.
  const uint8_t expected[] = {driver::CMD_READ_REGISTER, 0x30, 0x12, 0x88, 0x88, 0x00};
  EXPECT_EQ(std::memcmp(log[1].packet.data(), expected, sizeof expected), 0);
  EXPECT_EQ(log[1].code, driver::IOCTL_PIPE_IN_DIRECT);
  EXPECT_EQ(log[2].code, driver::IOCTL_PIPE_OUT_DIRECT);
  EXPECT_EQ(log[2].length, 64u);
}

TEST_F(RegisterAccessTest, SensorRegisterReadOutcomes) {
  camera().SetSensorRegister(0x3012, 0x0A28);
  const struct {
    const char* name;
    int32_t failedCommands;
    int32_t failedResponses;
    int32_t result;
    uint16_t value;
    const char* shape;
  } cases[] = {
      {"first receive ignored", 0, 1, 1, 0x0A28, "open send recv! recv close"},
      // The packet still holds the command when no response arrived.
      {"second receive decides", 0, 2, 0, driver::CMD_READ_REGISTER << 8 | 0x30, "open send recv! recv! close"},
      {"send failed", 1, 0, 0, 0x5555, "open send! close"},
  };
  for (const auto& c : cases) {
    camera().ClearLog();
    camera().FailNextCommands(c.failedCommands);
    camera().FailNextResponses(c.failedResponses);
    // 0x5555 is a marker that survives when the call leaves its output alone, as after a failed
    // send. With both receives lost the output is written even though the result is 0: the value
    // comes from the first two packet bytes, high byte first, which are still the command code and
    // 0x30.
    uint16_t value = 0x5555;
    EXPECT_EQ(device.ReadSensorRegister(0x3012, &value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(Shape(Log()), c.shape) << c.name;
  }
}

TEST_F(RegisterAccessTest, WritesSendTheirPacketAndNothingElse) {
  EXPECT_EQ(device.WriteSensorRegister(0x305E, 0x1148), 1);
  EXPECT_EQ(device.WriteFpgaRegister(7, 0xA5), 1);
  // Taken before the forced failures below, so it holds just the two successful writes.
  const auto log = Log();
  EXPECT_EQ(Shape(log), "open send close open send close");
  EXPECT_EQ(simcam::SensorWrites(log), (std::vector<simcam::RegisterWrite>{{0x305E, 0x1148}}));
  EXPECT_EQ(simcam::FpgaWrites(log), (std::vector<simcam::FpgaWrite>{{7, 0xA5}}));
  EXPECT_EQ(camera().SensorRegister(0x305E), 0x1148);
  EXPECT_EQ(camera().FpgaRegister(7), 0xA5);
  // A write waits for no response, so once the device is open its result rests on the send.
  camera().FailNextCommands(1);
  EXPECT_EQ(device.WriteSensorRegister(0x305E, 1), 0);
  camera().FailNextCommands(1);
  EXPECT_EQ(device.WriteFpgaRegister(7, 1), 0);
}

TEST_F(RegisterAccessTest, FpgaReadClearsTheValueWhenTheExchangeFails) {
  camera().SetFpgaRegister(7, 0x3C);
  uint8_t value = 0;
  EXPECT_EQ(device.ReadFpgaRegister(7, &value), 1);
  EXPECT_EQ(value, 0x3C);
  EXPECT_EQ(Log()[1].packet[0], driver::CMD_READ_FPGA);
  EXPECT_EQ(Log()[1].packet[1], 7);
  // Round 0 loses the command, round 1 both receives. Either way the output becomes 0, unlike the
  // sensor read, which keeps the old value after a failed send.
  for (int which = 0; which < 2; ++which) {
    value = 0x77;
    if (which == 0) camera().FailNextCommands(1);
    if (which == 1) camera().FailNextResponses(2);
    EXPECT_EQ(device.ReadFpgaRegister(7, &value), 0);
    EXPECT_EQ(value, 0) << which;
  }
  // With the camera gone the output keeps 0x77, so a caller has to look at the result and not at
  // the value.
  camera().SetPresent(false);
  value = 0x77;
  EXPECT_EQ(device.ReadFpgaRegister(7, &value), 0);
  EXPECT_EQ(value, 0x77);
}

TEST_F(RegisterAccessTest, SromReadsStartAtTheIdArea) {
  uint8_t value = 0x42;
  // 0x17FF lies one below the first readable address, 0x1800. It is refused before the device is
  // opened, which is why the log stays empty.
  EXPECT_EQ(device.ReadSrom(0x17FF, &value), 0);
  EXPECT_EQ(value, 0x42);
  EXPECT_TRUE(Log().empty());
  camera().SetSromByte(0x1800, 0x11);
  EXPECT_EQ(device.ReadSrom(0x1800, &value), 1);
  EXPECT_EQ(value, 0x11);
  camera().SetSromByte(0x1805, 0x99);
  camera().ClearLog();
  // The index is cut to its low byte and added to 0x1800: 0x105 becomes 0x05 and the packet ends
  // in 0x18, 0x05.
  EXPECT_EQ(device.ReadSromId(0x105, &value), 1);
  EXPECT_EQ(value, 0x99);
  const uint8_t expected[] = {driver::CMD_READ_SROM, 0x51, 0x02, 0x01, 0x18, 0x05};
  EXPECT_EQ(std::memcmp(Log()[1].packet.data(), expected, sizeof expected), 0);
}

TEST_F(RegisterAccessTest, SromReadPausesBeforeAndAfterItsReceives) {
  uint8_t value = 0;
  ASSERT_EQ(device.ReadSrom(0x1900, &value), 1);
  const auto log = Log();
  ASSERT_EQ(Shape(log), "open send recv recv close");
  // Times are in microseconds. At least 6 ms must pass between the send and the first receive, and
  // again between the second receive and the close.
  EXPECT_GE(log[2].timeUs - log[1].timeUs, 6000);
  EXPECT_GE(log[4].timeUs - log[3].timeUs, 6000);
}

TEST_F(RegisterAccessTest, SromIdWriteStoresTheByteAndPausesBeforeClosing) {
  // Here too the index keeps its low byte: 0x1F3 ends up at 0x18F3, and the read below finds it
  // under 0xF3.
  EXPECT_EQ(device.WriteSromId(0x1F3, 0x5A), 1);
  const auto log = Log();
  ASSERT_EQ(Shape(log), "open send close");
  const uint8_t expected[] = {driver::CMD_WRITE_SROM, 0x51, 0x03, 0x18, 0xF3, 0x5A, 0x00};
  EXPECT_EQ(std::memcmp(log[1].packet.data(), expected, sizeof expected), 0);
  EXPECT_GE(log[2].timeUs - log[1].timeUs, 10000);
  EXPECT_EQ(camera().SromByte(0x18F3), 0x5A);
  // The pause covers the SROM's write time: a read right after succeeds.
  uint8_t value = 0;
  EXPECT_EQ(device.ReadSromId(0xF3, &value), 1);
  EXPECT_EQ(value, 0x5A);
}

TEST_F(RegisterAccessTest, SetDriverTimeoutSendsTheTimeoutBlock) {
  device.SetDriverTimeout(6000);
  EXPECT_EQ(device.timeoutMs, 6000);
  const auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].code, driver::IOCTL_SET_TIMEOUT);
  EXPECT_EQ(log[1].length, 0u);
  // 6000 is 0x1770, stored low byte first in the second half of the block: 0x70, 0x17, 0, 0.
  const uint8_t expected[8] = {1, 0, 0, 0, 0x70, 0x17, 0, 0};
  EXPECT_EQ(std::memcmp(log[1].packet.data(), expected, sizeof expected), 0);
  EXPECT_EQ(camera().DriverTimeoutMs(), 6000);
}

}  // namespace
