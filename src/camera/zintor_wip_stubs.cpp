// Temporary: device-dependent operations until the device layer is wired.
#include "camera/zintor.h"
// The window is kept even though the call reports failure.
int32_t CZintor::Initialize(platform::WindowHandle window) { notifyWindow = window; PushError(1); return 0; }
// These three do nothing, so callers can run their usual save, load and apply sequence, but no
// setting is kept or sent.
void CZintor::ApplyAnalogSettings() {}
void CZintor::SaveSettings(int32_t) {}
void CZintor::LoadSettings(int32_t) {}
// CheckReady is evaluated first for its effects, and the && false then makes the result 0 whatever
// it returned. The name buffer is not written, not even to empty its entries.
int32_t CZintor::EnumDevice(char*) { return CheckReady() && false; }
int32_t CZintor::EnumDeviceW(ZintorWChar*) { return CheckReady() && false; }
int32_t CZintor::GetDeviceName(int32_t, char*, int32_t) { return CheckReady() && false; }
int32_t CZintor::GetDeviceNameW(int32_t, ZintorWChar*, int32_t) { return CheckReady() && false; }
int32_t CZintor::SetDeviceNumber(int32_t) { return CheckReady() && false; }
int32_t CZintor::SetCaptureWindow(int32_t, int32_t) { return CheckReady() && false; }
int32_t CZintor::SetCaptureWindowEx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return CheckReady() && false; }
// ok is left unwritten here, so a caller must set it beforehand to be able to read it.
int32_t CZintor::GetHalfClock(int32_t*) { return CheckReady() && false; }
int32_t CZintor::GetCameraInfo(ZintorCameraInfo*) { return CheckReady() && false; }
int32_t CZintor::SetExposureTimeEx(double) { return CheckReady() && false; }
// The false converts to 0.0, so no -1.0 comes back from this one.
double CZintor::GetExposureTimeEx(int32_t*) { return CheckReady() && false; }
int32_t CZintor::SetRealExposureTime(int32_t) { return CheckReady() && false; }
int32_t CZintor::GetRealExposureTime(int32_t*) { return CheckReady() && false; }
int32_t CZintor::SetMirrorH(int32_t) { return CheckReady() && false; }
int32_t CZintor::SetMirrorV(int32_t) { return CheckReady() && false; }
// The 0 reads the same as a mirror that is switched off.
int32_t CZintor::GetMirrorH() { return CheckReady() && false; }
int32_t CZintor::GetMirrorV() { return CheckReady() && false; }
double CZintor::GetTemperatureEx(int32_t*) { return CheckReady() && false; }
int32_t CZintor::SetFilterValue(int32_t, int32_t) { return CheckReady() && false; }
// As with the register, SROM and port reads below, the output pointer is not touched; only the 0
// result shows that no value arrived.
int32_t CZintor::GetFilterValue(int32_t, int32_t*) { return CheckReady() && false; }
int32_t CZintor::ReadRegister(int32_t, int32_t*) { return CheckReady() && false; }
int32_t CZintor::WriteRegister(int32_t, int32_t) { return CheckReady() && false; }
int32_t CZintor::FpgaReadRegister(int32_t, int32_t*) { return CheckReady() && false; }
int32_t CZintor::FpgaWriteRegister(int32_t, int32_t) { return CheckReady() && false; }
int32_t CZintor::ReadSromID(int32_t, int32_t*) { return CheckReady() && false; }
int32_t CZintor::WriteSromID(int32_t, int32_t) { return CheckReady() && false; }
int32_t CZintor::GetIOPort(uint8_t*) { return CheckReady() && false; }
int32_t CZintor::SetIOPort(int32_t) { return CheckReady() && false; }
void CZintor::ProcessFrame() {}
// Unlike its neighbors this returns real state: the slot is the selected camera number, read by an
// atomic load.
int32_t CZintor::CurrentSlot() const { return deviceNumber.load(); }
