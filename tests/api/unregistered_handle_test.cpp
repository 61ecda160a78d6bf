// Every export called with a handle that is not registered returns its
// failure value and touches nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "zintor/ZintorSdk.h"

namespace {

// The tests here create no instance, so nothing registers this handle. It is not 0, which the
// other tests take as the sign of a failed initialisation.
constexpr int32_t kUnknown = 0x13572468;

// One row of the table below. The closure already holds its arguments, so one loop can run exports
// of quite different signatures.
struct IntCase {
  // Without the Zintor_ prefix, which the test adds when it reports a failure.
  const char* name;
  std::function<int32_t()> call;
  // Kept for each row because it is not the same everywhere: GetColorMode, GetSubSample and
  // GetWaitTime give -1, the other rows 0.
  int32_t failure;
};

// Everything the calls could write through if they wrongly did, filled with
// a pattern; paths and names stay terminated so a wrong read stays inside.
struct OutBuffers {
  // That is 8192 bytes. The calls that take a length pass only 64, so a write somewhat beyond it
  // still lands in here and is noticed.
  char text[32 * 256];  // room for a whole enumeration
  ZintorWChar wide[64];
  // Six, because GetCaptureWindowEx takes six separate outputs, i to i + 5. The other rows use
  // just the first.
  int32_t ints[6];
  uint8_t byte;
  ZintorCameraInfo info;

  // The pattern must go in first, as it covers the whole object; the terminators and the size then
  // replace parts of it.
  static void Fill(OutBuffers& b) {
    // Each int32_t becomes 0xA5A5A5A5, so even a stray 0 or 1 changes it. In a zeroed buffer a
    // written 0 would go unseen. The memset also sets any padding, which the byte comparison in
    // Same includes.
    std::memset(&b, 0xA5, sizeof b);
    b.text[sizeof b.text - 1] = '\0';
    b.wide[std::size(b.wide) - 1] = 0;
    // A correct size, so that a bad one cannot be the reason why GetCameraInfo fails.
    b.info.size = static_cast<int32_t>(sizeof(ZintorCameraInfo));
  }
  // Compares raw bytes, padding included, so both sides must come from Fill or from a memcpy of
  // its result. A plain assignment need not carry the padding over.
  static bool Same(const OutBuffers& a, const OutBuffers& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// The closures in the table keep raw pointers into this object. As a static it stays at one
// address and outlives them, and the test can restore its contents between calls without building
// the table again.
OutBuffers& Buffers() {
  static OutBuffers buffers;
  return buffers;
}

// Builds the table without calling any export; the calls happen when the test runs the closures.
// The arguments are mostly ordinary ones, with null for windows and similar pointers, so that the
// unknown handle is what each call has to fail on.
std::vector<IntCase> IntExports() {
  const int32_t h = kUnknown;
  OutBuffers& b = Buffers();
  // The closures capture these plain pointers. Using b inside a [=] closure would copy the whole
  // OutBuffers into it, and the call would no longer aim at the bytes the test compares.
  char* t = b.text;
  ZintorWChar* w = b.wide;
  int32_t* i = b.ints;
  uint8_t* byte = &b.byte;
  ZintorCameraInfo* info = &b.info;
  // A new export that returns int32_t is covered only once it has a row here or, if it has the
  // plain setter or getter form, an entry in the arrays of NamedFiltersAllFail.
  return {
      {"Release", [=] { return Zintor_Release(h); }, 0},
      {"GetLastError", [=] { return Zintor_GetLastError(h); }, 0},
      {"GetStatus", [=] { return Zintor_GetStatus(h, nullptr); }, 0},
      {"EnumDevice", [=] { return Zintor_EnumDevice(h, t); }, 0},
      {"EnumDeviceW", [=] { return Zintor_EnumDeviceW(h, w); }, 0},
      {"GetDeviceName", [=] { return Zintor_GetDeviceName(h, 0, t, 64); }, 0},
      {"GetDeviceNameW", [=] { return Zintor_GetDeviceNameW(h, 0, w, 64); }, 0},
      {"SetDeviceNumber", [=] { return Zintor_SetDeviceNumber(h, 0); }, 0},
      {"SetPreviewWindow", [=] { return Zintor_SetPreviewWindow(h, nullptr, 0, 0, 10, 10); }, 0},
      {"Preview", [=] { return Zintor_Preview(h); }, 0},
      {"CallBackPreview", [=] { return Zintor_CallBackPreview(h, nullptr, t, 64, 1); }, 0},
      {"StartPreview", [=] { return Zintor_StartPreview(h); }, 0},
      {"StopPreview", [=] { return Zintor_StopPreview(h); }, 0},
      {"Close", [=] { return Zintor_Close(h); }, 0},
      {"Capture", [=] { return Zintor_Capture(h); }, 0},
      {"SnapShot", [=] { return Zintor_SnapShot(h, t, 64, 1); }, 0},
      {"Trigger", [=] { return Zintor_Trigger(h, nullptr, t, 64, 1); }, 0},
      {"GetImage", [=] { return Zintor_GetImage(h, t, 64, 1); }, 0},
      {"Record", [=] { return Zintor_Record(h, "/tmp/x.avi", 10, 0); }, 0},
      {"RecordW", [=] { return Zintor_RecordW(h, w, 10, 0); }, 0},
      {"SetCaptureWindow", [=] { return Zintor_SetCaptureWindow(h, 100, 100); }, 0},
      {"SetCaptureWindowEx", [=] { return Zintor_SetCaptureWindowEx(h, 1, 0, 1, 1, 0, 1); }, 0},
      {"GetCaptureWindowEx", [=] { return Zintor_GetCaptureWindowEx(h, i, i + 1, i + 2, i + 3, i + 4, i + 5); }, 0},
      {"Width", [=] { return Zintor_Width(h); }, 0},
      {"Height", [=] { return Zintor_Height(h); }, 0},
      {"SetColorMode", [=] { return Zintor_SetColorMode(h, 8); }, 0},
      {"GetColorMode", [=] { return Zintor_GetColorMode(h); }, -1},
      {"SetSubSample", [=] { return Zintor_SetSubSample(h, 0); }, 0},
      {"GetSubSample", [=] { return Zintor_GetSubSample(h); }, -1},
      {"SetWaitTime", [=] { return Zintor_SetWaitTime(h, 5); }, 0},
      {"GetWaitTime", [=] { return Zintor_GetWaitTime(h); }, -1},
      {"SetHalfClock", [=] { return Zintor_SetHalfClock(h, 1); }, 0},
      {"GetHalfClock", [=] { return Zintor_GetHalfClock(h, i); }, 0},
      {"SetSamplingRate", [=] { return Zintor_SetSamplingRate(h, 1); }, 0},
      {"GetSamplingRate", [=] { return Zintor_GetSamplingRate(h, i); }, 0},
      {"GetVideoFormat", [=] { return Zintor_GetVideoFormat(h, i); }, 0},
      {"GetCameraInfo", [=] { return Zintor_GetCameraInfo(h, info); }, 0},
      {"SetExposureTimeEx", [=] { return Zintor_SetExposureTimeEx(h, 1.0); }, 0},
      {"SetRealExposureTime", [=] { return Zintor_SetRealExposureTime(h, 1000); }, 0},
      {"GetRealExposureTime", [=] { return Zintor_GetRealExposureTime(h, i); }, 0},
      {"SetMirrorH", [=] { return Zintor_SetMirrorH(h, 1); }, 0},
      {"SetMirrorV", [=] { return Zintor_SetMirrorV(h, 1); }, 0},
      {"GetMirrorH", [=] { return Zintor_GetMirrorH(h); }, 0},
      {"GetMirrorV", [=] { return Zintor_GetMirrorV(h); }, 0},
      {"SetAutoIris", [=] { return Zintor_SetAutoIris(h, 1); }, 0},
      {"GetAutoIris", [=] { return Zintor_GetAutoIris(h, i); }, 0},
      {"SetFilterValue", [=] { return Zintor_SetFilterValue(h, 1, 1); }, 0},
      {"GetFilterValue", [=] { return Zintor_GetFilterValue(h, 1, i); }, 0},
      {"SetBrightness", [=] { return Zintor_SetBrightness(h, 1); }, 0},
      {"GetBrightness", [=] { return Zintor_GetBrightness(h, i); }, 0},
      {"SetGrayOffsetB", [=] { return Zintor_SetGrayOffsetB(h, 1); }, 0},
      {"GetGrayOffsetB", [=] { return Zintor_GetGrayOffsetB(h, i); }, 0},
      {"SetPeltier", [=] { return Zintor_SetPeltier(h, 1); }, 0},
      {"GetPeltier", [=] { return Zintor_GetPeltier(h, i); }, 0},
      {"GetTemperature", [=] { return Zintor_GetTemperature(h, i); }, 0},
      {"SetDotFilter", [=] { return Zintor_SetDotFilter(h, 1); }, 0},
      {"GetMaskFilter", [=] { return Zintor_GetMaskFilter(h, i); }, 0},
      {"ReadRegister", [=] { return Zintor_ReadRegister(h, 0x12, i); }, 0},
      {"ReadRegisterEx", [=] { return Zintor_ReadRegisterEx(h, 0x3012, i); }, 0},
      {"WriteRegister", [=] { return Zintor_WriteRegister(h, 0x12, 1); }, 0},
      {"WriteRegisterEx", [=] { return Zintor_WriteRegisterEx(h, 0x3012, 1); }, 0},
      {"Fpga_ReadRegister", [=] { return Zintor_Fpga_ReadRegister(h, 7, i); }, 0},
      {"Fpga_WriteRegister", [=] { return Zintor_Fpga_WriteRegister(h, 7, 1); }, 0},
      {"ReadSromID", [=] { return Zintor_ReadSromID(h, 0, i); }, 0},
      {"WriteSromID", [=] { return Zintor_WriteSromID(h, 0, 1); }, 0},
      {"GetIOPort", [=] { return Zintor_GetIOPort(h, byte, nullptr, 0); }, 0},
      {"SetIOPort", [=] { return Zintor_SetIOPort(h, 1); }, 0},
      {"SaveImage", [=] { return Zintor_SaveImage(h, "/tmp/x.bmp", 0); }, 0},
      {"SaveImageW", [=] { return Zintor_SaveImageW(h, w, 0); }, 0},
      {"LoadMaskFile", [=] { return Zintor_LoadMaskFile(h, "/tmp/x.msk"); }, 0},
      {"LoadMaskFileW", [=] { return Zintor_LoadMaskFileW(h, w); }, 0},
      {"SaveMaskFile", [=] { return Zintor_SaveMaskFile(h, "/tmp/x.msk"); }, 0},
      {"SaveMaskFileW", [=] { return Zintor_SaveMaskFileW(h, w); }, 0},
      {"UpdateMaskData", [=] { return Zintor_UpdateMaskData(h, 0); }, 0},
      {"LoadConfigFileA", [=] { return Zintor_LoadConfigFileA(h, "/tmp/x.cfg"); }, 0},
      {"LoadConfigFileW", [=] { return Zintor_LoadConfigFileW(h, w); }, 0},
      {"GetConfigFilter", [=] { return Zintor_GetConfigFilter(h); }, 0},
      {"SetConfigFilter", [=] { return Zintor_SetConfigFilter(h, 0); }, 0},
      {"SetAnalogDlg", [=] { return Zintor_SetAnalogDlg(h, nullptr); }, 0},
      {"SetImageDlg", [=] { return Zintor_SetImageDlg(h, nullptr); }, 0},
      {"SetCameraDlg", [=] { return Zintor_SetCameraDlg(h, nullptr); }, 0},
      {"Fps", [=] { return Zintor_Fps(h, i); }, 0},
      {"GetInternalCorrection", [=] { return Zintor_GetInternalCorrection(h, i); }, 0},
      {"SetInternalCorrection", [=] { return Zintor_SetInternalCorrection(h, 1); }, 0},
      {"SetCrossbar", [=] { return Zintor_SetCrossbar(h, 1); }, 0},
  };
}

TEST(UnregisteredHandle, EveryIntExportReturnsItsFailureValueAndWritesNothing) {
  // The reference copy: no export ever gets a pointer into it, so it still holds the pattern after
  // each call.
  OutBuffers pristine;
  OutBuffers::Fill(pristine);
  for (const IntCase& c : IntExports()) {
    // Restored before each call, so a stray write is reported for the export that made it and not
    // again for the rows after it.
    std::memcpy(&Buffers(), &pristine, sizeof pristine);
    EXPECT_EQ(c.call(), c.failure) << "Zintor_" << c.name;
    // Runs after the call above, and also when the return value was wrong, so one row can report
    // both failures.
    EXPECT_TRUE(OutBuffers::Same(Buffers(), pristine)) << "Zintor_" << c.name << " wrote through an argument";
  }
}

TEST(UnregisteredHandle, DoubleExportsReturnZeroAndOkIsUntouched) {
  // Neither 0 nor 1, the values the library stores in ok elsewhere, so either one would show.
  int32_t ok = 77;
  // These return double and so do not fit the table of int32_t closures. The comparison is exact,
  // with no tolerance.
  EXPECT_EQ(Zintor_GetExposureTimeEx(kUnknown, &ok), 0.0);
  EXPECT_EQ(Zintor_GetTemperatureEx(kUnknown, &ok), 0.0);
  EXPECT_EQ(ok, 77);
  // This export has a row in the table as well; here its second argument goes through the same
  // check as those of the double exports.
  EXPECT_EQ(Zintor_GetSamplingRate(kUnknown, &ok), 0);
  EXPECT_EQ(ok, 77);
}

// The exports here share two signatures, so plain function pointers are enough and no closures are
// needed. A new named filter has to be added to both arrays if it can be set and read.
TEST(UnregisteredHandle, NamedFiltersAllFail) {
  using Setter = int32_t (*)(int32_t, int32_t);
  using Getter = int32_t (*)(int32_t, int32_t*);
  const Setter setters[] = {Zintor_SetBrightness, Zintor_SetContrast, Zintor_SetHue, Zintor_SetSaturation,
                            Zintor_SetSharpness, Zintor_SetBayerGainRGB, Zintor_SetBayerGainRed,
                            Zintor_SetBayerGainGreen, Zintor_SetBayerGainBlue, Zintor_SetBayerGainAuto,
                            Zintor_SetGamma, Zintor_SetBayerMode, Zintor_SetGlobalGain, Zintor_SetColorGainRed,
                            Zintor_SetColorGainGreen1, Zintor_SetColorGainGreen2, Zintor_SetColorGainBlue,
                            Zintor_SetExposureTime, Zintor_SetGrayMode, Zintor_SetGrayGainR,
                            Zintor_SetGrayGainG1, Zintor_SetGrayGainG2, Zintor_SetGrayGainB,
                            Zintor_SetGrayOffsetR, Zintor_SetGrayOffsetG1, Zintor_SetGrayOffsetG2,
                            Zintor_SetGrayOffsetB, Zintor_SetPeltier, Zintor_SetDotFilter, Zintor_SetMaskFilter};
  // Not parallel to the setters: Zintor_GetTemperature has no setter above, so this array is one
  // longer and the two are walked separately.
  const Getter getters[] = {Zintor_GetBrightness, Zintor_GetContrast, Zintor_GetHue, Zintor_GetSaturation,
                            Zintor_GetSharpness, Zintor_GetBayerGainRGB, Zintor_GetBayerGainRed,
                            Zintor_GetBayerGainGreen, Zintor_GetBayerGainBlue, Zintor_GetBayerGainAuto,
                            Zintor_GetGamma, Zintor_GetBayerMode, Zintor_GetGlobalGain, Zintor_GetColorGainRed,
                            Zintor_GetColorGainGreen1, Zintor_GetColorGainGreen2, Zintor_GetColorGainBlue,
                            Zintor_GetExposureTime, Zintor_GetGrayMode, Zintor_GetGrayGainR,
                            Zintor_GetGrayGainG1, Zintor_GetGrayGainG2, Zintor_GetGrayGainB,
                            Zintor_GetGrayOffsetR, Zintor_GetGrayOffsetG1, Zintor_GetGrayOffsetG2,
                            Zintor_GetGrayOffsetB, Zintor_GetPeltier, Zintor_GetTemperature,
                            Zintor_GetDotFilter, Zintor_GetMaskFilter};
  // One variable serves all the getters and is checked once after the loop. A changed value
  // therefore shows that some getter wrote to it, but not which one.
  int32_t ok = 5;
  for (Setter set : setters) EXPECT_EQ(set(kUnknown, 1), 0);
  for (Getter get : getters) EXPECT_EQ(get(kUnknown, &ok), 0);
  EXPECT_EQ(ok, 5);
}

// A literal on purpose useful here: a comparison with ZINTOR_DLL_VERSION would still hold after
// the macro changed, while this one makes a new version number need an edit here too.
TEST(Exports, VersionNeedsNoHandle) { EXPECT_EQ(Zintor_GetDllVersion(), 26543392); }

}  // namespace
