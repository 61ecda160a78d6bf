// Command-line demo: drives the camera through the SDK's exports, the way an
// application does, against the simulated camera.
#include <cstdio>
#include <vector>

#include "zintor/ZintorHost.h"
#include "zintor/ZintorSdk.h"

namespace {

constexpr int kNameChars = 256;

void PrintErrors(int32_t camera) {
  for (int32_t code = Zintor_GetLastError(camera); code != 0; code = Zintor_GetLastError(camera))
    std::printf("  error code %d on the stack\n", code);
}

void PrintCameras(int32_t camera) {
  std::vector<char> names(32 * kNameChars);
  const int32_t count = Zintor_EnumDevice(camera, names.data());
  std::printf("cameras found: %d\n", count);
  for (int32_t i = 0; i < count; ++i) std::printf("  %s\n", &names[i * kNameChars]);
}

void PrintCameraInfo(int32_t camera) {
  ZintorCameraInfo info{};
  info.size = sizeof(info);
  if (!Zintor_GetCameraInfo(camera, &info)) {
    std::printf("camera information: not available\n");
    return;
  }
  std::printf("camera information: sensor %d x %d, global gain %d..%d, colour gain %d..%d, exposure %d..%d lines\n",
              info.sensorWidth, info.sensorHeight, info.globalGainMin, info.globalGainMax, info.colorGainMin,
              info.colorGainMax, info.exposureMinLines, info.exposureMaxLines);
}

void PrintFormat(int32_t camera) {
  int32_t ht = 0, hs = 0, he = 0, vt = 0, vs = 0, ve = 0, ok = 0;
  Zintor_GetCaptureWindowEx(camera, &ht, &hs, &he, &vt, &vs, &ve);
  std::printf("format: window %d x %d at (%d, %d) of %d x %d, colour mode %d bits, sub-sampling %d, "
              "wait %d ms, clock %d\n",
              he, ve, hs, vs, ht, vt, Zintor_GetColorMode(camera), Zintor_GetSubSample(camera),
              Zintor_GetWaitTime(camera), Zintor_GetHalfClock(camera, &ok));
}

void PrintAnalog(int32_t camera) {
  int32_t ok = 0;
  std::printf("analog: global gain %d, gains R %d G1 %d G2 %d B %d, exposure %d lines = %d us, mirror H %d V %d, "
              "auto iris %d\n",
              Zintor_GetGlobalGain(camera, &ok), Zintor_GetColorGainRed(camera, &ok),
              Zintor_GetColorGainGreen1(camera, &ok), Zintor_GetColorGainGreen2(camera, &ok),
              Zintor_GetColorGainBlue(camera, &ok), Zintor_GetExposureTime(camera, &ok),
              Zintor_GetRealExposureTime(camera, &ok), Zintor_GetMirrorH(camera), Zintor_GetMirrorV(camera),
              Zintor_GetAutoIris(camera, &ok));
  std::printf("image: brightness %d, contrast %d, hue %d, saturation %d, sharpness %d, gamma %d, "
              "white balance R %d G %d B %d, Bayer mode %d\n",
              Zintor_GetBrightness(camera, &ok), Zintor_GetContrast(camera, &ok), Zintor_GetHue(camera, &ok),
              Zintor_GetSaturation(camera, &ok), Zintor_GetSharpness(camera, &ok), Zintor_GetGamma(camera, &ok),
              Zintor_GetBayerGainRed(camera, &ok), Zintor_GetBayerGainGreen(camera, &ok),
              Zintor_GetBayerGainBlue(camera, &ok), Zintor_GetBayerMode(camera, &ok));
}

}  // namespace

int main() {
  std::printf("Zintor_GetDllVersion: %d (0x%08X)\n", Zintor_GetDllVersion(),
              static_cast<unsigned>(Zintor_GetDllVersion()));
  ZintorWindow window = ZintorHost_CreateMessageWindow();
  const int32_t camera = Zintor_Initialize(window);
  if (camera == 0) {
    std::printf("Zintor_Initialize failed\n");
    return 1;
  }
  std::printf("instance handle: %d\n", camera);
  PrintErrors(camera);
  PrintCameras(camera);
  PrintCameraInfo(camera);
  PrintFormat(camera);
  PrintAnalog(camera);
  PrintErrors(camera);
  std::printf("Zintor_Release: %d\n", Zintor_Release(camera));
  ZintorHostMessage message;
  int notifications = 0;
  while (ZintorHost_GetMessage(window, &message, 0)) ++notifications;
  std::printf("notifications received: %d\n", notifications);
  ZintorHost_DestroyWindow(window);
  return 0;
}
