// Format, exposure, mirrors, iris, the filter-value family, registers and I/O port.
#include "api/export_support.h"

using api::Forward;

int32_t Zintor_SetCaptureWindow(int32_t handle, int32_t width, int32_t height) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetCaptureWindow(width, height); });
}
// All six values have the same type, so a swapped pair would compile unnoticed. The order is
// total, start, effective, first horizontal and then vertical.
int32_t Zintor_SetCaptureWindowEx(int32_t handle, int32_t hTotal, int32_t hStart, int32_t hEffective, int32_t vTotal,
                                  int32_t vStart, int32_t vEffective) {
  return Forward(handle, 0, [=](CZintor& c) {
    return c.SetCaptureWindowEx(hTotal, hStart, hEffective, vTotal, vStart, vEffective);
  });
}
// With an unregistered handle the lambda does not run and the six outputs keep their old contents.
// Check the result before reading them.
int32_t Zintor_GetCaptureWindowEx(int32_t handle, int32_t* hTotal, int32_t* hStart, int32_t* hEffective,
                                  int32_t* vTotal, int32_t* vStart, int32_t* vEffective) {
  return Forward(handle, 0, [=](CZintor& c) {
    return c.GetCaptureWindowEx(hTotal, hStart, hEffective, vTotal, vStart, vEffective);
  });
}
int32_t Zintor_Width(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.Width(); });
}
int32_t Zintor_Height(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.Height(); });
}
int32_t Zintor_SetColorMode(int32_t handle, int32_t bits) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetColorMode(bits); });
}
// An unregistered handle gives -1 here, not the 0 of the setters, so a 0 from this getter came
// from the camera. GetSubSample and GetWaitTime work the same way.
int32_t Zintor_GetColorMode(int32_t handle) {
  return Forward(handle, -1, [](CZintor& c) { return c.GetColorMode(); });
}
int32_t Zintor_SetSubSample(int32_t handle, int32_t mode) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetSubSample(mode); });
}
int32_t Zintor_GetSubSample(int32_t handle) {
  return Forward(handle, -1, [](CZintor& c) { return c.GetSubSample(); });
}
int32_t Zintor_SetWaitTime(int32_t handle, int32_t milliseconds) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetWaitTime(milliseconds); });
}
int32_t Zintor_GetWaitTime(int32_t handle) {
  return Forward(handle, -1, [](CZintor& c) { return c.GetWaitTime(); });
}
int32_t Zintor_SetHalfClock(int32_t handle, int32_t clock) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetHalfClock(clock); });
}
// Forward does not touch `ok` when the handle is not registered. A caller that relies on it should
// set it to 0 before the call; this holds for the other getters with an `ok` argument too.
int32_t Zintor_GetHalfClock(int32_t handle, int32_t* ok) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetHalfClock(ok); });
}
// The structure is left as it was when the handle is not registered.
int32_t Zintor_GetCameraInfo(int32_t handle, ZintorCameraInfo* info) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetCameraInfo(info); });
}

int32_t Zintor_SetExposureTimeEx(int32_t handle, double exposure) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetExposureTimeEx(exposure); });
}
// The failure value must be written 0.0, because Forward takes its return type from it. With a
// plain 0 the type would be int, and an exposure of 12.5 would come back as 12.0.
double Zintor_GetExposureTimeEx(int32_t handle, int32_t* ok) {
  return Forward(handle, 0.0, [=](CZintor& c) { return c.GetExposureTimeEx(ok); });
}
// Takes whole microseconds and goes to a different camera method than the double-valued
// SetExposureTimeEx.
int32_t Zintor_SetRealExposureTime(int32_t handle, int32_t microseconds) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetRealExposureTime(microseconds); });
}
int32_t Zintor_GetRealExposureTime(int32_t handle, int32_t* ok) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetRealExposureTime(ok); });
}
int32_t Zintor_SetMirrorH(int32_t handle, int32_t mirror) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetMirrorH(mirror); });
}
int32_t Zintor_SetMirrorV(int32_t handle, int32_t mirror) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetMirrorV(mirror); });
}
// There is no `ok` argument and the failure value is 0, so a 0 stands for the camera's own 0 as
// well as for an unregistered handle. GetMirrorV shares this.
int32_t Zintor_GetMirrorH(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.GetMirrorH(); });
}
int32_t Zintor_GetMirrorV(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.GetMirrorV(); });
}
int32_t Zintor_SetAutoIris(int32_t handle, int32_t mode) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetAutoIris(mode); });
}
int32_t Zintor_GetAutoIris(int32_t handle, int32_t* ok) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetAutoIris(ok); });
}
// Needs 0.0 for the same reason as GetExposureTimeEx: the failure value fixes the return type as
// double.
double Zintor_GetTemperatureEx(int32_t handle, int32_t* ok) {
  return Forward(handle, 0.0, [=](CZintor& c) { return c.GetTemperatureEx(ok); });
}

// The named setters below all end here with a fixed id, so a change to this function reaches each
// of them. GetFilterValue plays the same part for the named getters.
int32_t Zintor_SetFilterValue(int32_t handle, int32_t id, int32_t value) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetFilterValue(id, value); });
}
int32_t Zintor_GetFilterValue(int32_t handle, int32_t id, int32_t* ok) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetFilterValue(id, ok); });
}

// Named members of the filter-value family: fixed ids of the table.
#define ZINTOR_NAMED_FILTERS(X) \
  X(Brightness, 1) \
  X(Contrast, 2) \
  X(Hue, 3) \
  X(Saturation, 4) \
  X(Sharpness, 5) \
  X(BayerGainRGB, 6) \
  X(BayerGainRed, 7) \
  X(BayerGainGreen, 8) \
  X(BayerGainBlue, 9) \
  X(BayerGainAuto, 10) \
  X(Gamma, 11) \
  X(BayerMode, 12) \
  X(GlobalGain, 13) \
  X(ColorGainRed, 14) \
  X(ColorGainGreen1, 15) \
  X(ColorGainGreen2, 16) \
  X(ColorGainBlue, 17) \
  X(ExposureTime, 18) \
  X(GrayMode, 19) \
  X(GrayGainR, 20) \
  X(GrayGainG1, 21) \
  X(GrayGainG2, 22) \
  X(GrayGainB, 23) \
  X(GrayOffsetR, 24) \
  X(GrayOffsetG1, 25) \
  X(GrayOffsetG2, 26) \
  X(GrayOffsetB, 27) \
  X(Peltier, 100) \
  X(DotFilter, 102) \
  X(MaskFilter, 103)

// Each row becomes a setter and a getter that differ from their neighbours only in the id.
// X(BayerGainRed, 7), for example, makes Zintor_SetBayerGainRed(handle, v) call
// Zintor_SetFilterValue(handle, 7, v).
#define ZINTOR_DEFINE_NAMED_FILTER(name, id)                                                         \
  int32_t Zintor_Set##name(int32_t handle, int32_t value) { return Zintor_SetFilterValue(handle, id, value); } \
  int32_t Zintor_Get##name(int32_t handle, int32_t* ok) { return Zintor_GetFilterValue(handle, id, ok); }
// Thirty rows give sixty functions. Id 101 is not in the list because the list would also define a
// setter; Zintor_GetTemperature below reads it by hand.
ZINTOR_NAMED_FILTERS(ZINTOR_DEFINE_NAMED_FILTER)
#undef ZINTOR_DEFINE_NAMED_FILTER

int32_t Zintor_GetTemperature(int32_t handle, int32_t* ok) { return Zintor_GetFilterValue(handle, 101, ok); }

// The short-address register exports use the low 8 bits of the address.
int32_t Zintor_ReadRegister(int32_t handle, int32_t address, int32_t* ok) {
  // An address of 0x130 reads register 0x30, and -1 reads 0xFF. Out-of-range addresses wrap
  // instead of failing.
  return Forward(handle, 0, [=](CZintor& c) { return c.ReadRegister(address & 0xFF, ok); });
}
// Calls the same camera method as Zintor_ReadRegister but passes the address whole, so 0x130 stays
// 0x130.
int32_t Zintor_ReadRegisterEx(int32_t handle, int32_t address, int32_t* ok) {
  return Forward(handle, 0, [=](CZintor& c) { return c.ReadRegister(address, ok); });
}
int32_t Zintor_WriteRegister(int32_t handle, int32_t address, int32_t value) {
  // The value is cut to its low 16 bits as well: 0x12345 is written as 0x2345, and -1 as 0xFFFF.
  return Forward(handle, 0, [=](CZintor& c) { return c.WriteRegister(address & 0xFF, value & 0xFFFF); });
}
// Neither address nor value is masked here, so the camera method sees exactly what the caller
// passed.
int32_t Zintor_WriteRegisterEx(int32_t handle, int32_t address, int32_t value) {
  return Forward(handle, 0, [=](CZintor& c) { return c.WriteRegister(address, value); });
}
// Uses the short 8-bit address like Zintor_ReadRegister, but goes to the camera's separate Fpga
// method.
int32_t Zintor_Fpga_ReadRegister(int32_t handle, int32_t address, int32_t* ok) {
  return Forward(handle, 0, [=](CZintor& c) { return c.FpgaReadRegister(address & 0xFF, ok); });
}
// Masks as Zintor_WriteRegister does: 8 bits of address, 16 bits of value.
int32_t Zintor_Fpga_WriteRegister(int32_t handle, int32_t address, int32_t value) {
  return Forward(handle, 0, [=](CZintor& c) { return c.FpgaWriteRegister(address & 0xFF, value & 0xFFFF); });
}
// The address is passed on whole, unlike in the short register exports.
int32_t Zintor_ReadSromID(int32_t handle, int32_t address, int32_t* ok) {
  return Forward(handle, 0, [=](CZintor& c) { return c.ReadSromID(address, ok); });
}
int32_t Zintor_WriteSromID(int32_t handle, int32_t address, int32_t value) {
  return Forward(handle, 0, [=](CZintor& c) { return c.WriteSromID(address, value); });
}
// The last two parameters are accepted but ignored; only `port` reaches the camera.
int32_t Zintor_GetIOPort(int32_t handle, uint8_t* port, void*, int32_t) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetIOPort(port); });
}
// The value goes on unmasked, although GetIOPort reads into a single byte.
int32_t Zintor_SetIOPort(int32_t handle, int32_t value) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetIOPort(value); });
}
