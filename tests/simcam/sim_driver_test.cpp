/*
 * Checks the simulated driver at the level of single device calls: which requests it refuses, how
 * responses and frames are paired with commands, and how handles share a camera or lose it. The
 * tests send packets through RawDevice and look at the camera directly to see the effect or to set
 * a starting state. Responses belong to a handle, while registers, timeout, trigger and presence
 * belong to the camera and are seen through all its handles. Several tests depend on time; they
 * use lower bounds, or skip a check when the machine was too slow for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "protocol/sensor_registers.h"
#include "raw_device.h"
#include "sim_test_support.h"

namespace {

using simtest::RawDevice;

class SimDriverTest : public simtest::SimulatedCameraTest {
 protected:
  void SetUp() override {
    SimulatedCameraTest::SetUp();
    // Streaming, as the initialisation leaves the sensor.
    camera().SetSensorRegister(sensor::kRegReset, 0x10DC);
  }
};

TEST_F(SimDriverTest, RequestsOutsideTheProtocolFail) {
  RawDevice device;
  ASSERT_TRUE(device.IsOpen());
  // This packet with the command pipe makes a valid request. The calls below spoil one part at a
  // time, and the unspoiled one at the end shows that the rest was not at fault.
  uint8_t packet[64] = {driver::CMD_PREPARE_TRANSFER};
  uint32_t pipe = driver::kPipeCommand;
  const uint32_t badPipe = 3;
  uint8_t fivePipeBytes[5] = {};
  EXPECT_FALSE(device.Control(0x00222000, &pipe, 4, packet, 64)) << "unknown code";
  EXPECT_FALSE(device.Control(driver::IOCTL_PIPE_IN_DIRECT, &pipe, 3, packet, 64)) << "short pipe number";
  EXPECT_FALSE(device.Control(driver::IOCTL_PIPE_IN_DIRECT, fivePipeBytes, 5, packet, 64)) << "long pipe number";
  EXPECT_FALSE(device.Control(driver::IOCTL_PIPE_IN_DIRECT, nullptr, 4, packet, 64)) << "no pipe number";
  EXPECT_FALSE(device.Control(driver::IOCTL_PIPE_IN_DIRECT, &badPipe, 4, packet, 64)) << "pipe 3";
  EXPECT_FALSE(device.Control(driver::IOCTL_PIPE_IN_DIRECT, &pipe, 4, packet, 63)) << "short packet";
  EXPECT_FALSE(device.Control(driver::IOCTL_PIPE_IN_DIRECT, &pipe, 4, nullptr, 64)) << "no packet";
  EXPECT_TRUE(device.Control(driver::IOCTL_PIPE_IN_DIRECT, &pipe, 4, packet, 64));
  EXPECT_FALSE(device.Receive()) << "response with nothing pending";
  EXPECT_FALSE(device.ReadFrame(1024, nullptr, false)) << "frame without a request";

  // Byte 0 must be 1, the timeout of 100 ms starts at byte 4, the block has exactly 44 bytes and
  // no output buffer is allowed.
  uint8_t block[44] = {1, 0, 0, 0, 100, 0, 0, 0};
  EXPECT_FALSE(device.Control(driver::IOCTL_SET_TIMEOUT, block, 43, nullptr, 0));
  EXPECT_FALSE(device.Control(driver::IOCTL_SET_TIMEOUT, block, 44, packet, 4));
  block[0] = 2;
  EXPECT_FALSE(device.Control(driver::IOCTL_SET_TIMEOUT, block, 44, nullptr, 0));
  // The three refused calls must not have changed the timeout.
  EXPECT_EQ(camera().DriverTimeoutMs(), simcam::kPowerOnTimeoutMs);
  block[0] = 1;
  EXPECT_TRUE(device.Control(driver::IOCTL_SET_TIMEOUT, block, 44, nullptr, 0));
  EXPECT_EQ(camera().DriverTimeoutMs(), 100);
}

TEST_F(SimDriverTest, ResponsesAnswerTwoReadsOfTheLastCommand) {
  RawDevice device;
  camera().SetFpgaRegister(driver::kFpgaIoPort, 0x5A);
  ASSERT_TRUE(device.Send(driver::CMD_READ_FPGA, {driver::kFpgaIoPort}));
  EXPECT_TRUE(device.Receive());
  EXPECT_TRUE(device.Receive());
  // The value is looked at after the second read, the one that RawDevice::ReadRegister relies on
  // too.
  EXPECT_EQ(device.response[0], 0x5A);
  EXPECT_FALSE(device.Receive());
  // A command without a response discards the pending one.
  ASSERT_TRUE(device.Send(driver::CMD_READ_FPGA, {driver::kFpgaIoPort}));
  ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaIoPort, 1}));
  EXPECT_FALSE(device.Receive());
  // Each handle has its own response.
  RawDevice other;
  // The command is sent on one handle and read on the other, so a response kept per camera would
  // show up here.
  ASSERT_TRUE(device.Send(driver::CMD_READ_FPGA, {driver::kFpgaIoPort}));
  EXPECT_FALSE(other.Receive());
  EXPECT_TRUE(device.Receive());
}

TEST_F(SimDriverTest, SharingFollowsTheShareModes) {
  RawDevice first;
  RawDevice second;
  EXPECT_TRUE(second.IsOpen());
  // A share mode of 0 conflicts with the two handles already open, although those two allow each
  // other.
  RawDevice exclusive(0, 0);
  EXPECT_FALSE(exclusive.IsOpen());
  // The refused open does not count as a handle.
  EXPECT_EQ(camera().OpenHandles(), 2);
}

// The same conflict in the other order: the later open would share, but the first handle does not
// permit it.
TEST_F(SimDriverTest, ExclusiveHandleKeepsOthersOut) {
  RawDevice exclusive(0, 0);
  ASSERT_TRUE(exclusive.IsOpen());
  RawDevice other;
  EXPECT_FALSE(other.IsOpen());
}

TEST_F(SimDriverTest, UnpluggingInvalidatesOpenHandles) {
  RawDevice before;
  camera().SetPresent(false);
  RawDevice during;
  EXPECT_FALSE(during.IsOpen());
  EXPECT_FALSE(before.Send(driver::CMD_PREPARE_TRANSFER));
  camera().SetPresent(true);
  // Plugging in again does not revive an old handle; the device has to be opened anew.
  EXPECT_FALSE(before.Send(driver::CMD_PREPARE_TRANSFER));
  RawDevice after;
  EXPECT_TRUE(after.Send(driver::CMD_PREPARE_TRANSFER));
}

TEST_F(SimDriverTest, UnpluggingWakesAWaitingFrameRead) {
  // In trigger mode a frame read waits for a trigger, and this test never fires one, so the
  // unplugging has to end the wait.
  camera().SetFpgaRegister(driver::kFpgaTrigger, driver::kFpgaTriggerOn);
  RawDevice device;
  ASSERT_TRUE(device.SetTransferPixels(1024));
  std::thread unplug([] {
    // Unplugs only once the read is seen waiting. Earlier, the read would fail at once and the
    // wake-up would not be tested.
    if (simtest::WaitUntil([] { return camera().ReadsWaitingForTrigger() == 1; })) camera().SetPresent(false);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.ReadFrame(1024));
  // Joined before the time check, so the thread is finished whatever the result.
  unplug.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST_F(SimDriverTest, FrameReadsDeliverExactlyTheTransferLength) {
  RawDevice device;
  ASSERT_TRUE(device.SetTransferPixels(2048));
  uint32_t returned = 0;
  EXPECT_TRUE(device.ReadFrame(2048, &returned));
  EXPECT_EQ(returned, 2048u);
  EXPECT_TRUE(device.ReadFrame(4096, &returned));
  // The transfer size decides the amount, so the buffer may be larger but not smaller: 2047 bytes
  // for 2048 fail.
  EXPECT_EQ(returned, 2048u) << "a larger buffer gets a short count";
  EXPECT_FALSE(device.ReadFrame(2047)) << "a smaller buffer overflows";
  ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaPixelWidth, driver::kFpgaPixelWidth16}));
  EXPECT_TRUE(device.ReadFrame(4096, &returned));
  // Sixteen-bit pixels double the bytes: 2048 pixels now fill 4096.
  EXPECT_EQ(returned, 4096u);
  // The FPGA frame-size registers hold the same number as the command.
  EXPECT_EQ(camera().FpgaRegister(1), 0x08);
  // Normal transfers stop short of the large size.
  ASSERT_TRUE(device.SetTransferPixels(driver::kLargeTransferBytes / 2));
  // Requested by hand because ReadFrame would choose the large code by itself. At two bytes per
  // pixel, half of kLargeTransferBytes in pixels makes exactly the size that the normal code
  // refuses.
  ASSERT_TRUE(device.Send(driver::CMD_REQUEST_FRAME));
  std::vector<uint8_t> frame(driver::kLargeTransferBytes);
  EXPECT_FALSE(device.Transfer(driver::IOCTL_PIPE_IN_DIRECT, driver::kPipeFrame, frame.data(), frame.size()));
  EXPECT_TRUE(device.ReadFrame(driver::kLargeTransferBytes, &returned));
  EXPECT_EQ(returned, driver::kLargeTransferBytes);
}

TEST_F(SimDriverTest, SensorWithoutStreamingSendsNoFrame) {
  // This is the sensor's power-on value, in which it does not stream.
  camera().SetSensorRegister(sensor::kRegReset, 0x0018);
  RawDevice device;
  // A timeout of 50 ms keeps the test short; the read must use it up in full before failing.
  uint8_t block[44] = {1, 0, 0, 0, 50};
  ASSERT_TRUE(device.Control(driver::IOCTL_SET_TIMEOUT, block, 44, nullptr, 0));
  ASSERT_TRUE(device.SetTransferPixels(1024));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.ReadFrame(1024));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(SimDriverTest, SensorRegistersBehaveLikeTheSensor) {
  RawDevice device;
  uint16_t value = 0;
  // The top two bits of 0xC041 are the mirror switches, and the status register shows them as 3.
  ASSERT_TRUE(device.WriteRegister(sensor::kRegReadMode, 0xC041));
  ASSERT_TRUE(device.ReadRegister(sensor::kRegModeStatus, &value));
  EXPECT_EQ(value, 3) << "status reports both mirrors";
  ASSERT_TRUE(device.WriteRegister(sensor::kRegModeStatus, 0));
  ASSERT_TRUE(device.ReadRegister(sensor::kRegModeStatus, &value));
  EXPECT_EQ(value, 3) << "status takes no writes";
  // 0x10DE is the streaming value 0x10DC with bit 1 added. That bit starts an action and is not
  // stored.
  ASSERT_TRUE(device.WriteRegister(sensor::kRegReset, 0x10DE));
  ASSERT_TRUE(device.ReadRegister(sensor::kRegReset, &value));
  EXPECT_EQ(value, 0x10DC) << "restart bit reads back clear";
  // Moves the exposure away from its power-on value, so that the reset has something visible to
  // undo.
  ASSERT_TRUE(device.WriteRegister(sensor::kRegExposureLines, 99));
  ASSERT_TRUE(device.WriteRegister(sensor::kRegReset, 0x0001));  // soft reset
  // Pairs of register and expected value after the reset. The mirror status is back to 0 because
  // the read mode is back to 0x0041.
  const uint16_t powerOn[][2] = {{sensor::kRegExposureLines, 2600}, {sensor::kRegReadMode, 0x0041},
                                 {sensor::kRegGlobalGain, 0x1140},  {sensor::kRegPixelClockDivider, 2},
                                 {sensor::kRegReset, 0x0018},       {sensor::kRegModeStatus, 0}};
  for (const auto& entry : powerOn) {
    ASSERT_TRUE(device.ReadRegister(entry[0], &value));
    EXPECT_EQ(value, entry[1]) << std::hex << entry[0];
  }
}

TEST_F(SimDriverTest, SromKeepsItsLayoutAndTiming) {
  RawDevice device;
  // The address goes high byte first, after the device, the header and the count.
  auto readSrom = [&](uint16_t address, uint8_t header) {
    device.Send(driver::CMD_READ_SROM, {driver::kSromDevice, header, driver::kSromReadCount,
                                        static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
  };
  const auto sent = std::chrono::steady_clock::now();
  readSrom(0x1910, driver::kSromReadOp);
  // The result is judged below, and only if so little time has passed that the answer cannot have
  // been ready. On a slow machine the read may rightly succeed.
  const bool early = device.Receive();
  // The answer takes a few milliseconds; an early read fails and takes nothing.
  if (std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(simcam::kSromReadLatencyMs - 1)) {
    EXPECT_FALSE(early);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(simcam::kSromReadLatencyMs + 1));
  EXPECT_TRUE(device.Receive());
  EXPECT_TRUE(device.Receive());
  EXPECT_EQ(device.response[0], 1) << "factory gray mode";
  readSrom(0x1910, 0x03);
  // Waits out the normal latency, so the failure comes from the header and not from reading early.
  std::this_thread::sleep_for(std::chrono::milliseconds(simcam::kSromReadLatencyMs + 1));
  EXPECT_FALSE(device.Receive()) << "another header gets no answer";
  EXPECT_EQ(camera().SromByte(0x1900), driver::kSromErased) << "a colour camera's model cells are erased";
  EXPECT_EQ(camera().SromByte(driver::kSromOption), driver::kSromErased);

  auto writeId = [&](uint8_t id, uint8_t value) {
    device.Send(driver::CMD_WRITE_SROM, {driver::kSromDevice, driver::kSromWriteOp, driver::kSromWriteBank, id, value});
  };
  const auto written = std::chrono::steady_clock::now();
  // An id is an offset from 0x1800, so id 7 lands in cell 0x1807. The second write follows at once
  // to meet the busy time of the first.
  writeId(7, 0x42);
  writeId(8, 0x43);
  EXPECT_EQ(camera().SromByte(0x1807), 0x42);
  // Checked only when both writes surely fell within the busy time; after a pause the second one
  // could have been accepted.
  if (std::chrono::steady_clock::now() - written < std::chrono::milliseconds(simcam::kSromWriteBusyMs - 1)) {
    EXPECT_EQ(camera().SromByte(0x1808), driver::kSromErased) << "ignored while the first write is busy";
  }
  camera().SetModel("7200KV-BW");
  EXPECT_EQ(camera().SromByte(0x1908), 'W');
  // The nine characters fill 0x1900 to 0x1908, and a zero follows as terminator.
  EXPECT_EQ(camera().SromByte(0x1909), 0);
}

TEST_F(SimDriverTest, SoftwareTriggerBitFiresATrigger) {
  RawDevice device;
  ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaTrigger, driver::kFpgaTriggerOn}));
  ASSERT_TRUE(device.SetTransferPixels(1024));
  // 0x27 contains bit 1, which fires the trigger and is not kept, so the register reads back 0x25.
  ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaTrigger, 0x27}));
  EXPECT_EQ(camera().FpgaRegister(driver::kFpgaTrigger), 0x25);
  // The trigger came before this read, so it has to be remembered until a frame is wanted.
  EXPECT_TRUE(device.ReadFrame(1024));
  EXPECT_EQ(camera().Counters().triggersFired, 1u);
}

TEST_F(SimDriverTest, HandlesWorkSideBySide) {
  RawDevice stream;
  ASSERT_TRUE(stream.SetTransferPixels(64 * 1024));
  std::atomic<bool> failed{false};
  std::thread reader([&] {
    // Once set, failed stays set, and the short circuit then skips the remaining reads.
    for (int i = 0; i < 200; ++i) failed = failed || !stream.ReadFrame(64 * 1024);
  });
  RawDevice control;
  for (int i = 0; i < 200; ++i) {
    uint16_t value = 0;
    // The gain runs through 0 to 127 and starts over at i = 128, so a stale value from the
    // previous round would not match.
    ASSERT_TRUE(control.WriteRegister(sensor::kRegGlobalGain, static_cast<uint16_t>(0x1100 | (i & 0x7F))));
    ASSERT_TRUE(control.ReadRegister(sensor::kRegGlobalGain, &value));
    ASSERT_EQ(value, 0x1100 | (i & 0x7F));
  }
  // The join comes before the result and the counter are looked at, since until then frames may
  // still be arriving.
  reader.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(camera().Counters().framesDelivered, 200u);
}

}  // namespace
