/* ZintorSdk.h - application interface of the 7200KV-NXR camera SDK.
 *
 * Every function takes the instance handle returned by Zintor_Initialize
 * first (except Zintor_GetDllVersion and Zintor_Initialize) and returns 1 for
 * success and 0 for failure unless noted. Failures leave error codes on the
 * instance's error stack (Zintor_GetLastError) and post ZINTOR_WM_ERROR to the
 * notification window. docs/exports.md groups the exports by task, docs/errors.md
 * lists the codes.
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
/* Version of this library, ZINTOR_DLL_VERSION (1.95.5.20). Needs no handle. */
ZINTOR_API int32_t Zintor_GetDllVersion(void);
/* Creates a camera instance and returns its handle (0 only when none could be made).
   Finds the cameras, initialises camera 0 and loads its stored settings. A failed
   initialisation still returns the handle with its codes (5, 7) on the stack;
   release it like any other. notifyWindow (may be null) receives ZINTOR_WM_ERROR. */
ZINTOR_API int32_t Zintor_Initialize(ZintorWindow notifyWindow);
/* Stores the analog, filter and gray settings of the selected camera, stops all
   acquisition and frees the instance. 1, or 0 for an unknown handle. */
ZINTOR_API int32_t Zintor_Release(int32_t handle);
/* Pops the newest error code from the instance's stack of 20; 0 when empty. */
ZINTOR_API int32_t Zintor_GetLastError(int32_t handle);
/* Always 0; the argument is ignored. */
ZINTOR_API int32_t Zintor_GetStatus(int32_t handle, void* reserved);

/* Camera selection; EnumDevice buffers hold entries of 256 characters. */
/* Probes for cameras and writes their names ("Zintor7200KV-NXR_01", ... numbered by
   position) into entries of 256 characters, at least ten entries (empty when
   unused). Returns the number found. Resets the device's current camera to 0:
   select the camera again afterwards, or Release stores its settings as camera 0's. */
ZINTOR_API int32_t Zintor_EnumDevice(int32_t handle, char* names);
/* As Zintor_EnumDevice with UTF-16 entries, from the last probe. */
ZINTOR_API int32_t Zintor_EnumDeviceW(int32_t handle, ZintorWChar* names);
/* Name of camera number 0..31 (number + 1 in the name). length counts characters
   and must be at least 20. Codes: 9 short buffer or bad number, 2 not attached. */
ZINTOR_API int32_t Zintor_GetDeviceName(int32_t handle, int32_t number, char* buffer, int32_t length);
/* As Zintor_GetDeviceName with a UTF-16 buffer. */
ZINTOR_API int32_t Zintor_GetDeviceNameW(int32_t handle, int32_t number, ZintorWChar* buffer, int32_t length);
/* Selects camera number 0..31: stores the previous camera's settings (not on the
   first call), then loads and applies this camera's analog, filter and gray
   settings. Code 2 when the camera is not attached. */
ZINTOR_API int32_t Zintor_SetDeviceNumber(int32_t handle, int32_t number);

/* Preview, acquisition and recording. rowOrder non-zero: memory order. */
/* Where the next preview window goes: a child of parent at (x, y, width, height),
   a top-level window of the frame size (null parent, any non-zero number) or
   none (null parent, all zero). Code 1 without a device. */
ZINTOR_API int32_t Zintor_SetPreviewWindow(int32_t handle, ZintorWindow parent, int32_t x, int32_t y, int32_t width, int32_t height);
/* Creates the preview window and starts preview without frame messages.
   Codes: 4 window, the start's codes then 8. */
ZINTOR_API int32_t Zintor_Preview(int32_t handle);
/* As Zintor_Preview; each frame is also copied into buffer (size bytes, may be
   null) in rowOrder and announced to window with ZINTOR_WM_FRAME. */
ZINTOR_API int32_t Zintor_CallBackPreview(int32_t handle, ZintorWindow window, void* buffer, int32_t size, int32_t rowOrder);
/* Starts streaming (no window is created); 1 at once when preview runs.
   Codes: 1 capture/trigger mode or failed preparation (after 2, 5 or 7), 3, 6. */
ZINTOR_API int32_t Zintor_StartPreview(int32_t handle);
/* Ends preview, capture or trigger mode and any recording; waits for the threads. */
ZINTOR_API int32_t Zintor_StopPreview(int32_t handle);
/* Destroys the preview window, stops acquisition and forgets the last frame.
   Always 1. */
ZINTOR_API int32_t Zintor_Close(int32_t handle);
/* Enters capture mode: the frame channel stays open for Zintor_SnapShot calls.
   1 at once in capture mode; code 1 in preview or trigger mode. */
ZINTOR_API int32_t Zintor_Capture(int32_t handle);
/* Takes and processes one frame; copies it into buffer (may be null) when size
   holds height x stride bytes. Refused (code 1) in preview and trigger mode.
   Codes: 2/5/7 then 1 preparation, 8 acquisition, 5 twice short buffer. */
ZINTOR_API int32_t Zintor_SnapShot(int32_t handle, void* buffer, int32_t size, int32_t rowOrder);
/* Trigger mode: every external trigger delivers a frame into buffer and posts
   ZINTOR_WM_FRAME to window (FrameInfo.size 32, rate 0). Codes 1, 3, 4. */
ZINTOR_API int32_t Zintor_Trigger(int32_t handle, ZintorWindow window, void* buffer, int32_t size, int32_t rowOrder);
/* Copies the current output image, whatever it holds, into buffer.
   Codes: 1 no image, 5 no pixel memory, null or short buffer. */
ZINTOR_API int32_t Zintor_GetImage(int32_t handle, void* buffer, int32_t size, int32_t rowOrder);
/* Records an uncompressed 24-bit AVI file for durationMs, starting preview when
   idle; returns at once, the file is finished after the time. showPreview asks
   for the preview window. Codes: 9 empty path, 4, 12 not started, 3. */
ZINTOR_API int32_t Zintor_Record(int32_t handle, const char* path, int32_t durationMs, int32_t showPreview);
/* As Zintor_Record with a UTF-16 path (code 12 when it cannot be converted). */
ZINTOR_API int32_t Zintor_RecordW(int32_t handle, const ZintorWChar* path, int32_t durationMs, int32_t showPreview);

/* Format and timing */
/* Selects the stored size entry of width x height of the selected camera.
   Codes: 4 no entry, 7 entry replaced by the full sensor (still 1). */
ZINTOR_API int32_t Zintor_SetCaptureWindow(int32_t handle, int32_t width, int32_t height);
/* Stores and programs the capture window (totals are reported only). Code 7 when
   it does not fit the sensor; the values stay stored. Change it only while idle. */
ZINTOR_API int32_t Zintor_SetCaptureWindowEx(int32_t handle, int32_t hTotal, int32_t hStart, int32_t hEffective,
                                             int32_t vTotal, int32_t vStart, int32_t vEffective);
/* The stored window values; each pointer may be null. Always 1. */
ZINTOR_API int32_t Zintor_GetCaptureWindowEx(int32_t handle, int32_t* hTotal, int32_t* hStart, int32_t* hEffective,
                                             int32_t* vTotal, int32_t* vStart, int32_t* vEffective);
/* Capture width in sensor pixels (not divided by the sub-sampling). */
ZINTOR_API int32_t Zintor_Width(int32_t handle);
/* Capture height in sensor lines (not divided by the sub-sampling). */
ZINTOR_API int32_t Zintor_Height(int32_t handle);
/* Output bits per pixel: 8, 16, 24, 32, 48 or 64 (code 9 otherwise). Raw frames
   are 16-bit with 12 significant bits for 16, 48 and 64. Takes effect at the
   next start; not stored by Zintor_Release. */
ZINTOR_API int32_t Zintor_SetColorMode(int32_t handle, int32_t bits);
/* 8, 12, 24, 32, 44 or 60 (significant bits of the output); -1 for a bad stored mode. */
ZINTOR_API int32_t Zintor_GetColorMode(int32_t handle);
/* Sub-sampling 0 none, 1 skip by 2, 2 skip by 4, 17 bin by 2, 18 bin by 4; 17 and 18
   also switch off the hot-pixel filter. Other values return 0 without a code. */
ZINTOR_API int32_t Zintor_SetSubSample(int32_t handle, int32_t mode);
/* The sub-sampling mode. */
ZINTOR_API int32_t Zintor_GetSubSample(int32_t handle);
/* Milliseconds the preview loop sleeps per frame; negative returns 0 without a code. */
ZINTOR_API int32_t Zintor_SetWaitTime(int32_t handle, int32_t milliseconds);
/* The preview wait in milliseconds. */
ZINTOR_API int32_t Zintor_GetWaitTime(int32_t handle);
/* Pixel clock for the next start: 0 24 MHz, 1 12 MHz, 2 48 MHz. Stored unchecked. */
ZINTOR_API int32_t Zintor_SetHalfClock(int32_t handle, int32_t clock);
/* The camera's current clock selection; ok = 0 and code 1 (posted) on failure. */
ZINTOR_API int32_t Zintor_GetHalfClock(int32_t handle, int32_t* ok);
/* No effect; returns 0. */
ZINTOR_API int32_t Zintor_SetSamplingRate(int32_t handle, int32_t rate);
/* Returns 0 with ok = 0. */
ZINTOR_API int32_t Zintor_GetSamplingRate(int32_t handle, int32_t* ok);
/* Returns 0 with ok = 0. */
ZINTOR_API int32_t Zintor_GetVideoFormat(int32_t handle, int32_t* ok);
/* Fills the record (set info->size first: 36, or 56 for the real-unit range) with
   the sensor size and the gain and exposure limits. Codes: 9 null, 5 size < 36. */
ZINTOR_API int32_t Zintor_GetCameraInfo(int32_t handle, ZintorCameraInfo* info);

/* Exposure, mirror, iris and temperature */
/* Not on this camera: 0 with code 11. */
ZINTOR_API int32_t Zintor_SetExposureTimeEx(int32_t handle, double exposure);
/* Not on this camera: -1.0, ok = 0, code 11. */
ZINTOR_API double Zintor_GetExposureTimeEx(int32_t handle, int32_t* ok);
/* Exposure in microseconds, converted to whole lines with the current clock and
   window width (rounded down). Code 9 outside 1..16383 lines. */
ZINTOR_API int32_t Zintor_SetRealExposureTime(int32_t handle, int32_t microseconds);
/* The exposure in microseconds (rounded down). */
ZINTOR_API int32_t Zintor_GetRealExposureTime(int32_t handle, int32_t* ok);
/* Horizontal mirror (non-zero: on), written to the sensor at once and stored. */
ZINTOR_API int32_t Zintor_SetMirrorH(int32_t handle, int32_t mirror);
/* Vertical mirror, as Zintor_SetMirrorH; code 1 is posted only. */
ZINTOR_API int32_t Zintor_SetMirrorV(int32_t handle, int32_t mirror);
/* The horizontal mirror flag, 0 or 1. */
ZINTOR_API int32_t Zintor_GetMirrorH(int32_t handle);
/* The vertical mirror flag, 0 or 1; code 1 is posted only. */
ZINTOR_API int32_t Zintor_GetMirrorV(int32_t handle);
/* Automatic iris: 0 off, 1 by exposure, 2 by gain; stored. Other values: 0 and
   code 9 posted only. Needs no device. */
ZINTOR_API int32_t Zintor_SetAutoIris(int32_t handle, int32_t mode);
/* The automatic iris mode; ok is always 1. */
ZINTOR_API int32_t Zintor_GetAutoIris(int32_t handle, int32_t* ok);
/* Not on this camera: 0.0, ok = 0, code 11. */
ZINTOR_API double Zintor_GetTemperatureEx(int32_t handle, int32_t* ok);

/* Filter values by number, and their named forms: each getter, taking
   (handle, ok), follows its setter and reads the same setting. */
/* Sets a setting by number (ids 1..28, 100..104, see the named forms below).
   Code 9 for a value out of range or an unknown id; nothing changes then. */
ZINTOR_API int32_t Zintor_SetFilterValue(int32_t handle, int32_t id, int32_t value);
/* Reads a setting by number; ids 13..18 read the sensor registers. */
ZINTOR_API int32_t Zintor_GetFilterValue(int32_t handle, int32_t id, int32_t* ok);
/* Brightness -255..255 (id 1), stored. */
ZINTOR_API int32_t Zintor_SetBrightness(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBrightness(int32_t handle, int32_t* ok);
/* Contrast -127..127 (id 2), stored. */
ZINTOR_API int32_t Zintor_SetContrast(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetContrast(int32_t handle, int32_t* ok);
/* Hue rotation -360..360 degrees (id 3), stored. */
ZINTOR_API int32_t Zintor_SetHue(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetHue(int32_t handle, int32_t* ok);
/* Saturation -255..255 (id 4), stored. */
ZINTOR_API int32_t Zintor_SetSaturation(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetSaturation(int32_t handle, int32_t* ok);
/* Sharpness 0..30 (id 5), stored. */
ZINTOR_API int32_t Zintor_SetSharpness(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetSharpness(int32_t handle, int32_t* ok);
/* The three white-balance gains packed: red bits 0..7, green 8..15, blue 16..23 (id 6). */
ZINTOR_API int32_t Zintor_SetBayerGainRGB(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainRGB(int32_t handle, int32_t* ok);
/* White-balance gain of red, 0..400 percent (id 7), stored. */
ZINTOR_API int32_t Zintor_SetBayerGainRed(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainRed(int32_t handle, int32_t* ok);
/* White-balance gain of green, 0..400 percent (id 8), stored. */
ZINTOR_API int32_t Zintor_SetBayerGainGreen(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainGreen(int32_t handle, int32_t* ok);
/* White-balance gain of blue, 0..400 percent (id 9), stored. */
ZINTOR_API int32_t Zintor_SetBayerGainBlue(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainBlue(int32_t handle, int32_t* ok);
/* Automatic white balance, non-zero: on (id 10). */
ZINTOR_API int32_t Zintor_SetBayerGainAuto(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerGainAuto(int32_t handle, int32_t* ok);
/* Gamma 0..200 in hundredths, 100 linear (id 11), stored. */
ZINTOR_API int32_t Zintor_SetGamma(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGamma(int32_t handle, int32_t* ok);
/* Bayer phase of the first pixel 0..3 (id 12), stored. */
ZINTOR_API int32_t Zintor_SetBayerMode(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetBayerMode(int32_t handle, int32_t* ok);
/* Sensor global gain 0..127, written at once and stored as the four colour gains
   too (sent at the next start); the getter reads the sensor (id 13). */
ZINTOR_API int32_t Zintor_SetGlobalGain(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGlobalGain(int32_t handle, int32_t* ok);
/* Sensor gain of red 0..127, written at once; the getter reads the sensor (id 14). */
ZINTOR_API int32_t Zintor_SetColorGainRed(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetColorGainRed(int32_t handle, int32_t* ok);
/* Sensor gain of green on red rows 0..127 (id 15), as the red gain. */
ZINTOR_API int32_t Zintor_SetColorGainGreen1(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetColorGainGreen1(int32_t handle, int32_t* ok);
/* Sensor gain of green on blue rows 0..127 (id 16), as the red gain. */
ZINTOR_API int32_t Zintor_SetColorGainGreen2(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetColorGainGreen2(int32_t handle, int32_t* ok);
/* Sensor gain of blue 0..127 (id 17), as the red gain. */
ZINTOR_API int32_t Zintor_SetColorGainBlue(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetColorGainBlue(int32_t handle, int32_t* ok);
/* Exposure 1..16383 lines, written at once; the getter reads the sensor (id 18). */
ZINTOR_API int32_t Zintor_SetExposureTime(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetExposureTime(int32_t handle, int32_t* ok);
/* Gray processing 0..2 (id 19), stored. */
ZINTOR_API int32_t Zintor_SetGrayMode(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayMode(int32_t handle, int32_t* ok);
/* Gray gain of red pixels 0..255 (id 20), stored. */
ZINTOR_API int32_t Zintor_SetGrayGainR(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayGainR(int32_t handle, int32_t* ok);
/* Gray gain of green pixels on red rows 0..255 (id 21), stored. */
ZINTOR_API int32_t Zintor_SetGrayGainG1(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayGainG1(int32_t handle, int32_t* ok);
/* Gray gain of green pixels on blue rows 0..255 (id 22), stored. */
ZINTOR_API int32_t Zintor_SetGrayGainG2(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayGainG2(int32_t handle, int32_t* ok);
/* Gray gain of blue pixels 0..255 (id 23), stored. */
ZINTOR_API int32_t Zintor_SetGrayGainB(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayGainB(int32_t handle, int32_t* ok);
/* Gray offset of red pixels -255..255 (id 24), stored. */
ZINTOR_API int32_t Zintor_SetGrayOffsetR(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayOffsetR(int32_t handle, int32_t* ok);
/* Gray offset of green pixels on red rows -255..255 (id 25), stored. */
ZINTOR_API int32_t Zintor_SetGrayOffsetG1(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayOffsetG1(int32_t handle, int32_t* ok);
/* Gray offset of green pixels on blue rows -255..255 (id 26), stored. */
ZINTOR_API int32_t Zintor_SetGrayOffsetG2(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayOffsetG2(int32_t handle, int32_t* ok);
/* Gray offset of blue pixels -255..255 (id 27), stored. */
ZINTOR_API int32_t Zintor_SetGrayOffsetB(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetGrayOffsetB(int32_t handle, int32_t* ok);
/* Peltier cooling (id 100): not on this camera, code 11; the getter returns -1. */
ZINTOR_API int32_t Zintor_SetPeltier(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetPeltier(int32_t handle, int32_t* ok);
/* Defect-pixel (dot) filter 0..1 (id 102). */
ZINTOR_API int32_t Zintor_SetDotFilter(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetDotFilter(int32_t handle, int32_t* ok);
/* Flat-field correction with the mask references 0..1 (id 103). */
ZINTOR_API int32_t Zintor_SetMaskFilter(int32_t handle, int32_t value);
ZINTOR_API int32_t Zintor_GetMaskFilter(int32_t handle, int32_t* ok);
/* Temperature (id 101): not on this camera, -1 with ok = 0 and code 11. */
ZINTOR_API int32_t Zintor_GetTemperature(int32_t handle, int32_t* ok);

/* Registers, SROM and I/O port */
/* Sensor register (low 8 bits of the address used); 16-bit value, 0 and code 6
   on failure. */
ZINTOR_API int32_t Zintor_ReadRegister(int32_t handle, int32_t address, int32_t* ok);
/* Sensor register by its full address. */
ZINTOR_API int32_t Zintor_ReadRegisterEx(int32_t handle, int32_t address, int32_t* ok);
/* Writes a sensor register (low 8 bits of the address, low 16 bits of the value). */
ZINTOR_API int32_t Zintor_WriteRegister(int32_t handle, int32_t address, int32_t value);
/* Writes a sensor register by its full address. Code 6 on failure. */
ZINTOR_API int32_t Zintor_WriteRegisterEx(int32_t handle, int32_t address, int32_t value);
/* FPGA register (low 8 bits of the address); the byte, code 6 on failure. */
ZINTOR_API int32_t Zintor_Fpga_ReadRegister(int32_t handle, int32_t address, int32_t* ok);
/* Writes an FPGA register (low 8 bits of address and value). Code 6 on failure. */
ZINTOR_API int32_t Zintor_Fpga_WriteRegister(int32_t handle, int32_t address, int32_t value);
/* Byte of the SROM user ID area, cell 0..255; code 1 posted only on failure. */
ZINTOR_API int32_t Zintor_ReadSromID(int32_t handle, int32_t address, int32_t* ok);
/* Writes a byte of the SROM user ID area; code 1 posted only on failure. */
ZINTOR_API int32_t Zintor_WriteSromID(int32_t handle, int32_t address, int32_t value);
/* Reads the I/O port into *port; the last two arguments are ignored. Code 9
   (posted) for a null port pointer. */
ZINTOR_API int32_t Zintor_GetIOPort(int32_t handle, uint8_t* port, void* reserved, int32_t reservedSize);
/* Writes the low 8 bits to the I/O port; code 1 posted only without a device. */
ZINTOR_API int32_t Zintor_SetIOPort(int32_t handle, int32_t value);

/* Files and configuration */
/* Saves the last processed frame: format 0 BMP, 1 RAW, 2/3/4 JPEG quality
   100/70/20, 5 PNG, 6 TIFF. Code 1 before the first frame; a file that cannot
   be written or an unknown format returns 0 without a code. */
ZINTOR_API int32_t Zintor_SaveImage(int32_t handle, const char* path, int32_t format);
/* As Zintor_SaveImage with a UTF-16 path; saves also before the first frame. */
ZINTOR_API int32_t Zintor_SaveImageW(int32_t handle, const ZintorWChar* path, int32_t format);
/* Loads the dark and white references from a mask file and derives the defect
   maps. Code 14 when the file cannot be read or its header does not match. */
ZINTOR_API int32_t Zintor_LoadMaskFile(int32_t handle, const char* path);
/* As Zintor_LoadMaskFile with a UTF-16 path (code 12 when not convertible). */
ZINTOR_API int32_t Zintor_LoadMaskFileW(int32_t handle, const ZintorWChar* path);
/* Writes the four references to a mask file (code 14 when it cannot be created). */
ZINTOR_API int32_t Zintor_SaveMaskFile(int32_t handle, const char* path);
/* As Zintor_SaveMaskFile with a UTF-16 path (code 12 when not convertible). */
ZINTOR_API int32_t Zintor_SaveMaskFileW(int32_t handle, const ZintorWChar* path);
/* Takes the current full-size raw frame as dark (0) or white (1) reference;
   another frame size changes nothing and returns 1. Code 12 for another kind. */
ZINTOR_API int32_t Zintor_UpdateMaskData(int32_t handle, int32_t which);
/* Reads a configuration file of 8-byte records (kept, not applied on this camera). */
ZINTOR_API int32_t Zintor_LoadConfigFileA(int32_t handle, const char* path);
/* As Zintor_LoadConfigFileA with a UTF-16 path (code 12 when not convertible). */
ZINTOR_API int32_t Zintor_LoadConfigFileW(int32_t handle, const ZintorWChar* path);
/* Not on this camera: -1 with code 11. */
ZINTOR_API int32_t Zintor_GetConfigFilter(int32_t handle);
/* Not on this camera: -1 with code 11. */
ZINTOR_API int32_t Zintor_SetConfigFilter(int32_t handle, int32_t index);

/* Property dialogs */
/* Modal analog dialog: gains, exposure, mirrors, automatic iris. */
ZINTOR_API int32_t Zintor_SetAnalogDlg(int32_t handle, ZintorWindow parent);
/* Modal image and gray filter dialog. */
ZINTOR_API int32_t Zintor_SetImageDlg(int32_t handle, ZintorWindow parent);
/* Modal video-format dialog; stores the format and size entries of the camera. */
ZINTOR_API int32_t Zintor_SetCameraDlg(int32_t handle, ZintorWindow parent);

/* Features this camera does not have; they report code 11 and return 0. */
/* Not on this camera: 0, code 11 posted only. The frame rate comes in ZintorFrameInfo. */
ZINTOR_API int32_t Zintor_Fps(int32_t handle, int32_t* ok);
/* Not on this camera: 0, code 11 posted only. */
ZINTOR_API int32_t Zintor_GetInternalCorrection(int32_t handle, int32_t* ok);
/* Not on this camera: 0, code 11 posted only. */
ZINTOR_API int32_t Zintor_SetInternalCorrection(int32_t handle, int32_t value);
/* Not on this camera: 0, code 11 posted only. */
ZINTOR_API int32_t Zintor_SetCrossbar(int32_t handle, int32_t value);

#ifdef __cplusplus
}
#endif

#endif /* ZINTOR_ZINTORSDK_H */
