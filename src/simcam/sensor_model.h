// Register file of the simulated image sensor and FPGA, and what they
// program: the read-out of the pixel array and the time a frame takes.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/sensor_registers.h"

namespace simcam {

// The pixel array the window registers address: the active area plus a dark
// border, so reads just outside the window stay on the array.
inline constexpr int32_t kArrayWidth = sensor::kWidth + 2 * sensor::kColumnAddressOffset;
inline constexpr int32_t kArrayHeight = sensor::kHeight + 2 * sensor::kRowAddressOffset;

// Everything that decides the bytes of a frame.
struct Readout {
  int32_t columnStart = 0;  // array addresses of the window corners
  int32_t columnEnd = 0;
  int32_t rowStart = 0;
  int32_t rowEnd = 0;
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  int32_t columnStep = 1;  // 1, 2 or 4: pairs of columns read per 2 x step
  int32_t rowStep = 1;
  bool binning = false;  // average the same-colour sites a step covers
  bool mirrorH = false;
  bool mirrorV = false;
  // exposure x global gain x colour gain for the four sites of a 2 x 2 cell,
  // indexed by row parity x 2 + column parity of the array address.
  std::array<uint32_t, 4> siteGain{};
  uint32_t transferPixels = 0;
  int32_t bytesPerSample = 1;

  bool operator==(const Readout&) const = default;
  uint32_t FrameBytes() const { return transferPixels * static_cast<uint32_t>(bytesPerSample); }
  // The lines of the frame, without the filler after them.
  uint32_t ImageSamples() const {
    const uint64_t width = outputWidth > 0 ? outputWidth : 0;
    const uint64_t samples = width * (outputHeight > 0 ? outputHeight : 0);
    return static_cast<uint32_t>(samples < transferPixels ? samples : transferPixels);
  }
  uint32_t ImageBytes() const { return ImageSamples() * static_cast<uint32_t>(bytesPerSample); }
};

// siteGain of unity: default exposure, unity global and colour gain.
inline constexpr uint32_t kUnitySiteGain = sensor::kDefaultExposureLines * sensor::kUnityGain * sensor::kUnityGain;

class SensorModel {
 public:
  SensorModel() { PowerOn(); }

  // Register values after power-up or a soft reset; the FPGA keeps its own.
  void PowerOn();
  void PowerOnFpga();

  uint16_t ReadRegister(uint16_t address) const;
  void WriteRegister(uint16_t address, uint16_t value);
  uint8_t ReadFpga(uint8_t reg) const { return fpga_[reg]; }
  // Stores the value; returns true when it carries a software trigger pulse.
  bool WriteFpga(uint8_t reg, uint8_t value);
  void SetTransferPixels(uint32_t pixels);

  bool Streaming() const;
  bool TriggerMode() const;
  Readout CurrentReadout() const;
  // Line length x frame length at the selected pixel clock.
  int64_t FrameTimeMicroseconds() const;

 private:
  std::array<uint16_t, 65536> registers_{};
  std::array<uint8_t, 256> fpga_{};
};

}  // namespace simcam
