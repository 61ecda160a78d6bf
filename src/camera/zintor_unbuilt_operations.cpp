// Acquisition, preview, file output and dialog operations whose subsystems are
// not built yet: they report the camera as not ready, as an object without a
// device does.
#include "camera/zintor.h"

int32_t CZintor::NotBuilt() {
  PushError(ZINTOR_ERR_NOT_READY);
  return 0;
}

int32_t CZintor::SetPreviewWindow(platform::WindowHandle, const platform::WindowRect&) { return NotBuilt(); }
int32_t CZintor::Preview() { return NotBuilt(); }
int32_t CZintor::CallBackPreview(platform::WindowHandle, void*, int32_t, int32_t) { return NotBuilt(); }
int32_t CZintor::StartPreview() { return NotBuilt(); }
int32_t CZintor::StopPreview() { return NotBuilt(); }
int32_t CZintor::Close() {
  frameReady = 0;
  return 1;
}
int32_t CZintor::Capture() { return NotBuilt(); }
int32_t CZintor::SnapShot(void*, int32_t, int32_t) { return NotBuilt(); }
int32_t CZintor::Trigger(platform::WindowHandle, void*, int32_t, int32_t) { return NotBuilt(); }
int32_t CZintor::GetImage(void*, int32_t, int32_t) { return NotBuilt(); }
int32_t CZintor::Record(const char*, int32_t, int32_t) { return NotBuilt(); }
int32_t CZintor::SaveImage(const char*, int32_t) { return NotBuilt(); }
int32_t CZintor::LoadMaskFile(const char*) { return NotBuilt(); }
int32_t CZintor::SaveMaskFile(const char*) { return NotBuilt(); }
int32_t CZintor::UpdateMaskData(int32_t) { return NotBuilt(); }
int32_t CZintor::SetAnalogDlg(platform::WindowHandle) { return NotBuilt(); }
int32_t CZintor::SetImageDlg(platform::WindowHandle) { return NotBuilt(); }
int32_t CZintor::SetCameraDlg(platform::WindowHandle) { return NotBuilt(); }
