// A handle on a simulated device, driven with the platform calls directly.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "protocol/driver_protocol.h"
#include "platform/device_io.h"

namespace simtest {

// The slot indexes kSlotSuffixes without a check, so it must be a valid slot number.
inline std::string DeviceNameOfSlot(int32_t slot) {
  return std::string(driver::kDeviceNameHead) + driver::kModelPrefix + "-" + driver::kSlotSuffixes[slot];
}

// Owns one handle and closes it on destruction. Copying is disabled because two owners would close
// the same handle twice.
class RawDevice {
 public:
  // A refused open does not throw; tests ask IsOpen. A share of 0 requests exclusive use.
  explicit RawDevice(int32_t slot = 0, uint32_t share = platform::kDeviceShareWrite)
      : handle_(platform::OpenDeviceHandle(DeviceNameOfSlot(slot), platform::kDeviceAccessWrite, share)) {}
  ~RawDevice() {
    if (IsOpen()) platform::CloseDeviceHandle(handle_);
  }
  RawDevice(const RawDevice&) = delete;
  RawDevice& operator=(const RawDevice&) = delete;

  bool IsOpen() const { return handle_ != platform::kInvalidDeviceHandle; }

  bool Transfer(uint32_t code, uint32_t pipe, void* buffer, uint32_t length, uint32_t* returned = nullptr) {
    uint32_t done = 0;
    const bool ok = platform::ControlDevice(handle_, code, &pipe, sizeof pipe, buffer, length, &done);
    // The count is stored on failure as well, so a caller's variable never keeps the value of an
    // earlier transfer.
    if (returned != nullptr) *returned = done;
    return ok;
  }
  bool Send(uint8_t command, std::initializer_list<uint8_t> arguments = {}) {
    // The rest of the packet is zero. The arguments follow the command byte, so at most
    // kPacketBytes - 1 of them fit.
    uint8_t packet[driver::kPacketBytes] = {command};
    std::copy(arguments.begin(), arguments.end(), packet + 1);
    return Transfer(driver::IOCTL_PIPE_IN_DIRECT, driver::kPipeCommand, packet, sizeof packet);
  }
  // One response read; the bytes land in `response`.
  bool Receive() { return Transfer(driver::IOCTL_PIPE_OUT_DIRECT, driver::kPipeResponse, response, sizeof response); }
  // Address and value go high byte first: 0x10DC is sent as 0x10, 0xDC.
  bool WriteRegister(uint16_t address, uint16_t value) {
    return Send(driver::CMD_WRITE_REGISTER, {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                                             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
  }
  bool ReadRegister(uint16_t address, uint16_t* value) {
    if (!Send(driver::CMD_READ_REGISTER, {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                                          driver::kReadRegisterFiller, driver::kReadRegisterFiller})) {
      return false;
    }
    // The driver answers two reads per command, and the value is taken from the second. A failure
    // of the first is left to show in the second.
    Receive();
    if (!Receive()) return false;
    *value = static_cast<uint16_t>(response[0] << 8 | response[1]);
    return true;
  }
  // Low byte first, unlike the registers: 1024 becomes 0, 4, 0, 0.
  bool SetTransferPixels(uint32_t pixels) {
    return Send(driver::CMD_SET_TRANSFER_SIZE,
                {static_cast<uint8_t>(pixels), static_cast<uint8_t>(pixels >> 8), static_cast<uint8_t>(pixels >> 16),
                 static_cast<uint8_t>(pixels >> 24)});
  }
  // Requests a frame and reads it into `frame` (resized to `length`).
  bool ReadFrame(uint32_t length, uint32_t* returned = nullptr, bool request = true) {
    // If the request fails, frame keeps the content of the previous read. Passing false for
    // request reads without asking for a frame.
    if (request && !Send(driver::CMD_REQUEST_FRAME)) return false;
    frame.assign(length, 0xCC);
    // From kLargeTransferBytes on the driver needs the other code; the normal one fails at that
    // size.
    const uint32_t code =
        length >= driver::kLargeTransferBytes ? driver::IOCTL_PIPE_IN_DIRECT_LARGE : driver::IOCTL_PIPE_IN_DIRECT;
    return Transfer(code, driver::kPipeFrame, frame.data(), length, returned);
  }
  // Passes its arguments on unchanged, null pointers and odd lengths included, so that tests can
  // send malformed requests.
  bool Control(uint32_t code, const void* input, uint32_t inputBytes, void* output, uint32_t outputBytes) {
    uint32_t done = 0;
    return platform::ControlDevice(handle_, code, input, inputBytes, output, outputBytes, &done);
  }

  uint8_t response[driver::kPacketBytes] = {};
  std::vector<uint8_t> frame;

 private:
  platform::DeviceHandle handle_;
};

}  // namespace simtest
