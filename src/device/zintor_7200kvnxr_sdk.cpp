/*
 * Turns camera settings into register writes for the sensor and the FPGA, using the register
 * access inherited from the base class. Selecting a camera resets the object's state, plays a
 * fixed initialisation table and then sets a full-size window, the mirror and the trigger mode.
 * SetWindow is the centre: it derives the read mode, output size and line length from a
 * sub-sampling table, sets up the ring buffers, programs the sensor and tells the FPGA and the
 * stream thread how large a frame is. It refuses to run while a stream is active. Steps that read
 * a register, change bits and write it back hold the recursive register lock throughout.
 */
#include "device/zintor_7200kvnxr_sdk.h"

#include <algorithm>
#include <cstring>

#include "platform/tick.h"

namespace {

using driver::CommandPacket;

// Registers that only the fixed sequences below touch.
constexpr uint16_t kRegFlash = 0x3046;
constexpr uint16_t kRegFlashCount = 0x3048;
constexpr uint16_t kRegTriggerControl = 0x3160;
constexpr uint16_t kRegTriggerDelay = 0x3162;
constexpr uint16_t kRegCoarseIntegration = 0x3010;
constexpr uint16_t kRegFineIntegration = 0x3014;
constexpr uint16_t kRegRowSpeed = 0x3018;

// ORed into the reset register at the end of ProgramWindow, leaving its other bits as they were
// read.
constexpr uint16_t kReadResetBits = 0x0002;
constexpr uint16_t kAnalogControlBits = 0x0101;
constexpr uint32_t kWindowSettleMs = 100;

// One step of the sensor initialisation.
struct InitStep {
  // Write stores value as it is, Fpga sends the low bytes of address and value to the FPGA instead
  // of the sensor, and OrCurrent adds the bits of value to what the register holds.
  enum Kind { Write, Fpga, OrCurrent } kind;
  uint16_t address;
  uint16_t value;
};

// Played from top to bottom, and the order matters because some registers appear twice and the
// later entry wins: 0x0306 gets 32 and ends at 16, and the bits ORed into the analog control
// register are later replaced by 0x0121.
constexpr InitStep kInitSequence[] = {
    {InitStep::Write, sensor::kRegReset, 0x0001},
    {InitStep::Fpga, driver::kFpgaInit, 0},
    {InitStep::Write, 0x0300, 4},
    {InitStep::Write, sensor::kRegPixelClockDivider, 2},
    {InitStep::Write, 0x0304, 1},
    {InitStep::Write, 0x0306, 32},
    {InitStep::Write, 0x0308, 8},
    {InitStep::Write, sensor::kRegOutputClockDivider, 2},
    {InitStep::OrCurrent, sensor::kRegAnalogControl, kAnalogControlBits},
    {InitStep::Write, 0x316C, 0x0429},
    {InitStep::Write, 0x3174, 0x8000},
    {InitStep::Write, 0x3E40, 0xDC05},
    {InitStep::Write, 0x3E42, 0x6E22},
    {InitStep::Write, 0x3E44, 0xDC22},
    {InitStep::Write, 0x3E46, 0xFF00},
    {InitStep::Write, 0x3ED4, 0xF998},
    {InitStep::Write, 0x3ED6, 0x9789},
    {InitStep::Write, 0x3EDE, 0xE430},
    {InitStep::Write, 0x3EE0, 0xA43F},
    {InitStep::Write, 0x3EE2, 0xA4B7},
    {InitStep::Write, 0x3EEC, 0x1C1C},
    {InitStep::Write, 0x31AE, 0x0301},
    {InitStep::Write, sensor::kRegReset, 0x10DC},
    {InitStep::Write, sensor::kRegReadMode, 0x0241},
    {InitStep::Write, sensor::kRegLineLength, 0x0EC0},
    {InitStep::Write, sensor::kRegFrameLength, 0x0B4C},
    {InitStep::Write, kRegCoarseIntegration, 0x0048},
    {InitStep::Write, kRegFineIntegration, 0x0228},
    {InitStep::Write, 0x3170, 0x0071},
    {InitStep::Write, 0x0306, 16},
    {InitStep::Write, sensor::kRegAnalogControl, 0x0121},
    {InitStep::Write, 0x3070, 4},
};

// Sub-sampling: how the read mode changes and how far the output shrinks.
struct SubSampling {
  uint32_t mode;
  bool changesReadMode;
  // The new read mode is (old & andMask) | orValue. From 0x0241, mode 1 gives (0x0241 & 0xF2C3) |
  // 0x00C3 = 0x02C3, and going back to mode 0 gives (0x02C3 & 0xF241) | 0x0041 = 0x0241. A mask
  // must therefore clear what the other modes set and keep the mirror bits.
  uint16_t andMask;
  uint16_t orValue;
  // Must be a power of two, because OutputSize rounds with a bit mask made from it.
  int32_t divisor;
  int32_t minLineLength;
};

constexpr SubSampling kSubSamplings[] = {
    {0, true, 0xF241, 0x0041, 1, kMinLineLengthSkip}, {1, true, 0xF2C3, 0x00C3, 2, kMinLineLengthSkip},
    {2, true, 0xF3C7, 0x01C7, 4, kMinLineLengthSkip}, {17, true, 0xF6C3, 0x04C3, 2, kMinLineLengthBin},
    {18, true, 0xFFC7, 0x0DC7, 4, kMinLineLengthBin},
};
// Stands for modes that SetWindow accepts but the table lacks, such as 3 or 20: full-size output,
// with the read mode written back as it was read.
constexpr SubSampling kUnchangedReadMode = {0, false, 0xFFFF, 0, 1, kMinLineLengthSkip};

const SubSampling& SubSamplingOf(uint32_t mode) {
  for (const SubSampling& entry : kSubSamplings) {
    if (entry.mode == mode) return entry;
  }
  return kUnchangedReadMode;
}

// Output size of a window edge: the divided size rounded up to a multiple of
// the divisor.
int32_t OutputSize(int32_t size, int32_t divisor) { return (size / divisor + divisor - 1) & ~(divisor - 1); }

// Bits of gain outside kGainMask are dropped, not clamped, so a gain that is too large comes out
// as a different, smaller one.
uint16_t GainValue(int32_t gain) {
  return static_cast<uint16_t>(sensor::kGainControlBits | (gain & sensor::kGainMask));
}

// Answers the default, maximum and minimum queries from constants without touching the device. For
// a register that is not a colour gain it returns 0 and leaves *value alone.
int32_t ColorGainLimit(uint16_t reg, uint8_t* value, uint8_t limit) {
  if (!CZintor7200KVNXRSdk::IsColorGainRegister(reg)) return 0;
  if (value != nullptr) *value = limit;
  return 1;
}

}  // namespace

// SetPixelWidth is virtual and gets called from here through SelectCamera; during construction the
// version of this class runs, even when the object belongs to a derived class.
CZintor7200KVNXRSdk::CZintor7200KVNXRSdk() {
  std::strncpy(devicePrefix, driver::kModelPrefix, sizeof devicePrefix - 1);
  ProbeSlots();
  SelectCamera(0);
}

CZintor7200KVNXRSdk::~CZintor7200KVNXRSdk() = default;

// The value is also kept in sixteenBit, which SetWindow uses to work out the bytes of a frame.
// After a change of width, SetWindow has to run again for the choice of large transfers to follow.
// The result is 1 whatever the two sends return.
int32_t CZintor7200KVNXRSdk::SetPixelWidth(int32_t value) {
  sixteenBit = value;
  // This camera takes the width from the FPGA; the command only enables it.
  SendCommand(CommandPacket::Make(driver::CMD_SET_PIXEL_WIDTH, {1}));
  WriteFpgaRegister(driver::kFpgaPixelWidth, value != 0 ? driver::kFpgaPixelWidth16 : driver::kFpgaPixelWidth8);
  return 1;
}

// Resets only the object's own state; no register is written, so SelectCamera has to bring the
// hardware in line afterwards.
void CZintor7200KVNXRSdk::ResetState() {
  sixteenBit = 0;
  optionMode = 0;
  subSampleMode = 0;
  timeoutMs = kDefaultDriverTimeoutMs;
  triggerMode.store(0);
  CloseFrameHandle();
}

// The state is reset before the slot is checked, so a rejected slot still loses the previous
// settings. kDeviceOk means that the slot was accepted; the results of the programming steps are
// not passed on.
int32_t CZintor7200KVNXRSdk::SelectCamera(int32_t slot) {
  ResetState();
  if (SelectSlot(slot) != kDeviceOk) return kDeviceSlotOutOfRange;
  // Comes before SetWindow, which needs the pixel width to compute the frame's byte count.
  SetPixelWidth(0);
  SendCommand(CommandPacket::Make(driver::CMD_INITIALIZE));
  InitializeSensor();
  // Has to follow InitializeSensor, whose table writes the read mode, line length and frame length
  // that this call replaces.
  SetWindow(0, 0, sensor::kWidth, sensor::kHeight, 0);
  SetMirrorV(0);
  SetTriggerMode(0);
  return kDeviceOk;
}

// A failed step does not stop the sequence. The result is that of the FPGA step alone, so it says
// nothing about the sensor writes.
int32_t CZintor7200KVNXRSdk::InitializeSensor() {
  int32_t fpgaResult = 0;
  for (const InitStep& step : kInitSequence) {
    switch (step.kind) {
      case InitStep::Fpga:
        fpgaResult = WriteFpgaRegister(static_cast<uint8_t>(step.address), static_cast<uint8_t>(step.value));
        break;
      case InitStep::OrCurrent: {
        // Held across the read and the write, so a change made by another thread in between is not
        // overwritten. ReadSensorRegister and WriteSensorRegister take the same lock again, which
        // works because it is recursive.
        std::lock_guard<std::recursive_mutex> lock(RegisterLock());
        uint16_t current = 0;
        // A failed read may still have stored response bytes in current, so it is cleared
        // explicitly; the other read-and-change steps do the same.
        if (ReadSensorRegister(step.address, &current) == 0) current = 0;
        WriteSensorRegister(step.address, static_cast<uint16_t>(current | step.value));
        break;
      }
      case InitStep::Write:
        WriteSensorRegister(step.address, step.value);
        break;
    }
  }
  return fpgaResult;
}

// Rejected arguments or an active stream return kWindowInvalid before any member or register
// changes. Position and size are in sensor pixels before sub-sampling.
int32_t CZintor7200KVNXRSdk::SetWindow(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) {
  // The sums are made in 64 bits because x + width could overflow 32 bits for a large x and so
  // pass the limit check.
  const bool valid = x >= 0 && y >= 0 && width >= 4 && height >= 3 && int64_t{x} + width <= sensor::kWidth &&
                     int64_t{y} + height <= sensor::kHeight && mode <= kMaxSubSampleMode;
  // The ring is re-created below, which a running stream writes into.
  if (!valid || StreamActive()) return kWindowInvalid;
  subSampleMode = static_cast<int32_t>(mode & 0x1F);
  // The read mode carries the mirror bits, which another thread may change meanwhile.
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  uint16_t readMode = 0;
  if (ReadSensorRegister(sensor::kRegReadMode, &readMode) == 0) readMode = 0;
  windowX = x;
  windowY = y;
  windowWidth = width;
  windowHeight = height;

  const SubSampling& sampling = SubSamplingOf(mode);
  if (sampling.changesReadMode) readMode = static_cast<uint16_t>((readMode & sampling.andMask) | sampling.orValue);
  const int32_t d = sampling.divisor;
  // With a width of 1000 and a divisor of 4, 1000 / 4 = 250 and (250 + 3) & ~3 = 252: the sensor
  // sends 252 samples per line and the frame keeps 250.
  const int32_t outputWidth = OutputSize(width, d);
  const int32_t outputHeight = OutputSize(height, d);
  // A narrow window still gets the shortest line its mode allows: 1336 for skipping, 1816 for
  // binning.
  const int32_t lineLength = std::max(outputWidth + sensor::kLineBlanking, sampling.minLineLength);
  // The sensor sends lines of its rounded-up output width; the frame keeps
  // width / d samples of each, so the transfer is laid out by what arrives.
  SetupBuffers(outputWidth, 0, width / d, height / d, 0, height / d, kRingBufferCount);
  ProgramWindow(x, y, width, height, readMode, outputWidth, outputHeight, lineLength);

  const uint32_t pixels = static_cast<uint32_t>(transferPixels);
  // The FPGA takes the pixel count in four consecutive registers, lowest byte first: 1,000,000 is
  // 0x000F4240 and goes out as 0x40, 0x42, 0x0F, 0x00.
  for (uint8_t i = 0; i < 4; ++i) {
    WriteFpgaRegister(static_cast<uint8_t>(driver::kFpgaFrameSize0 + i), static_cast<uint8_t>(pixels >> (8 * i)));
  }
  // The register lock is still held here, so register access from other threads waits until the
  // new window has settled.
  platform::SleepMs(kWindowSettleMs);
  // Widened before doubling, so the byte count cannot overflow 32 bits.
  const uint64_t bytes = uint64_t{pixels} * (sixteenBit == 1 ? 2 : 1);
  largeTransfer = bytes >= driver::kLargeTransferBytes ? 1 : 0;
  // The stream thread reads this copy for each frame to choose between the two transfer calls, so
  // it has to be set before a stream starts.
  stream.large.store(largeTransfer);
  return kDeviceOk;
}

// Grouped hold is switched on first and off last, so the sensor does not run on a half-written
// window; a new window register belongs between those two writes. SetWindow calls this with the
// register lock held, which keeps other threads' writes out of the sequence.
void CZintor7200KVNXRSdk::ProgramWindow(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t readMode,
                                        int32_t outputWidth, int32_t outputHeight, int32_t lineLength) {
  const auto u16 = [](int32_t value) { return static_cast<uint16_t>(value); };
  WriteSensorRegister(sensor::kRegGroupedHold, 1);
  WriteSensorRegister(sensor::kRegReadMode, readMode);
  WriteSensorRegister(sensor::kRegColumnStart, u16(x + sensor::kColumnAddressOffset));
  // End addresses are inclusive: x = 0 and width = 4 give the offset up to the offset + 3. The row
  // end works the same way.
  WriteSensorRegister(sensor::kRegColumnEnd, u16(x + width + sensor::kColumnAddressOffset - 1));
  WriteSensorRegister(sensor::kRegRowStart, u16(y + sensor::kRowAddressOffset));
  WriteSensorRegister(sensor::kRegRowEnd, u16(y + height + sensor::kRowAddressOffset - 1));
  WriteSensorRegister(sensor::kRegScalingMode, 0);
  WriteSensorRegister(sensor::kRegScaleM, 16);
  WriteSensorRegister(sensor::kRegOutputWidth, u16(outputWidth));
  WriteSensorRegister(sensor::kRegOutputHeight, u16(outputHeight));
  WriteSensorRegister(sensor::kRegLineLength, u16(lineLength));
  WriteSensorRegister(sensor::kRegFrameLength, u16(outputHeight + sensor::kFrameBlanking));
  // These fixed integration values replace the ones from the initialisation table each time a
  // window is set.
  WriteSensorRegister(kRegCoarseIntegration, 0x0100);
  WriteSensorRegister(kRegFineIntegration, 0x056A);
  WriteSensorRegister(kRegRowSpeed, 0);
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  uint16_t reset = 0;
  if (ReadSensorRegister(sensor::kRegReset, &reset) == 0) reset = 0;
  WriteSensorRegister(sensor::kRegReset, static_cast<uint16_t>(reset | kReadResetBits));
  WriteSensorRegister(sensor::kRegGroupedHold, 0);
}

// An unknown mode selects the normal clock. Both dividers get the same value, but only the second
// write decides the result.
int32_t CZintor7200KVNXRSdk::SetClock(int32_t mode) {
  const uint16_t divider = mode == kClockHalf   ? sensor::kDividerHalf
                           : mode == kClockHigh ? sensor::kDividerHigh
                                                : sensor::kDividerNormal;
  WriteSensorRegister(sensor::kRegPixelClockDivider, divider);
  return WriteSensorRegister(sensor::kRegOutputClockDivider, divider);
}

// Looks at the pixel clock divider alone, relying on SetClock to keep the two equal. A divider
// that is neither high nor half is reported as normal.
int32_t CZintor7200KVNXRSdk::GetClock(uint8_t* mode) {
  uint16_t divider = 0;
  if (ReadSensorRegister(sensor::kRegPixelClockDivider, &divider) == 0) return 0;
  const int32_t clock = divider == sensor::kDividerHigh   ? kClockHigh
                        : divider == sensor::kDividerHalf ? kClockHalf
                                                          : kClockNormal;
  if (mode != nullptr) *mode = static_cast<uint8_t>(clock);
  return 1;
}

int32_t CZintor7200KVNXRSdk::SetGlobalGain(int32_t gain) {
  return WriteSensorRegister(sensor::kRegGlobalGain, GainValue(gain));
}

// Strips the control bits that GainValue added. A failed read also returns 0, so it cannot be told
// from a gain of 0.
int32_t CZintor7200KVNXRSdk::GetGlobalGain() {
  uint16_t value = 0;
  if (ReadSensorRegister(sensor::kRegGlobalGain, &value) == 0) return 0;
  return value & sensor::kGainMask;
}

// Guards the colour gain methods, which take a raw register address from the caller; without it
// they could write to an unrelated register.
bool CZintor7200KVNXRSdk::IsColorGainRegister(uint16_t reg) {
  return reg == sensor::kRegGainGreen1 || reg == sensor::kRegGainBlue || reg == sensor::kRegGainRed ||
         reg == sensor::kRegGainGreen2;
}

int32_t CZintor7200KVNXRSdk::SetColorGain(uint16_t reg, int32_t gain) {
  if (!IsColorGainRegister(reg)) return 0;
  return WriteSensorRegister(reg, GainValue(gain));
}

int32_t CZintor7200KVNXRSdk::GetColorGain(uint16_t reg, uint8_t* gain) {
  if (!IsColorGainRegister(reg)) return 0;
  uint16_t value = 0;
  if (ReadSensorRegister(reg, &value) == 0) return 0;
  if (gain != nullptr) *gain = static_cast<uint8_t>(value & sensor::kGainMask);
  return 1;
}

// The cut to 16 bits comes before the clamp: 0 becomes 1 and 20000 becomes 16383, but 65537 is cut
// to 1 and -1 turns into 65535 and then 16383.
int32_t CZintor7200KVNXRSdk::SetExposureLines(int32_t lines) {
  const uint16_t value = std::clamp<uint16_t>(static_cast<uint16_t>(lines), 1, sensor::kMaxExposureLines);
  return WriteSensorRegister(sensor::kRegExposureLines, value);
}

int32_t CZintor7200KVNXRSdk::GetExposureLines(uint16_t* value) {
  return ReadSensorRegister(sensor::kRegExposureLines, value);
}

// Shares the read mode register with SetWindow, so both hold the lock from read to write;
// otherwise one could undo the other's bits. Only 1 sets the bit, any other value clears it. The
// result is 0 in every case and says nothing about success.
int32_t CZintor7200KVNXRSdk::SetMirror(uint16_t bit, int32_t on) {
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  uint16_t readMode = 0;
  if (ReadSensorRegister(sensor::kRegReadMode, &readMode) == 0) readMode = 0;
  readMode = on == 1 ? static_cast<uint16_t>(readMode | bit) : static_cast<uint16_t>(readMode & ~bit);
  WriteSensorRegister(sensor::kRegReadMode, readMode);
  return 0;
}

int32_t CZintor7200KVNXRSdk::SetMirrorH(int32_t on) {
  SetMirror(sensor::kReadModeMirrorH, on);
  // Records the requested state; ReadMirrorH later replaces it with what the sensor reports.
  sensorMirrorH.store(on);
  return 0;
}

int32_t CZintor7200KVNXRSdk::SetMirrorV(int32_t on) {
  SetMirror(sensor::kReadModeMirrorV, on);
  sensorMirrorV.store(on);
  return 0;
}

// Asks the status register, not the read mode that SetMirror writes. A failed read counts as not
// mirrored.
int32_t CZintor7200KVNXRSdk::ReadMirror(uint16_t statusBit) {
  uint16_t status = 0;
  if (ReadSensorRegister(sensor::kRegModeStatus, &status) == 0) return 0;
  return (status & statusBit) != 0 ? 1 : 0;
}

int32_t CZintor7200KVNXRSdk::ReadMirrorH() {
  sensorMirrorH.store(ReadMirror(sensor::kStatusMirrorH));
  return sensorMirrorH.load();
}

int32_t CZintor7200KVNXRSdk::ReadMirrorV() {
  sensorMirrorV.store(ReadMirror(sensor::kStatusMirrorV));
  return sensorMirrorV.load();
}

// On and off differ only in the FPGA value; the sensor gets the same four writes either way. If
// the FPGA write or the last sensor write fails, triggerMode keeps its old value and the result is
// 0.
int32_t CZintor7200KVNXRSdk::SetTriggerMode(int32_t on) {
  if (WriteFpgaRegister(driver::kFpgaTrigger, on != 0 ? driver::kFpgaTriggerOn : driver::kFpgaTriggerOff) == 0) {
    return 0;
  }
  WriteSensorRegister(kRegFlash, 0);
  WriteSensorRegister(kRegFlashCount, 32);
  WriteSensorRegister(kRegTriggerDelay, 159);
  if (WriteSensorRegister(kRegTriggerControl, 0) == 0) return 0;
  triggerMode.store(on);
  return 1;
}

int32_t CZintor7200KVNXRSdk::GetDefaultColorGain(uint16_t reg, uint8_t* value) {
  return ColorGainLimit(reg, value, sensor::kUnityGain);
}

int32_t CZintor7200KVNXRSdk::GetMaxColorGain(uint16_t reg, uint8_t* value) {
  return ColorGainLimit(reg, value, sensor::kMaxGain);
}

int32_t CZintor7200KVNXRSdk::GetMinColorGain(uint16_t reg, uint8_t* value) { return ColorGainLimit(reg, value, 0); }
