// Lifecycle, error reporting and the operations this camera does not have.
#include "api/export_support.h"
#include "platform/text_encoding.h"

namespace api {

// The narrow text is UTF-8, whatever the function's name says. On failure the caller must not use
// `out`.
bool WidePathToAnsi(CZintor& camera, const ZintorWChar* wide, char (&out)[kAnsiPathSize], int32_t code) {
  if (platform::WideToUtf8(wide, out, kAnsiPathSize)) return true;
  camera.PushError(code);
  return false;
}

namespace {

// One behaviour behind Fps, the internal-correction pair and SetCrossbar.
int32_t NotSupported(int32_t handle) {
  // The callers' value and pointer arguments are dropped, so an output such as the one of
  // Zintor_Fps is never written.
  return Forward(handle, 0, [](CZintor& camera) {
    camera.NotifyError(ZINTOR_ERR_NOT_SUPPORTED);
    return 0;
  });
}

// One behaviour behind GetSamplingRate and GetVideoFormat.
int32_t NoValue(int32_t handle, int32_t* ok) {
  // Reports failure through `ok` alone and records no error code. A null `ok` is accepted, and an
  // unregistered handle leaves *ok as it was.
  return Forward(handle, 0, [ok](CZintor&) {
    if (ok) *ok = 0;
    return 0;
  });
}

// The result tells two cases apart: -1 comes from a registered camera, 0 from a handle that is not
// registered.
int32_t ConfigFilterNotSupported(int32_t handle) {
  return Forward(handle, 0, [](CZintor& camera) {
    camera.PushError(ZINTOR_ERR_NOT_SUPPORTED);
    return -1;
  });
}

}  // namespace
}  // namespace api

using api::Forward;

// Needs no handle, so it can be called before Zintor_Initialize.
int32_t Zintor_GetDllVersion(void) { return ZINTOR_DLL_VERSION; }

int32_t Zintor_Initialize(ZintorWindow notifyWindow) {
  // The instance must be registered first, because Forward finds the camera through its handle. 0
  // is kept for "no instance".
  const int32_t handle = SdkChain().CreateInstance();
  if (handle == 0) return 0;
  // The handle stands whatever initialisation does: its codes are on the stack.
  Forward(handle, 0, [notifyWindow](CZintor& camera) { return camera.Initialize(api::AsWindow(notifyWindow)); });
  return handle;
}

// Goes straight to the chain, without pinning the camera as Forward would.
int32_t Zintor_Release(int32_t handle) { return SdkChain().Release(handle); }

// This is also where the codes left by Zintor_Initialize are fetched.
int32_t Zintor_GetLastError(int32_t handle) {
  return Forward(handle, 0, [](CZintor& camera) { return camera.PopError(); });
}

// Gives 0 for every handle, registered or not, and never writes through the pointer.
int32_t Zintor_GetStatus(int32_t, void*) { return 0; }

// The rate is ignored, and both outcomes of Forward are 0, so the result says nothing about the
// handle.
int32_t Zintor_SetSamplingRate(int32_t handle, int32_t) {
  return Forward(handle, 0, [](CZintor&) { return 0; });
}
int32_t Zintor_GetSamplingRate(int32_t handle, int32_t* ok) { return api::NoValue(handle, ok); }
int32_t Zintor_GetVideoFormat(int32_t handle, int32_t* ok) { return api::NoValue(handle, ok); }

int32_t Zintor_Fps(int32_t handle, int32_t*) { return api::NotSupported(handle); }
int32_t Zintor_GetInternalCorrection(int32_t handle, int32_t*) { return api::NotSupported(handle); }
int32_t Zintor_SetInternalCorrection(int32_t handle, int32_t) { return api::NotSupported(handle); }
int32_t Zintor_SetCrossbar(int32_t handle, int32_t) { return api::NotSupported(handle); }

int32_t Zintor_GetConfigFilter(int32_t handle) { return api::ConfigFilterNotSupported(handle); }
int32_t Zintor_SetConfigFilter(int32_t handle, int32_t) { return api::ConfigFilterNotSupported(handle); }
