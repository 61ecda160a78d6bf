// Image sensor of the 7200KV-NXR: geometry and the registers the library and
// the simulated camera both use.
#pragma once

#include <cstdint>

namespace sensor {

inline constexpr int32_t kWidth = 3856;
inline constexpr int32_t kHeight = 2764;
// The window registers address the pixel array with these offsets.
inline constexpr int32_t kColumnAddressOffset = 32;
inline constexpr int32_t kRowAddressOffset = 8;

inline constexpr uint16_t kRegModeStatus = 0x0100;  // bit 0: horizontal mirror, bit 1: vertical mirror
inline constexpr uint16_t kRegGroupedHold = 0x0104;
inline constexpr uint16_t kRegPixelClockDivider = 0x0302;
inline constexpr uint16_t kRegOutputClockDivider = 0x030A;
inline constexpr uint16_t kRegFrameLength = 0x0340;
inline constexpr uint16_t kRegLineLength = 0x0342;
inline constexpr uint16_t kRegColumnStart = 0x0344;
inline constexpr uint16_t kRegRowStart = 0x0346;
inline constexpr uint16_t kRegColumnEnd = 0x0348;
inline constexpr uint16_t kRegRowEnd = 0x034A;
inline constexpr uint16_t kRegOutputWidth = 0x034C;
inline constexpr uint16_t kRegOutputHeight = 0x034E;
inline constexpr uint16_t kRegScalingMode = 0x0400;
inline constexpr uint16_t kRegScaleM = 0x0404;
inline constexpr uint16_t kRegExposureLines = 0x3012;
inline constexpr uint16_t kRegAnalogControl = 0x3016;
inline constexpr uint16_t kRegReset = 0x301A;
inline constexpr uint16_t kRegReadMode = 0x3040;
inline constexpr uint16_t kRegGainGreen1 = 0x3056;
inline constexpr uint16_t kRegGainBlue = 0x3058;
inline constexpr uint16_t kRegGainRed = 0x305A;
inline constexpr uint16_t kRegGainGreen2 = 0x305C;
inline constexpr uint16_t kRegGlobalGain = 0x305E;

// Read mode 0x3040.
inline constexpr uint16_t kReadModeMirrorH = 0x4000;
inline constexpr uint16_t kReadModeMirrorV = 0x8000;
inline constexpr uint16_t kReadModeColumnSkipMask = 0x003F;  // x odd increment
inline constexpr uint16_t kReadModeRowSkipMask = 0x01C0;     // y odd increment
inline constexpr int kReadModeRowSkipShift = 6;
inline constexpr uint16_t kReadModeBinning = 0x0C00;

// Status register 0x0100 reports the mirrors.
inline constexpr uint16_t kStatusMirrorH = 0x0001;
inline constexpr uint16_t kStatusMirrorV = 0x0002;

// Reset register 0x301A.
inline constexpr uint16_t kResetSoftReset = 0x0001;
inline constexpr uint16_t kResetRestart = 0x0002;
inline constexpr uint16_t kResetStreaming = 0x0004;

// Gain registers hold the gain in bits 0..6 beside fixed control bits.
inline constexpr uint16_t kGainControlBits = 0x1100;
inline constexpr uint16_t kGainMask = 0x7F;
inline constexpr int32_t kUnityGain = 64;
inline constexpr int32_t kMaxGain = 127;

inline constexpr int32_t kDefaultExposureLines = 2600;

// Blanking the sensor adds around the output: line length is at least the
// output width plus kLineBlanking, frame length the output height plus kFrameBlanking.
inline constexpr int32_t kLineBlanking = 254;
inline constexpr int32_t kFrameBlanking = 485;
inline constexpr uint16_t kMaxExposureLines = 0x3FFF;

// Pixel clock dividers of the three clock modes; the base clock is 48 MHz.
inline constexpr uint16_t kDividerNormal = 2;  // 24 MHz
inline constexpr uint16_t kDividerHalf = 4;    // 12 MHz
inline constexpr uint16_t kDividerHigh = 1;    // 48 MHz
inline constexpr int32_t kBaseClockMHz = 48;

}  // namespace sensor
