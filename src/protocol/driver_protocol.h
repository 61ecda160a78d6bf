// What the library and the camera's driver agree on: device names, pipes,
// control codes, the time-out block and the 64-byte command packets. The
// simulated driver decodes exactly these definitions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace driver {

inline constexpr int32_t kSlotCount = 32;
// Slot suffixes in the driver's order (N stands before M); only the first 32 are used.
inline constexpr char kSlotSuffixes[] = "0123456789ABCDEFGHIJKLNMOPQRSTUVWXYZ";
inline constexpr const char* kModelPrefix = "ZntrKV7200NXR";
// Device names are "\\.\<prefix>-<suffix>".
inline constexpr const char* kDeviceNameHead = "\\\\.\\";

inline constexpr uint32_t kPipeCommand = 0;   // host to camera, command packets
inline constexpr uint32_t kPipeResponse = 1;  // camera to host, response packets
inline constexpr uint32_t kPipeFrame = 2;     // camera to host, whole frames
inline constexpr uint32_t kPipeCount = 3;
inline constexpr uint32_t kPipeNumberBytes = 4;

inline constexpr uint32_t IOCTL_PIPE_OUT_DIRECT = 0x0022204E;
inline constexpr uint32_t IOCTL_PIPE_IN_DIRECT = 0x00222051;
inline constexpr uint32_t IOCTL_PIPE_OUT_DIRECT_LARGE = 0x002220A6;
inline constexpr uint32_t IOCTL_PIPE_IN_DIRECT_LARGE = 0x002220A9;
inline constexpr uint32_t IOCTL_SET_TIMEOUT = 0x002220A0;

inline constexpr bool IsTransferCode(uint32_t code) {
  return code == IOCTL_PIPE_OUT_DIRECT || code == IOCTL_PIPE_IN_DIRECT || code == IOCTL_PIPE_OUT_DIRECT_LARGE ||
         code == IOCTL_PIPE_IN_DIRECT_LARGE;
}
inline constexpr bool IsLargeTransferCode(uint32_t code) {
  return code == IOCTL_PIPE_OUT_DIRECT_LARGE || code == IOCTL_PIPE_IN_DIRECT_LARGE;
}

// Frames of this many bytes and more move with the large-transfer codes.
inline constexpr uint32_t kLargeTransferBytes = 3072000;

// Input of IOCTL_SET_TIMEOUT: selector, milliseconds, reserved zeros.
inline constexpr uint32_t kTimeoutBlockBytes = 44;
inline constexpr uint32_t kTimeoutSelectorFrame = 1;

inline constexpr uint32_t kPacketBytes = 64;

inline constexpr uint8_t CMD_PREPARE_TRANSFER = 0x01;
inline constexpr uint8_t CMD_REQUEST_FRAME = 0x02;
inline constexpr uint8_t CMD_WRITE_REGISTER = 0x04;
inline constexpr uint8_t CMD_INITIALIZE = 0x06;
inline constexpr uint8_t CMD_SET_TRANSFER_SIZE = 0x09;
inline constexpr uint8_t CMD_SET_PIXEL_WIDTH = 0x0A;
inline constexpr uint8_t CMD_READ_REGISTER = 0x0C;
inline constexpr uint8_t CMD_WRITE_FPGA = 0x25;
inline constexpr uint8_t CMD_READ_FPGA = 0x26;
inline constexpr uint8_t CMD_WRITE_SROM = 0x40;
inline constexpr uint8_t CMD_READ_SROM = 0x41;

// Filler bytes of a register read and the fixed SROM header bytes.
inline constexpr uint8_t kReadRegisterFiller = 0x88;
inline constexpr uint8_t kSromDevice = 0x51;
inline constexpr uint8_t kSromWriteOp = 0x03;
inline constexpr uint8_t kSromWriteBank = 0x18;
inline constexpr uint8_t kSromReadOp = 0x02;
inline constexpr uint8_t kSromReadCount = 0x01;

// FPGA registers.
inline constexpr uint8_t kFpgaFrameSize0 = 0;  // 0..3: frame size in pixels, least significant byte first
inline constexpr uint8_t kFpgaIoPort = 7;
inline constexpr uint8_t kFpgaTrigger = 11;
inline constexpr uint8_t kFpgaPixelWidth = 14;
inline constexpr uint8_t kFpgaInit = 15;
inline constexpr uint8_t kFpgaTriggerOn = 0x25;
inline constexpr uint8_t kFpgaTriggerOff = 0x00;
inline constexpr uint8_t kFpgaTriggerEnableBit = 0x01;
inline constexpr uint8_t kFpgaSoftwareTriggerBit = 0x02;
inline constexpr uint8_t kFpgaPixelWidth8 = 4;
inline constexpr uint8_t kFpgaPixelWidth16 = 5;

// SROM layout.
inline constexpr uint16_t kSromReadable = 0x1800;  // reads below fail in the library
inline constexpr uint16_t kSromIdArea = 0x1800;
inline constexpr uint16_t kSromModel = 0x1900;
inline constexpr size_t kSromModelBytes = 16;
inline constexpr uint16_t kSromGrayMode = 0x1910;
inline constexpr uint16_t kSromGrayOffsetB = 0x1919;
inline constexpr uint16_t kSromOption = 0x1EB0;
inline constexpr uint32_t kSromBytes = 0x2000;
inline constexpr uint8_t kSromErased = 0xFF;

}  // namespace driver
