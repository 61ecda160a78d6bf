// CZintor7200KVNXRSdk: the device object of the 7200KV-NXR. It knows the
// sensor: its initialisation sequence, windowing with skipping and binning,
// clock, gains, exposure in lines, mirroring and trigger mode.
//
// Construction probes the driver's slots and selects slot 0, whether or not a
// camera is attached there.
#pragma once

#include <cstdint>

#include "protocol/sensor_registers.h"
#include "device/ztr_sdk_lib_nxr.h"

// Clock modes of SetClock and GetClock.
inline constexpr int32_t kClockNormal = 0;  // 24 MHz
inline constexpr int32_t kClockHalf = 1;    // 12 MHz
inline constexpr int32_t kClockHigh = 2;    // 48 MHz

// SetWindow rejects its arguments with this result.
inline constexpr int32_t kWindowInvalid = 1;
inline constexpr uint32_t kMaxSubSampleMode = 20;
inline constexpr int32_t kRingBufferCount = 4;

// Shortest line the sensor runs in the skipping and in the binning modes.
inline constexpr int32_t kMinLineLengthSkip = 1336;
inline constexpr int32_t kMinLineLengthBin = 1816;

class CZintor7200KVNXRSdk : public CZTRSdkLibNXR {
 public:
  CZintor7200KVNXRSdk();
  ~CZintor7200KVNXRSdk() override;

  int32_t SetPixelWidth(int32_t value) override;

  int32_t SelectCamera(int32_t slot);
  void ResetState();
  int32_t InitializeSensor();
  int32_t SetWindow(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode);

  int32_t SetClock(int32_t mode);
  int32_t GetClock(uint8_t* mode);
  int32_t SetGlobalGain(int32_t gain);
  int32_t GetGlobalGain();
  int32_t SetColorGain(uint16_t reg, int32_t gain);
  int32_t GetColorGain(uint16_t reg, uint8_t* gain);
  // The low 16 bits of `lines`, kept within 1..16383.
  int32_t SetExposureLines(int32_t lines);
  int32_t GetExposureLines(uint16_t* value);
  int32_t SetMirrorH(int32_t on);
  int32_t SetMirrorV(int32_t on);
  int32_t ReadMirrorH();
  int32_t ReadMirrorV();
  int32_t SetTriggerMode(int32_t on);

  static int32_t GetDefaultGlobalGain() { return sensor::kUnityGain; }
  static int32_t GetMaxGlobalGain() { return sensor::kMaxGain; }
  static int32_t GetMinGlobalGain() { return 0; }
  static int32_t GetDefaultColorGain(uint16_t reg, uint8_t* value);
  static int32_t GetMaxColorGain(uint16_t reg, uint8_t* value);
  static int32_t GetMinColorGain(uint16_t reg, uint8_t* value);
  static int32_t GetDefaultExposureLines() { return sensor::kDefaultExposureLines; }
  static int32_t GetMaxExposureLines() { return sensor::kMaxExposureLines; }
  static bool IsColorGainRegister(uint16_t reg);

 private:
  int32_t SetMirror(uint16_t bit, int32_t on);
  int32_t ReadMirror(uint16_t statusBit);
  void ProgramWindow(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t readMode, int32_t outputWidth,
                     int32_t outputHeight, int32_t lineLength);
};
