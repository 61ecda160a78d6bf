/*
 * Turns pipe transfers and command packets into control calls on a device handle. Packets are
 * built at a fixed size and go through a whole-packet check into the ordinary transfer, which
 * picks the control code from the direction and makes the call between a matched pair of timer
 * period calls. Large transfers take the same last step with their own codes and without the timer
 * period. A handle of 0 means closed throughout: opening turns failure into 0, closing resets to
 * 0, and transfers refuse it. The caller owns the handle and the buffers.
 */
#include "device/driver_channel.h"

#include <algorithm>
#include <cstring>

namespace driver {
namespace {

int32_t Transfer(platform::DeviceHandle handle, uint32_t code, uint32_t pipe, uint32_t length, void* buffer,
                 int32_t* bytesDone) {
  // Low byte first, built by shifts so that the host's byte order does not matter: pipe 0x0102
  // becomes 02 01 00 00.
  uint8_t pipeNumber[kPipeNumberBytes] = {static_cast<uint8_t>(pipe), static_cast<uint8_t>(pipe >> 8),
                                          static_cast<uint8_t>(pipe >> 16), static_cast<uint8_t>(pipe >> 24)};
  uint32_t returned = 0;
  // The data buffer takes the same place for both directions; only the control code tells them
  // apart.
  const bool ok = platform::ControlDevice(handle, code, pipeNumber, kPipeNumberBytes, buffer, length, &returned);
  // Written on failure too, so the caller can see how far a transfer got.
  if (bytesDone != nullptr) *bytesDone = static_cast<int32_t>(returned);
  return ok ? kTransferOk : kTransferFailed;
}

// The handle is tested here first to give it its own result. A null buffer comes back from
// PipeTransfer as an error and ends as kPacketFailed, as does a count of 63 when 64 were asked
// for.
int32_t WholePacket(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer, int32_t direction) {
  if (handle == 0) return kPacketNullHandle;
  int32_t done = 0;
  const int32_t result = PipeTransfer(handle, pipe, length, buffer, &done, direction);
  if (result != kTransferOk || static_cast<uint32_t>(done) != length) return kPacketFailed;
  return kPacketOk;
}

}  // namespace

CommandPacket CommandPacket::Make(uint8_t command, std::initializer_list<uint8_t> arguments) {
  CommandPacket packet;
  packet.bytes[0] = command;
  // Arguments beyond the 63 that fit after the command byte are dropped; bytes not filled stay
  // zero.
  std::copy_n(arguments.begin(), std::min<size_t>(arguments.size(), kPacketBytes - 1), packet.bytes.begin() + 1);
  return packet;
}

std::string DeviceName(const char* prefix, int32_t slot) {
  if (prefix == nullptr || slot < 0 || slot >= kSlotCount) return std::string();
  return std::string(kDeviceNameHead) + prefix + "-" + kSlotSuffixes[slot];
}

int32_t OpenDevice(platform::DeviceHandle* handle, const char* name) {
  // Checked before opening, since a handle opened with nowhere to store it could not be closed.
  if (handle == nullptr) return 0;
  platform::DeviceHandle opened = platform::kInvalidDeviceHandle;
  if (name != nullptr) {
    opened = platform::OpenDeviceHandle(name, platform::kDeviceAccessWrite, platform::kDeviceShareWrite);
  }
  // Both failure values become 0, so later code needs to test for 0 only.
  if (opened == platform::kInvalidDeviceHandle || opened == 0) {
    *handle = 0;
    return 0;
  }
  *handle = opened;
  return 1;
}

// Resetting the handle makes a second call return 0 instead of closing the same handle twice.
int32_t CloseDevice(platform::DeviceHandle* handle) {
  if (handle == nullptr || *handle == 0) return 0;
  platform::CloseDeviceHandle(*handle);
  *handle = 0;
  return 1;
}

int32_t PipeTransfer(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer, int32_t* bytesDone,
                     int32_t direction) {
  if (buffer == nullptr) return kTransferNullBuffer;
  if (handle == 0) return kTransferNullHandle;
  // A direction other than kDirectionSend counts as receive.
  const uint32_t code = direction == kDirectionSend ? IOCTL_PIPE_IN_DIRECT : IOCTL_PIPE_OUT_DIRECT;
  // The early returns stand above this line so that each begin is matched by its end.
  platform::BeginTimerPeriod();
  const int32_t result = Transfer(handle, code, pipe, length, buffer, bytesDone);
  platform::EndTimerPeriod();
  return result;
}

int32_t PipeTransferLarge(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer,
                          int32_t* bytesDone, int32_t direction) {
  if (buffer == nullptr) return kTransferNullBuffer;
  if (handle == 0) return kTransferNullHandle;
  const uint32_t code = direction == kDirectionSend ? IOCTL_PIPE_IN_DIRECT_LARGE : IOCTL_PIPE_OUT_DIRECT_LARGE;
  return Transfer(handle, code, pipe, length, buffer, bytesDone);
}

int32_t SendPacket(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer) {
  return WholePacket(handle, pipe, length, buffer, kDirectionSend);
}

int32_t ReceivePacket(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer) {
  return WholePacket(handle, pipe, length, buffer, kDirectionReceive);
}

// A null payload sends the command byte followed by zeros. A longer payload is cut to 63 bytes,
// and the full 64-byte packet is sent in each case.
int32_t SendRegisterPacket(platform::DeviceHandle handle, uint32_t payloadLength, const uint8_t* payload) {
  CommandPacket packet = CommandPacket::Make(CMD_WRITE_REGISTER);
  if (payload != nullptr) {
    std::memcpy(packet.bytes.data() + 1, payload, std::min<uint32_t>(payloadLength, kPacketBytes - 1));
  }
  return SendPacket(handle, kPipeCommand, kPacketBytes, packet.data());
}

}  // namespace driver
