/*
 * Keeps the sensor and FPGA registers as plain arrays indexed by address and derives everything
 * else from them on demand. Writes pass through a few special cases, such as reset, restart and
 * trigger pulse, before they are stored. CurrentReadout then gathers the settings that shape a
 * frame into one value that can be compared with an earlier one. Nothing here locks, so the owner
 * must serialise the calls.
 */
#include "simcam/sensor_model.h"

#include <algorithm>

#include "protocol/driver_protocol.h"
#include "protocol/sensor_registers.h"

namespace simcam {
namespace {

constexpr uint16_t kPowerOnReset = 0x0018;  // not streaming
constexpr uint16_t kPowerOnReadMode = 0x0041;
constexpr uint16_t kPowerOnAnalogControl = 0x0111;
constexpr uint16_t kPowerOnGain = sensor::kGainControlBits | sensor::kUnityGain;
// The full frame rounded up to whole 1024-pixel blocks.
constexpr uint32_t kFullFrameTransferPixels = (sensor::kWidth * sensor::kHeight + 1023) / 1024 * 1024;

struct PowerOnValue {
  uint16_t address;
  uint16_t value;
};

// Registers without an entry start at zero. The window ends are inclusive, hence start + size - 1.
constexpr PowerOnValue kPowerOnValues[] = {
    {sensor::kRegPixelClockDivider, sensor::kDividerNormal},
    {sensor::kRegOutputClockDivider, sensor::kDividerNormal},
    {sensor::kRegFrameLength, sensor::kHeight + sensor::kFrameBlanking},
    {sensor::kRegLineLength, sensor::kWidth + sensor::kLineBlanking},
    {sensor::kRegColumnStart, sensor::kColumnAddressOffset},
    {sensor::kRegRowStart, sensor::kRowAddressOffset},
    {sensor::kRegColumnEnd, sensor::kColumnAddressOffset + sensor::kWidth - 1},
    {sensor::kRegRowEnd, sensor::kRowAddressOffset + sensor::kHeight - 1},
    {sensor::kRegOutputWidth, sensor::kWidth},
    {sensor::kRegOutputHeight, sensor::kHeight},
    {sensor::kRegScaleM, 16},
    {sensor::kRegExposureLines, sensor::kDefaultExposureLines},
    {sensor::kRegAnalogControl, kPowerOnAnalogControl},
    {sensor::kRegReset, kPowerOnReset},
    {sensor::kRegReadMode, kPowerOnReadMode},
    {sensor::kRegGainGreen1, kPowerOnGain},
    {sensor::kRegGainBlue, kPowerOnGain},
    {sensor::kRegGainRed, kPowerOnGain},
    {sensor::kRegGainGreen2, kPowerOnGain},
    {sensor::kRegGlobalGain, kPowerOnGain},
};

// Odd increments 1, 3 and 7 read every pair, every second or every fourth.
int32_t StepOf(uint16_t oddIncrement) { return std::clamp((oddIncrement + 1) / 2, 1, 4); }

}  // namespace

void SensorModel::PowerOn() {
  // Clearing first keeps earlier writes from surviving a reset. The constructor runs only this
  // half, so the FPGA registers stay zero until PowerOnFpga.
  registers_.fill(0);
  for (const PowerOnValue& entry : kPowerOnValues) registers_[entry.address] = entry.value;
}

void SensorModel::PowerOnFpga() {
  fpga_.fill(0);
  SetTransferPixels(kFullFrameTransferPixels);
  fpga_[driver::kFpgaPixelWidth] = driver::kFpgaPixelWidth8;
}

uint16_t SensorModel::ReadRegister(uint16_t address) const {
  // The status is worked out from the read mode at each read, so it cannot go stale.
  if (address == sensor::kRegModeStatus) {
    const uint16_t readMode = registers_[sensor::kRegReadMode];
    return static_cast<uint16_t>(((readMode & sensor::kReadModeMirrorH) != 0 ? sensor::kStatusMirrorH : 0) |
                                 ((readMode & sensor::kReadModeMirrorV) != 0 ? sensor::kStatusMirrorV : 0));
  }
  return registers_[address];
}

void SensorModel::WriteRegister(uint16_t address, uint16_t value) {
  if (address == sensor::kRegModeStatus) return;  // reports state, takes no writes
  // A soft reset discards the rest of the written value, because PowerOn has just set this
  // register too.
  if (address == sensor::kRegReset && (value & sensor::kResetSoftReset) != 0) {
    PowerOn();
    return;
  }
  // The restart bit acts once and reads back clear.
  if (address == sensor::kRegReset) value = static_cast<uint16_t>(value & ~sensor::kResetRestart);
  registers_[address] = value;
}

bool SensorModel::WriteFpga(uint8_t reg, uint8_t value) {
  // The trigger bit is reported to the caller but never stored, so a later read shows it clear and
  // each write that carries it counts as a new pulse.
  const bool pulse = reg == driver::kFpgaTrigger && (value & driver::kFpgaSoftwareTriggerBit) != 0;
  fpga_[reg] = pulse ? static_cast<uint8_t>(value & ~driver::kFpgaSoftwareTriggerBit) : value;
  return pulse;
}

void SensorModel::SetTransferPixels(uint32_t pixels) {
  // Least significant byte first, the order CurrentReadout reassembles: 10,658,816 pixels
  // (0x00A2A400) are stored as 00, A4, A2, 00.
  for (int i = 0; i < 4; ++i) fpga_[driver::kFpgaFrameSize0 + i] = static_cast<uint8_t>(pixels >> (8 * i));
}

bool SensorModel::Streaming() const { return (registers_[sensor::kRegReset] & sensor::kResetStreaming) != 0; }

// Trigger mode lives in the FPGA, so a soft reset of the sensor leaves it as it was.
bool SensorModel::TriggerMode() const { return (fpga_[driver::kFpgaTrigger] & driver::kFpgaTriggerEnableBit) != 0; }

Readout SensorModel::CurrentReadout() const {
  Readout readout;
  readout.columnStart = registers_[sensor::kRegColumnStart];
  readout.columnEnd = registers_[sensor::kRegColumnEnd];
  readout.rowStart = registers_[sensor::kRegRowStart];
  readout.rowEnd = registers_[sensor::kRegRowEnd];
  readout.outputWidth = registers_[sensor::kRegOutputWidth];
  readout.outputHeight = registers_[sensor::kRegOutputHeight];
  const uint16_t readMode = registers_[sensor::kRegReadMode];
  // An increment of 3 gives (3 + 1) / 2 = 2 and 7 gives 4; a field of 0 would give 0 and is
  // clamped to 1.
  readout.columnStep = StepOf(readMode & sensor::kReadModeColumnSkipMask);
  readout.rowStep = StepOf((readMode & sensor::kReadModeRowSkipMask) >> sensor::kReadModeRowSkipShift);
  readout.binning = (readMode & sensor::kReadModeBinning) != 0;
  readout.mirrorH = (readMode & sensor::kReadModeMirrorH) != 0;
  readout.mirrorV = (readMode & sensor::kReadModeMirrorV) != 0;

  const uint32_t exposure = registers_[sensor::kRegExposureLines];
  const uint32_t global = registers_[sensor::kRegGlobalGain] & sensor::kGainMask;
  // Sites of a cell: green on red rows, red, blue, green on blue rows.
  const uint16_t colourRegisters[4] = {sensor::kRegGainGreen1, sensor::kRegGainRed, sensor::kRegGainBlue,
                                       sensor::kRegGainGreen2};
  // The product is not normalised: kUnitySiteGain stands for a factor of one, so doubling the
  // default exposure at unity gains gives twice that constant.
  for (int i = 0; i < 4; ++i) {
    readout.siteGain[i] = exposure * global * (registers_[colourRegisters[i]] & sensor::kGainMask);
  }
  // The casts matter: a byte would promote to signed int, and a high top byte shifted by 24 would
  // run into the sign bit.
  readout.transferPixels = static_cast<uint32_t>(fpga_[driver::kFpgaFrameSize0]) |
                           static_cast<uint32_t>(fpga_[driver::kFpgaFrameSize0 + 1]) << 8 |
                           static_cast<uint32_t>(fpga_[driver::kFpgaFrameSize0 + 2]) << 16 |
                           static_cast<uint32_t>(fpga_[driver::kFpgaFrameSize0 + 3]) << 24;
  // Any width other than the 16-bit code reads as one byte per sample.
  readout.bytesPerSample = fpga_[driver::kFpgaPixelWidth] == driver::kFpgaPixelWidth16 ? 2 : 1;
  return readout;
}

int64_t SensorModel::FrameTimeMicroseconds() const {
  // A divider of zero counts as one, so the frame time does not collapse to zero.
  const int64_t divider = std::max<uint16_t>(registers_[sensor::kRegPixelClockDivider], 1);
  // Widened before multiplying, since 65535 x 65535 does not fit in 32 bits. Clocks divided by MHz
  // come out directly in microseconds.
  const int64_t pixels = int64_t{registers_[sensor::kRegLineLength]} * registers_[sensor::kRegFrameLength];
  return pixels * divider / sensor::kBaseClockMHz;
}

}  // namespace simcam
