// The driver channel: handles, pipe transfers and command packets.
//
// Every exchange is synchronous and the channel keeps no state; the device
// object above decides which handle to use and when to open and close it.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "protocol/driver_protocol.h"
#include "platform/device_io.h"

namespace driver {

// Results of PipeTransfer and PipeTransferLarge.
inline constexpr int32_t kTransferOk = 0;
inline constexpr int32_t kTransferFailed = -1;
inline constexpr int32_t kTransferNullBuffer = -2;
inline constexpr int32_t kTransferNullHandle = -3;

// Results of SendPacket and ReceivePacket.
inline constexpr int32_t kPacketOk = 0;
inline constexpr int32_t kPacketNullHandle = 10;
inline constexpr int32_t kPacketFailed = 12;

// Transfer directions as the transfer operations take them.
inline constexpr int32_t kDirectionReceive = 0;  // selects the OUT_DIRECT code
inline constexpr int32_t kDirectionSend = 1;     // selects the IN_DIRECT code

// A 64-byte command packet: the command byte, its arguments, zeros.
struct CommandPacket {
  std::array<uint8_t, kPacketBytes> bytes{};

  static CommandPacket Make(uint8_t command, std::initializer_list<uint8_t> arguments = {});
  uint8_t* data() { return bytes.data(); }
};

// "\\.\<prefix>-<suffix>" for slot 0..31; empty for any other slot.
std::string DeviceName(const char* prefix, int32_t slot);

// 1 and a valid handle, or 0 with the handle set to 0.
int32_t OpenDevice(platform::DeviceHandle* handle, const char* name);
// 1 when an open handle was closed; the handle is 0 afterwards.
int32_t CloseDevice(platform::DeviceHandle* handle);

int32_t PipeTransfer(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer, int32_t* bytesDone,
                     int32_t direction);
int32_t PipeTransferLarge(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer,
                          int32_t* bytesDone, int32_t direction);

// Whole-packet exchanges: a short count fails like a driver failure.
int32_t SendPacket(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer);
int32_t ReceivePacket(platform::DeviceHandle handle, uint32_t pipe, uint32_t length, void* buffer);
// A CMD_WRITE_REGISTER packet with up to 63 payload bytes, on the command pipe.
int32_t SendRegisterPacket(platform::DeviceHandle handle, uint32_t payloadLength, const uint8_t* payload);

}  // namespace driver
