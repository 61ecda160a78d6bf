/*
 * Checks device naming, opening and closing, and pipe transfers against a simulated camera,
 * judging each call by its return value and by the driver log that the simulator keeps. The camera
 * tests open slot 0 through the fixture and usually clear the log next, so that the entries they
 * compare come from the calls under test alone. Refused calls must leave no log entry, while
 * accepted ones are matched by control code, pipe, length and packet bytes. Tests that obtained a
 * handle close it again at their end.
 */
#include "device/driver_channel.h"

#include <gtest/gtest.h>

#include "protocol/sensor_registers.h"
#include "simcam/sim_test_support.h"

namespace {

using namespace driver;
using simcam::LogKind;

class DriverChannelTest : public simtest::SimulatedCameraTest {
 protected:
  // A fatal assertion cannot be used in a function that returns a value, so a failed open is
  // recorded here and the caller still gets whatever handle OpenDevice left.
  platform::DeviceHandle OpenSlot0() {
    platform::DeviceHandle handle = 0;
    EXPECT_EQ(OpenDevice(&handle, DeviceName(kModelPrefix, 0).c_str()), 1);
    return handle;
  }
};

TEST(DeviceNameTest, SuffixesFollowTheDriverTable) {
  // Slots 0 to 9 use digits and slot 10 starts at A, so counting on would give M for 22 and N for
  // 23. The expected names have these two the other way round, so the suffix cannot be computed
  // from the slot by plain arithmetic.
  const struct {
    int32_t slot;
    const char* name;
  } cases[] = {{0, "\\\\.\\ZntrKV7200NXR-0"},  {9, "\\\\.\\ZntrKV7200NXR-9"},  {10, "\\\\.\\ZntrKV7200NXR-A"},
               {21, "\\\\.\\ZntrKV7200NXR-L"}, {22, "\\\\.\\ZntrKV7200NXR-N"}, {23, "\\\\.\\ZntrKV7200NXR-M"},
               {31, "\\\\.\\ZntrKV7200NXR-V"}};
  for (const auto& c : cases) EXPECT_EQ(DeviceName(kModelPrefix, c.slot), c.name) << c.slot;
  // Slots outside 0 to 31 give an empty name instead of being clamped or wrapped.
  EXPECT_EQ(DeviceName(kModelPrefix, 32), "");
  EXPECT_EQ(DeviceName(kModelPrefix, -1), "");
}

TEST_F(DriverChannelTest, OpenUsesWriteAccessAndWriteSharingOnly) {
  platform::DeviceHandle handle = OpenSlot0();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(CloseDevice(&handle), 1);
  // Closing zeroes the caller's handle. The second close therefore sees 0, returns 0 and adds
  // nothing to the log, which is why two entries are expected in total.
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(CloseDevice(&handle), 0);
  const auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, LogKind::Open);
  // For an open, the log entry carries the access mode in code and the share mode in pipe.
  EXPECT_EQ(log[0].code, platform::kDeviceAccessWrite);
  EXPECT_EQ(log[0].pipe, platform::kDeviceShareWrite);
  EXPECT_EQ(log[1].kind, LogKind::Close);
}

TEST_F(DriverChannelTest, OpenFailsForOtherNamesAndMissingCameras) {
  // Each name breaks a different part of the match: another slot, a suffix past V, another prefix,
  // a suffix of two characters, and a missing device path in front.
  const char* names[] = {"\\\\.\\ZntrKV7200NXR-1", "\\\\.\\ZntrKV7200NXR-W", "\\\\.\\OtherCamera-0",
                         "\\\\.\\ZntrKV7200NXR-00", "ZntrKV7200NXR-0"};
  for (const char* name : names) {
    // The 77 stands in for a stale handle: a failed open has to overwrite it with 0, not leave it
    // for later calls to use.
    platform::DeviceHandle handle = 77;
    EXPECT_EQ(OpenDevice(&handle, name), 0) << name;
    EXPECT_EQ(handle, 0u) << name;
  }
  camera(0).SetPresent(false);
  platform::DeviceHandle handle = 77;
  EXPECT_EQ(OpenDevice(&handle, DeviceName(kModelPrefix, 0).c_str()), 0);
  EXPECT_EQ(handle, 0u);
}

TEST_F(DriverChannelTest, NullBufferAndNullHandleFailBeforeTheDriverIsCalled) {
  platform::DeviceHandle handle = OpenSlot0();
  camera().ClearLog();
  int32_t done = -5;
  uint8_t buffer[64] = {};
  // Compared again after the refused calls, so a refusal that raised the timer period without
  // restoring it would show up.
  const int32_t periods = platform::ActiveTimerPeriods();
  EXPECT_EQ(PipeTransfer(handle, kPipeCommand, 64, nullptr, &done, kDirectionSend), kTransferNullBuffer);
  EXPECT_EQ(PipeTransfer(0, kPipeCommand, 64, buffer, &done, kDirectionSend), kTransferNullHandle);
  // Null buffer wins when both are missing.
  EXPECT_EQ(PipeTransfer(0, kPipeCommand, 64, nullptr, &done, kDirectionSend), kTransferNullBuffer);
  EXPECT_EQ(PipeTransferLarge(handle, kPipeFrame, 64, nullptr, &done, kDirectionSend), kTransferNullBuffer);
  EXPECT_EQ(PipeTransferLarge(0, kPipeFrame, 64, buffer, &done, kDirectionSend), kTransferNullHandle);
  EXPECT_EQ(SendPacket(0, kPipeCommand, 64, buffer), kPacketNullHandle);
  EXPECT_EQ(ReceivePacket(0, kPipeResponse, 64, buffer), kPacketNullHandle);
  EXPECT_EQ(platform::ActiveTimerPeriods(), periods);
  EXPECT_TRUE(Log().empty()) << simcam::Describe(Log());
  CloseDevice(&handle);
}

TEST_F(DriverChannelTest, DirectionSelectsTheControlCode) {
  platform::DeviceHandle handle = OpenSlot0();
  camera().ClearLog();
  CommandPacket packet = CommandPacket::Make(CMD_READ_FPGA, {kFpgaPixelWidth});
  int32_t done = 0;
  EXPECT_EQ(PipeTransfer(handle, kPipeCommand, 64, packet.data(), &done, kDirectionSend), kTransferOk);
  EXPECT_EQ(done, 64);
  EXPECT_EQ(PipeTransfer(handle, kPipeResponse, 64, packet.data(), &done, kDirectionReceive), kTransferOk);
  // The receive overwrote the command in the same buffer, so byte 0 is now the camera's answer to
  // the pixel width query sent just before.
  EXPECT_EQ(packet.bytes[0], kFpgaPixelWidth8);
  packet = CommandPacket::Make(CMD_PREPARE_TRANSFER);
  EXPECT_EQ(PipeTransferLarge(handle, kPipeCommand, 64, packet.data(), &done, kDirectionSend), kTransferOk);
  // Both large transfers use the command pipe; the log check below tells them apart by control
  // code.
  EXPECT_EQ(PipeTransferLarge(handle, kPipeCommand, 64, packet.data(), &done, kDirectionReceive), kTransferOk);
  const auto log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].code, IOCTL_PIPE_IN_DIRECT);
  EXPECT_EQ(log[1].code, IOCTL_PIPE_OUT_DIRECT);
  EXPECT_EQ(log[2].code, IOCTL_PIPE_IN_DIRECT_LARGE);
  EXPECT_EQ(log[3].code, IOCTL_PIPE_OUT_DIRECT_LARGE);
  EXPECT_EQ(log[1].pipe, kPipeResponse);
  EXPECT_EQ(platform::ActiveTimerPeriods(), 0);
  CloseDevice(&handle);
}

TEST_F(DriverChannelTest, ShortOrFailedPacketExchangesAreFailures) {
  platform::DeviceHandle handle = OpenSlot0();
  camera().SetSensorRegister(sensor::kRegReset, 0x10DC);  // streaming, as after initialisation
  // A 1024-byte frame read into a 2048-byte request: the driver succeeds
  // with fewer bytes than asked, which the channel counts as failure.
  CommandPacket size = CommandPacket::Make(CMD_SET_TRANSFER_SIZE, {0x00, 0x04, 0, 0});
  // The size travels low byte first: 0x00, 0x04, 0, 0 is 0x00000400, or 1024.
  EXPECT_EQ(SendPacket(handle, kPipeCommand, 64, size.data()), kPacketOk);
  CommandPacket request = CommandPacket::Make(CMD_REQUEST_FRAME);
  EXPECT_EQ(SendPacket(handle, kPipeCommand, 64, request.data()), kPacketOk);
  std::vector<uint8_t> frame(2048);
  camera().ClearLog();
  EXPECT_EQ(ReceivePacket(handle, kPipeFrame, 2048, frame.data()), kPacketFailed);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_TRUE(Log()[0].ok);
  EXPECT_EQ(Log()[0].returned, 1024u);

  // This time the driver call itself fails, and the caller sees the same result as for the short
  // read.
  camera().FailNextCommands(1);
  EXPECT_EQ(SendPacket(handle, kPipeCommand, 64, request.data()), kPacketFailed);
  CloseDevice(&handle);
}

TEST_F(DriverChannelTest, RegisterPacketCarriesItsPayloadAfterTheCommandByte) {
  platform::DeviceHandle handle = OpenSlot0();
  camera().ClearLog();
  // Address and value both go high byte first: 0x30, 0x12 is register 0x3012 and 0x0A, 0x28 is the
  // value 0x0A28.
  const uint8_t payload[] = {0x30, 0x12, 0x0A, 0x28};
  EXPECT_EQ(SendRegisterPacket(handle, sizeof payload, payload), kPacketOk);
  EXPECT_EQ(camera().SensorRegister(0x3012), 0x0A28);
  uint8_t long_payload[80];
  // Payload byte i holds i + 1, which is also its position in the packet, so a shifted or wrongly
  // cut payload is visible from a single byte.
  for (int i = 0; i < 80; ++i) long_payload[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(SendRegisterPacket(handle, sizeof long_payload, long_payload), kPacketOk);
  const auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].packet[0], CMD_WRITE_REGISTER);
  // Four payload bytes fill positions 1 to 4; position 5 is the first one behind them and must be
  // zero, as the packet is sent at its full 64 bytes.
  EXPECT_EQ(log[0].packet[5], 0);
  EXPECT_EQ(log[0].length, 64u);
  // 63 payload bytes fit behind the command byte.
  EXPECT_EQ(log[1].packet[63], 63);
  CloseDevice(&handle);
}

}  // namespace
