// Command-line demo: drives the camera through the SDK's exports, the way an
// application does, against the simulated camera.
#include <cstdio>
#include <vector>

#include "zintor/ZintorHost.h"
#include "zintor/ZintorSdk.h"

namespace {

// Bytes reserved for each camera name in the enumeration buffer.
constexpr int kNameChars = 256;

// Asks again after each code until 0 comes back, so 0 stands for an empty stack.
void PrintErrors(int32_t camera) {
  for (int32_t code = Zintor_GetLastError(camera); code != 0; code = Zintor_GetLastError(camera))
    std::printf("  error code %d on the stack\n", code);
}

void PrintCameras(int32_t camera) {
  // Room for 32 names of 256 bytes each, zero-filled. Name i starts at i * 256, so the third
  // begins at byte 512.
  std::vector<char> names(32 * kNameChars);
  const int32_t count = Zintor_EnumDevice(camera, names.data());
  std::printf("cameras found: %d\n", count);
  for (int32_t i = 0; i < count; ++i) std::printf("  %s\n", &names[i * kNameChars]);
}

void PrintCameraInfo(int32_t camera) {
  ZintorCameraInfo info{};
  // The struct carries its own size, which is set before the call; the braces above have zeroed
  // the other fields.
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
  // The third and sixth outputs are sizes: he and ve are printed as width and height, hs and vs as
  // the position, ht and vt as the totals.
  Zintor_GetCaptureWindowEx(camera, &ht, &hs, &he, &vt, &vs, &ve);
  std::printf("format: window %d x %d at (%d, %d) of %d x %d, colour mode %d bits, sub-sampling %d, "
              "wait %d ms, clock %d\n",
              he, ve, hs, vs, ht, vt, Zintor_GetColorMode(camera), Zintor_GetSubSample(camera),
              Zintor_GetWaitTime(camera), Zintor_GetHalfClock(camera, &ok));
}

void PrintAnalog(int32_t camera) {
  int32_t ok = 0;
  // The order in which these arguments are evaluated is unspecified, so none of the calls may rely
  // on another having run first.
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

// Frame width or height of a window edge under a sub-sampling mode.
int32_t Divided(int32_t size, int32_t subSample) {
  // Skipping and binning by the same factor give the same frame size. Division rounds down: 1281
  // halved is 640.
  switch (subSample) {
    case 1:
    case 17:
      return size / 2;
    case 2:
    case 18:
      return size / 4;
    default:
      return size;
  }
}

// One snapshot in the current colour mode, and the mean level of each channel.
void TakeSnapshot(int32_t camera) {
  int32_t ht = 0, hs = 0, he = 0, vt = 0, vs = 0, ve = 0;
  Zintor_GetCaptureWindowEx(camera, &ht, &hs, &he, &vt, &vs, &ve);
  // The capture window is in sensor pixels and the frame is smaller under sub-sampling: 1280 x
  // 1024 in mode 2 gives 320 x 256.
  const int32_t width = Divided(he, Zintor_GetSubSample(camera));
  const int32_t height = Divided(ve, Zintor_GetSubSample(camera));
  // Significant bits as reported: 8, 12, 24, 32, 44, 60.
  const int32_t reported = Zintor_GetColorMode(camera);
  // 12, 44 and 60 count significant bits, not storage, so they map to 2, 6 and 8 bytes by hand.
  // The others divide evenly: 24 bits are 3 bytes.
  const int32_t pixelBytes = reported == 12 ? 2 : reported == 44 ? 6 : reported == 60 ? 8 : reported / 8;
  const bool wide = pixelBytes == 2 || pixelBytes >= 6;  // 16-bit channels
  const int32_t channels = pixelBytes == 1 || pixelBytes == 2 ? 1 : 3;  // B, G, R; the fourth is padding
  // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes are 15, and (15 + 3) & ~3 is
  // 16.
  const int32_t stride = (width * pixelBytes + 3) & ~3;
  // Must come before the allocation, where a negative size would turn into a huge unsigned one. It
  // also catches a negative colour mode: -1 / 8 is 0 bytes.
  if (width <= 0 || height <= 0 || pixelBytes <= 0) {
    std::printf("snapshot: no frame size\n");
    return;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(stride) * height);
  if (!Zintor_SnapShot(camera, frame.data(), static_cast<int32_t>(frame.size()), 1)) {
    std::printf("snapshot: failed\n");
    return;
  }
  double sums[3] = {};
  // The distance between pixels in samples, padding included: 4 for 32 bits, 6 / 2 = 3 for 48 and
  // 8 / 2 = 4 for 64. The loop below still adds up only the first three.
  const int32_t step = pixelBytes / (wide ? 2 : 1);  // samples per pixel
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = frame.data() + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        const size_t sample = static_cast<size_t>(x) * step + c;
        // 16-bit samples are put together with the low byte first: 0x34, 0x12 gives 0x1234, or
        // 4660.
        sums[c] += wide ? (row[2 * sample] | row[2 * sample + 1] << 8) : row[sample];
      }
    }
  }
  const double pixels = static_cast<double>(width) * height;
  std::printf("snapshot: %d x %d, %d bits per pixel, mean level", width, height, pixelBytes * 8);
  if (channels == 1) {
    std::printf(" %.1f\n", sums[0] / pixels);
  } else {
    std::printf(" B %.1f G %.1f R %.1f\n", sums[0] / pixels, sums[1] / pixels, sums[2] / pixels);
  }
}

}  // namespace

// The order matters: the message window comes first because Zintor_Initialize takes it, and it is
// destroyed last, after the camera is released and the queue has been read.
int main() {
  std::printf("Zintor_GetDllVersion: %d (0x%08X)\n", Zintor_GetDllVersion(),
              static_cast<unsigned>(Zintor_GetDllVersion()));
  ZintorWindow window = ZintorHost_CreateMessageWindow();
  const int32_t camera = Zintor_Initialize(window);
  // 0 is not a valid handle, so nothing below may run with it.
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
  TakeSnapshot(camera);
  // Shows codes that were added since the first pass, for example by the snapshot.
  PrintErrors(camera);
  std::printf("Zintor_Release: %d\n", Zintor_Release(camera));
  ZintorHostMessage message;
  // Counted after the release, so messages posted up to and during that call are included. The
  // loop ends when no message is returned.
  int notifications = 0;
  while (ZintorHost_GetMessage(window, &message, 0)) ++notifications;
  std::printf("notifications received: %d\n", notifications);
  ZintorHost_DestroyWindow(window);
  return 0;
}
