/* ZintorSdk.h - application interface of the 7200KV-NXR camera SDK.
 *
 * Every function takes the instance handle returned by Zintor_Initialize
 * first (except Zintor_GetDllVersion and Zintor_Initialize) and returns 1 for
 * success and 0 for failure unless noted. Failures leave error codes on the
 * instance's error stack (Zintor_GetLastError) and post ZINTOR_WM_ERROR to the
 * notification window.
 */
#ifndef ZINTOR_ZINTORSDK_H
#define ZINTOR_ZINTORSDK_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ZINTOR_API __attribute__((visibility("default")))
#else
#define ZINTOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque window handle (64-bit). */
typedef void* ZintorWindow;
/* UTF-16 code unit of the wide-character (W) variants. */
typedef uint16_t ZintorWChar;

#define ZINTOR_DLL_VERSION 0x01950520

/* Messages posted to the application's windows. */
#define ZINTOR_WM_FRAME 0x8002 /* wParam: ZintorFrameInfo*, lParam 0; or wParam 0, lParam 5/8/13 */
#define ZINTOR_WM_ERROR 0x8003 /* wParam 0, lParam: error code */

/* Error codes (code 10 is not used). */
#define ZINTOR_ERR_NOT_READY 1
#define ZINTOR_ERR_NOT_AVAILABLE 2
#define ZINTOR_ERR_THREAD 3
#define ZINTOR_ERR_WINDOW 4
#define ZINTOR_ERR_MEMORY 5
#define ZINTOR_ERR_REGISTER 6
#define ZINTOR_ERR_WINDOW_SIZE 7
#define ZINTOR_ERR_ACQUISITION 8
#define ZINTOR_ERR_ARGUMENT 9
#define ZINTOR_ERR_NOT_SUPPORTED 11
#define ZINTOR_ERR_FILE 12
#define ZINTOR_ERR_TRANSFER 13
#define ZINTOR_ERR_MASK_FILE 14

/* Identifiers of Zintor_SetFilterValue and Zintor_GetFilterValue. */
#define ZINTOR_FILTER_BRIGHTNESS 1
#define ZINTOR_FILTER_CONTRAST 2
#define ZINTOR_FILTER_HUE 3
#define ZINTOR_FILTER_SATURATION 4
#define ZINTOR_FILTER_SHARPNESS 5
#define ZINTOR_FILTER_BAYER_GAIN_RGB 6 /* red | green << 8 | blue << 16 */
#define ZINTOR_FILTER_BAYER_GAIN_RED 7
#define ZINTOR_FILTER_BAYER_GAIN_GREEN 8
#define ZINTOR_FILTER_BAYER_GAIN_BLUE 9
#define ZINTOR_FILTER_BAYER_GAIN_AUTO 10
#define ZINTOR_FILTER_GAMMA 11
#define ZINTOR_FILTER_BAYER_MODE 12
#define ZINTOR_FILTER_GLOBAL_GAIN 13
#define ZINTOR_FILTER_COLOR_GAIN_RED 14
#define ZINTOR_FILTER_COLOR_GAIN_GREEN1 15
#define ZINTOR_FILTER_COLOR_GAIN_GREEN2 16
#define ZINTOR_FILTER_COLOR_GAIN_BLUE 17
#define ZINTOR_FILTER_EXPOSURE_TIME 18
#define ZINTOR_FILTER_GRAY_MODE 19
#define ZINTOR_FILTER_GRAY_GAIN_R 20
#define ZINTOR_FILTER_GRAY_GAIN_G1 21
#define ZINTOR_FILTER_GRAY_GAIN_G2 22
#define ZINTOR_FILTER_GRAY_GAIN_B 23
#define ZINTOR_FILTER_GRAY_OFFSET_R 24
#define ZINTOR_FILTER_GRAY_OFFSET_G1 25
#define ZINTOR_FILTER_GRAY_OFFSET_G2 26
#define ZINTOR_FILTER_GRAY_OFFSET_B 27
#define ZINTOR_FILTER_GRAY_GAIN_AUTO 28
#define ZINTOR_FILTER_PELTIER 100
#define ZINTOR_FILTER_TEMPERATURE 101
#define ZINTOR_FILTER_DOT_FILTER 102
#define ZINTOR_FILTER_MASK_FILTER 103
#define ZINTOR_FILTER_RESERVED 104

/* Sensor geometry. */
#define ZINTOR_SENSOR_WIDTH 3856
#define ZINTOR_SENSOR_HEIGHT 2764

/* Record whose address is the wParam of ZINTOR_WM_FRAME. */
typedef struct ZintorFrameInfo {
  int32_t size;     /* 32 (trigger mode) */
  int32_t width;    /* raw image width in pixels */
  int32_t height;   /* raw image height in lines */
  int32_t bits;     /* 8, 16, 24, 32, 48 or 64 */
  int32_t rate;     /* tenths of frames per second (preview), 0 (trigger) */
  int32_t reserved; /* 0 */
  void* buffer;     /* the callback buffer */
} ZintorFrameInfo;

/* Record filled by Zintor_GetCameraInfo; the application sets size first. */
typedef struct ZintorCameraInfo {
  int32_t size; /* at least 36; 56 or more for the real-unit exposure range */
  int32_t sensorWidth;
  int32_t sensorHeight;
  int32_t globalGainMin;
  int32_t globalGainMax;
  int32_t colorGainMin;
  int32_t colorGainMax;
  int32_t exposureMinLines;
  int32_t exposureMaxLines;
  int32_t reserved; /* not written */
  double exposureTimeMin;
  double exposureTimeMax;
} ZintorCameraInfo;

#if defined(__cplusplus)
static_assert(sizeof(ZintorFrameInfo) == 32, "ZintorFrameInfo is 32 bytes");
static_assert(offsetof(ZintorFrameInfo, rate) == 16, "rate at offset 16");
static_assert(offsetof(ZintorFrameInfo, buffer) == 24, "buffer at offset 24");
static_assert(sizeof(ZintorCameraInfo) == 56, "ZintorCameraInfo is 56 bytes");
static_assert(offsetof(ZintorCameraInfo, exposureMaxLines) == 32, "exposure max at 32");
static_assert(offsetof(ZintorCameraInfo, exposureTimeMin) == 40, "real minimum at 40");
static_assert(offsetof(ZintorCameraInfo, exposureTimeMax) == 48, "real maximum at 48");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(ZintorFrameInfo) == 32, "ZintorFrameInfo is 32 bytes");
_Static_assert(offsetof(ZintorFrameInfo, buffer) == 24, "buffer at offset 24");
_Static_assert(sizeof(ZintorCameraInfo) == 56, "ZintorCameraInfo is 56 bytes");
_Static_assert(offsetof(ZintorCameraInfo, exposureTimeMin) == 40, "real minimum at 40");
#endif

/* Lifecycle and errors */
ZINTOR_API int32_t Zintor_GetDllVersion(void);
ZINTOR_API int32_t Zintor_Initialize(ZintorWindow notifyWindow);
ZINTOR_API int32_t Zintor_Release(int32_t handle);
ZINTOR_API int32_t Zintor_GetLastError(int32_t handle);
ZINTOR_API int32_t Zintor_GetStatus(int32_t handle, void* reserved);

/* Camera selection; EnumDevice buffers hold entries of 256 characters. */
ZINTOR_API int32_t Zintor_EnumDevice(int32_t handle, char* names);
ZINTOR_API int32_t Zintor_EnumDeviceW(int32_t handle, ZintorWChar* names);
ZINTOR_API int32_t Zintor_GetDeviceName(int32_t handle, int32_t number, char* buffer, int32_t length);
ZINTOR_API int32_t Zintor_GetDeviceNameW(int32_t handle, int32_t number, ZintorWChar* buffer, int32_t length);
ZINTOR_API int32_t Zintor_SetDeviceNumber(int32_t handle, int32_t number);

/* Preview, acquisition and recording. rowOrder non-zero: memory order. */
ZINTOR_API int32_t Zintor_SetPreviewWindow(int32_t handle, ZintorWindow parent, int32_t x, int32_t y, int32_t width, int32_t height);
ZINTOR_API int32_t Zintor_Preview(int32_t handle);
ZINTOR_API int32_t Zintor_CallBackPreview(int32_t handle, ZintorWindow window, void* buffer, int32_t size, int32_t rowOrder);
ZINTOR_API int32_t Zintor_StartPreview(int32_t handle);
ZINTOR_API int32_t Zintor_StopPreview(int32_t handle);
ZINTOR_API int32_t Zintor_Close(int32_t handle);
ZINTOR_API int32_t Zintor_Capture(int32_t handle);
ZINTOR_API int32_t Zintor_SnapShot(int32_t handle, void* buffer, int32_t size, int32_t rowOrder);
ZINTOR_API int32_t Zintor_Trigger(int32_t handle, ZintorWindow window, void* buffer, int32_t size, int32_t rowOrder);
ZINTOR_API int32_t Zintor_GetImage(int32_t handle, void* buffer, int32_t size, int32_t rowOrder);
ZINTOR_API int32_t Zintor_Record(int32_t handle, const char* path, int32_t durationMs, int32_t showPreview);
ZINTOR_API int32_t Zintor_RecordW(int32_t handle, const ZintorWChar* path, int32_t durationMs, int32_t showPreview);

/* Format and timing */
ZINTOR_API int32_t Zintor_SetCaptureWindow(int32_t handle, int32_t width, int32_t height);
ZINTOR_API int32_t Zintor_SetCaptureWindowEx(int32_t handle, int32_t hTotal, int32_t hStart, int32_t hEffective,
                                             int32_t vTotal, int32_t vStart, int32_t vEffective);
ZINTOR_API int32_t Zintor_GetCaptureWindowEx(int32_t handle, int32_t* hTotal, int32_t* hStart, int32_t* hEffective,
                                             int32_t* vTotal, int32_t* vStart, int32_t* vEffective);
ZINTOR_API int32_t Zintor_Width(int32_t handle);
ZINTOR_API int32_t Zintor_Height(int32_t handle);
ZINTOR_API int32_t Zintor_SetColorMode(int32_t handle, int32_t bits);
ZINTOR_API int32_t Zintor_GetColorMode(int32_t handle);
ZINTOR_API int32_t Zintor_SetSubSample(int32_t handle, int32_t mode);
ZINTOR_API int32_t Zintor_GetSubSample(int32_t handle);
ZINTOR_API int32_t Zintor_SetWaitTime(int32_t handle, int32_t milliseconds);
ZINTOR_API int32_t Zintor_GetWaitTime(int32_t handle);
ZINTOR_API int32_t Zintor_SetHalfClock(int32_t handle, int32_t clock);
ZINTOR_API int32_t Zintor_GetHalfClock(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetSamplingRate(int32_t handle, int32_t rate);
ZINTOR_API int32_t Zintor_GetSamplingRate(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_GetVideoFormat(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_GetCameraInfo(int32_t handle, ZintorCameraInfo* info);

/* Exposure, mirror, iris and temperature */
ZINTOR_API int32_t Zintor_SetExposureTimeEx(int32_t handle, double exposure);
ZINTOR_API double Zintor_GetExposureTimeEx(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetRealExposureTime(int32_t handle, int32_t microseconds);
ZINTOR_API int32_t Zintor_GetRealExposureTime(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetMirrorH(int32_t handle, int32_t mirror);
ZINTOR_API int32_t Zintor_SetMirrorV(int32_t handle, int32_t mirror);
ZINTOR_API int32_t Zintor_GetMirrorH(int32_t handle);
ZINTOR_API int32_t Zintor_GetMirrorV(int32_t handle);
ZINTOR_API int32_t Zintor_SetAutoIris(int32_t handle, int32_t mode);
ZINTOR_API int32_t Zintor_GetAutoIris(int32_t handle, int32_t* ok);
ZINTOR_API double Zintor_GetTemperatureEx(int32_t handle, int32_t* ok);

/* Filter values by number, and their named forms */
ZINTOR_API int32_t Zintor_SetFilterValue(int32_t handle, int32_t id, int32_t value);
ZINTOR_API int32_t Zintor_GetFilterValue(int32_t handle, int32_t id, int32_t* ok);
ZINTOR_API int32_t Zintor_SetBrightness(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBrightness(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetContrast(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetContrast(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetHue(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetHue(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetSaturation(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetSaturation(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetSharpness(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetSharpness(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetBayerGainRGB(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainRGB(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetBayerGainRed(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainRed(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetBayerGainGreen(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainGreen(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetBayerGainBlue(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainBlue(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetBayerGainAuto(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainAuto(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGamma(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGamma(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetBayerMode(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerMode(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGlobalGain(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGlobalGain(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetColorGainRed(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetColorGainRed(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetColorGainGreen1(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetColorGainGreen1(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetColorGainGreen2(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetColorGainGreen2(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetColorGainBlue(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetColorGainBlue(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetExposureTime(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetExposureTime(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayMode(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayMode(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayGainR(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayGainR(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayGainG1(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayGainG1(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayGainG2(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayGainG2(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayGainB(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayGainB(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayOffsetR(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayOffsetR(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayOffsetG1(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayOffsetG1(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayOffsetG2(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayOffsetG2(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetGrayOffsetB(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayOffsetB(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetPeltier(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetPeltier(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetDotFilter(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetDotFilter(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetMaskFilter(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetMaskFilter(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_GetTemperature(int32_t handle, int32_t* ok);

/* Registers, SROM and I/O port */
ZINTOR_API int32_t Zintor_ReadRegister(int32_t handle, int32_t address, int32_t* ok);
ZINTOR_API int32_t Zintor_ReadRegisterEx(int32_t handle, int32_t address, int32_t* ok);
ZINTOR_API int32_t Zintor_WriteRegister(int32_t handle, int32_t address, int32_t value);
ZINTOR_API int32_t Zintor_WriteRegisterEx(int32_t handle, int32_t address, int32_t value);
ZINTOR_API int32_t Zintor_Fpga_ReadRegister(int32_t handle, int32_t address, int32_t* ok);
ZINTOR_API int32_t Zintor_Fpga_WriteRegister(int32_t handle, int32_t address, int32_t value);
ZINTOR_API int32_t Zintor_ReadSromID(int32_t handle, int32_t address, int32_t* ok);
ZINTOR_API int32_t Zintor_WriteSromID(int32_t handle, int32_t address, int32_t value);
ZINTOR_API int32_t Zintor_GetIOPort(int32_t handle, uint8_t* port, void* reserved, int32_t reservedSize);
ZINTOR_API int32_t Zintor_SetIOPort(int32_t handle, int32_t value);

/* Files and configuration */
ZINTOR_API int32_t Zintor_SaveImage(int32_t handle, const char* path, int32_t format);
ZINTOR_API int32_t Zintor_SaveImageW(int32_t handle, const ZintorWChar* path, int32_t format);
ZINTOR_API int32_t Zintor_LoadMaskFile(int32_t handle, const char* path);
ZINTOR_API int32_t Zintor_LoadMaskFileW(int32_t handle, const ZintorWChar* path);
ZINTOR_API int32_t Zintor_SaveMaskFile(int32_t handle, const char* path);
ZINTOR_API int32_t Zintor_SaveMaskFileW(int32_t handle, const ZintorWChar* path);
ZINTOR_API int32_t Zintor_UpdateMaskData(int32_t handle, int32_t which);
ZINTOR_API int32_t Zintor_LoadConfigFileA(int32_t handle, const char* path);
ZINTOR_API int32_t Zintor_LoadConfigFileW(int32_t handle, const ZintorWChar* path);
ZINTOR_API int32_t Zintor_GetConfigFilter(int32_t handle);
ZINTOR_API int32_t Zintor_SetConfigFilter(int32_t handle, int32_t index);

/* Property dialogs */
ZINTOR_API int32_t Zintor_SetAnalogDlg(int32_t handle, ZintorWindow parent);
ZINTOR_API int32_t Zintor_SetImageDlg(int32_t handle, ZintorWindow parent);
ZINTOR_API int32_t Zintor_SetCameraDlg(int32_t handle, ZintorWindow parent);

/* Features this camera does not have; they report code 11 and return 0. */
ZINTOR_API int32_t Zintor_Fps(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_GetInternalCorrection(int32_t handle, int32_t* ok);
ZINTOR_API int32_t Zintor_SetInternalCorrection(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_SetCrossbar(int32_t handle, int32_t value);

#ifdef __cplusplus
}
#endif

#endif /* ZINTOR_ZINTORSDK_H */
