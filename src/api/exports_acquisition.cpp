// Camera selection, preview, acquisition, recording, files and dialogs.
#include "api/export_support.h"
#include "dialogs/analog_dialog.h"
#include "dialogs/image_dialog.h"
#include "dialogs/video_format_dialog.h"

using api::AsWindow;
using api::Forward;

// This export and those after it share one pattern. Forward runs the lambda before it returns, so
// a by-value capture copies the caller's pointer, never the memory behind it. A 0 may come from
// the camera call or from a handle that is not registered.
int32_t Zintor_EnumDevice(int32_t handle, char* names) {
  return Forward(handle, 0, [=](CZintor& c) { return c.EnumDevice(names); });
}
// Unlike the GetDeviceName pair there is no length argument, so sizing the buffer is up to the
// caller.
int32_t Zintor_EnumDeviceW(int32_t handle, ZintorWChar* names) {
  return Forward(handle, 0, [=](CZintor& c) { return c.EnumDeviceW(names); });
}
int32_t Zintor_GetDeviceName(int32_t handle, int32_t number, char* buffer, int32_t length) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetDeviceName(number, buffer, length); });
}
int32_t Zintor_GetDeviceNameW(int32_t handle, int32_t number, ZintorWChar* buffer, int32_t length) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetDeviceNameW(number, buffer, length); });
}
int32_t Zintor_SetDeviceNumber(int32_t handle, int32_t number) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SetDeviceNumber(number); });
}

// The arguments reach the camera object without a range check here. Only the window goes through
// AsWindow.
int32_t Zintor_SetPreviewWindow(int32_t handle, ZintorWindow parent, int32_t x, int32_t y, int32_t width,
                                int32_t height) {
  // The braces fill the rectangle by position, so this order has to match the field order of
  // platform::WindowRect. A swap would still compile, since all four values are int32_t.
  const platform::WindowRect rect{x, y, width, height};
  return Forward(handle, 0, [=](CZintor& c) { return c.SetPreviewWindow(AsWindow(parent), rect); });
}
int32_t Zintor_Preview(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.Preview(); });
}
int32_t Zintor_CallBackPreview(int32_t handle, ZintorWindow window, void* buffer, int32_t size, int32_t rowOrder) {
  return Forward(handle, 0, [=](CZintor& c) { return c.CallBackPreview(AsWindow(window), buffer, size, rowOrder); });
}
int32_t Zintor_StartPreview(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.StartPreview(); });
}
int32_t Zintor_StopPreview(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.StopPreview(); });
}
// Works on the camera object only and does not call the chain's Release, which is what
// Zintor_Release does.
int32_t Zintor_Close(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.Close(); });
}
int32_t Zintor_Capture(int32_t handle) {
  return Forward(handle, 0, [](CZintor& c) { return c.Capture(); });
}
int32_t Zintor_SnapShot(int32_t handle, void* buffer, int32_t size, int32_t rowOrder) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SnapShot(buffer, size, rowOrder); });
}
int32_t Zintor_Trigger(int32_t handle, ZintorWindow window, void* buffer, int32_t size, int32_t rowOrder) {
  return Forward(handle, 0, [=](CZintor& c) { return c.Trigger(AsWindow(window), buffer, size, rowOrder); });
}
int32_t Zintor_GetImage(int32_t handle, void* buffer, int32_t size, int32_t rowOrder) {
  return Forward(handle, 0, [=](CZintor& c) { return c.GetImage(buffer, size, rowOrder); });
}
int32_t Zintor_Record(int32_t handle, const char* path, int32_t durationMs, int32_t showPreview) {
  return Forward(handle, 0, [=](CZintor& c) { return c.Record(path, durationMs, showPreview); });
}
// The conversion happens inside the lambda because WidePathToAnsi needs the camera object to hold
// the error code.
int32_t Zintor_RecordW(int32_t handle, const ZintorWChar* path, int32_t durationMs, int32_t showPreview) {
  return Forward(handle, 0, [=](CZintor& c) {
    // This buffer ends with the lambda, so Record has to be done with the pointer by the time it
    // returns.
    char narrow[api::kAnsiPathSize];
    // If the conversion fails, Record is not called. The result is 0 and ZINTOR_ERR_FILE, the
    // default code, is on the camera's stack.
    return api::WidePathToAnsi(c, path, narrow) ? c.Record(narrow, durationMs, showPreview) : 0;
  });
}

int32_t Zintor_SaveImage(int32_t handle, const char* path, int32_t format) {
  return Forward(handle, 0, [=](CZintor& c) { return c.SaveImage(path, format); });
}
// The two save exports end in different camera methods: the narrow one in SaveImage, this one in
// SaveCurrentImage. A change to one method therefore need not show in the other export.
int32_t Zintor_SaveImageW(int32_t handle, const ZintorWChar* path, int32_t format) {
  return Forward(handle, 0, [=](CZintor& c) {
    char narrow[api::kAnsiPathSize];
    // The wide save takes the image as it is, also before the first frame;
    // a path it cannot convert counts as a refused save (code 1).
    return api::WidePathToAnsi(c, path, narrow, ZINTOR_ERR_NOT_READY) ? c.SaveCurrentImage(narrow, format) : 0;
  });
}

// The path exports whose wide form only converts the path first.
#define ZINTOR_PATH_EXPORTS(X) \
  X(LoadMaskFile, LoadMaskFile, LoadMaskFileW) \
  X(SaveMaskFile, SaveMaskFile, SaveMaskFileW) \
  X(LoadConfigFile, LoadConfigFileA, LoadConfigFileW)

// `op` is the camera method, and the two names are pasted after Zintor_. The third row, for
// example, gives Zintor_LoadConfigFileA and Zintor_LoadConfigFileW, which both end in
// c.LoadConfigFile.
#define ZINTOR_DEFINE_PATH_EXPORT(op, narrowName, wideName)                         \
  int32_t Zintor_##narrowName(int32_t handle, const char* path) {                   \
    return Forward(handle, 0, [=](CZintor& c) { return c.op(path); });             \
  }                                                                                 \
  int32_t Zintor_##wideName(int32_t handle, const ZintorWChar* path) {              \
    return Forward(handle, 0, [=](CZintor& c) {                                     \
      char narrow[api::kAnsiPathSize];                                              \
      return api::WidePathToAnsi(c, path, narrow) ? c.op(narrow) : 0;               \
    });                                                                             \
  }
// Three rows give six functions. No semicolon follows because each expansion is a complete
// function body.
ZINTOR_PATH_EXPORTS(ZINTOR_DEFINE_PATH_EXPORT)
#undef ZINTOR_DEFINE_PATH_EXPORT

int32_t Zintor_UpdateMaskData(int32_t handle, int32_t which) {
  return Forward(handle, 0, [=](CZintor& c) { return c.UpdateMaskData(which); });
}

// The dialog exports call free functions that take the camera as an argument. The camera stays
// pinned until the dialog function returns.
int32_t Zintor_SetAnalogDlg(int32_t handle, ZintorWindow parent) {
  return Forward(handle, 0, [=](CZintor& c) { return dialogs::SetAnalogDlg(c, AsWindow(parent)); });
}
int32_t Zintor_SetImageDlg(int32_t handle, ZintorWindow parent) {
  return Forward(handle, 0, [=](CZintor& c) { return dialogs::SetImageDlg(c, AsWindow(parent)); });
}
int32_t Zintor_SetCameraDlg(int32_t handle, ZintorWindow parent) {
  return Forward(handle, 0, [=](CZintor& c) { return dialogs::SetCameraDlg(c, AsWindow(parent)); });
}
