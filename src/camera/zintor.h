// CZintor: the camera object behind an instance handle.
//
// Its settings are one record behind a lock: setters change it in place, and
// the frame thread takes one consistent copy per frame. Operations that
// reconfigure the device hold configLock, so two application threads on one
// handle take turns. Operations carry the names of the exports without their
// prefix.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/acquisition_thread.h"
#include "camera/zintor_output_recorder.h"
#include "display/preview_window.h"
#include "platform/critical_section.h"
#include "platform/shared_memory.h"
#include "platform/window.h"
#include "protocol/driver_protocol.h"
#include "protocol/sensor_registers.h"
#include "settings/camera_settings.h"
#include "settings/config_file.h"
#include "zintor/ZintorSdk.h"

class CZintor7200KVNXRSdk;
class CDibImage;
class CameraPipelineHost;
class PoolLineRunner;
struct MaskImages;
class FramePipeline;

static_assert(sensor::kWidth == ZINTOR_SENSOR_WIDTH && sensor::kHeight == ZINTOR_SENSOR_HEIGHT,
              "the public header reports the sensor's size");

inline constexpr int32_t kMaxCameras = driver::kSlotCount;
inline constexpr int kErrorStackDepth = 20;

inline constexpr int32_t kMinExposureLines = 1;

inline constexpr uint32_t kMessageFrame = ZINTOR_WM_FRAME;
inline constexpr uint32_t kMessageError = ZINTOR_WM_ERROR;

// Ownership table in the shared section, one 152-byte record per camera number.
inline constexpr const char* kSharedSectionName = "QORMEX_USBCAMERA";
inline constexpr size_t kSharedSectionSize = 0x4C0000;
inline constexpr size_t kSharedSectionZeroed = 0x8000;
inline constexpr size_t kOwnerTableOffset = 0x1E0F00;
inline constexpr const char* kModuleName = "ZintorSdk_7200KV_NXR.dll";

struct OwnerRecord {
  uint64_t ownerWindow;
  uint64_t ownerModule;
  uint64_t reserved;
  char moduleName[128];
};
static_assert(sizeof(OwnerRecord) == 152, "owner records are 152 bytes");

// Exposure figures of the real-unit exposure operations, shown by the analog page.
struct ExposureRecord {
  int32_t lineLength = 0;
  int32_t unused = 0;
  int32_t cachedLines = 1;
  double clockPeriod = 1.0;
  int32_t realExposure = 0;
};

// Pixel clocks per sensor line for a sub-sampling mode and capture width,
// kept to 16 bits as the sensor's register is.
int32_t LineLength(int32_t mode, int32_t width);

class CZintor {
 public:
  CZintor();
  virtual ~CZintor();
  CZintor(const CZintor&) = delete;
  CZintor& operator=(const CZintor&) = delete;

  // Error reporting.
  void PushError(int32_t code);
  void NotifyError(int32_t code);
  int32_t PopError();

  // Lifecycle.
  int32_t Initialize(platform::WindowHandle window);
  void ApplyAnalogSettings();
  int32_t ValidateWindow() const;
  int32_t ClaimOwner(int32_t number);
  int32_t ReleaseOwner(int32_t number);
  // Owner window of camera `number` in the shared table; 0 when free (a record
  // left by a process that has ended counts as free).
  uint64_t OwnerOf(int32_t number) const;
  // True when the object can run operations: the device object and the images exist.
  bool Ready() const;
  int32_t CurrentSlot() const;

  // Camera selection.
  int32_t EnumDevice(char* names);
  int32_t EnumDeviceW(ZintorWChar* names);
  int32_t GetDeviceName(int32_t number, char* buffer, int32_t length);
  int32_t GetDeviceNameW(int32_t number, ZintorWChar* buffer, int32_t length);
  int32_t SetDeviceNumber(int32_t number);

  // Preview, acquisition and recording.
  int32_t SetPreviewWindow(platform::WindowHandle parent, const platform::WindowRect& rect);
  int32_t Preview();
  int32_t CallBackPreview(platform::WindowHandle window, void* buffer, int32_t size, int32_t rowOrder);
  int32_t StartPreview();
  int32_t StopPreview();
  int32_t Close();
  int32_t Capture();
  int32_t SnapShot(void* buffer, int32_t size, int32_t rowOrder);
  int32_t Trigger(platform::WindowHandle window, void* buffer, int32_t size, int32_t rowOrder);
  int32_t GetImage(void* buffer, int32_t size, int32_t rowOrder);
  int32_t Record(const char* path, int32_t durationMs, int32_t showPreview);

  // Format and timing.
  int32_t SetCaptureWindow(int32_t width, int32_t height);
  int32_t SetCaptureWindowEx(int32_t hTotal, int32_t hStart, int32_t hEffective, int32_t vTotal, int32_t vStart,
                             int32_t vEffective);
  int32_t GetCaptureWindowEx(int32_t* hTotal, int32_t* hStart, int32_t* hEffective, int32_t* vTotal,
                             int32_t* vStart, int32_t* vEffective);
  int32_t Width() const;
  int32_t Height() const;
  int32_t SetColorMode(int32_t bits);
  int32_t GetColorMode();
  int32_t SetSubSample(int32_t mode);
  int32_t GetSubSample() const;
  int32_t SetWaitTime(int32_t milliseconds);
  int32_t GetWaitTime() const;
  int32_t SetHalfClock(int32_t clock);
  int32_t GetHalfClock(int32_t* ok);
  int32_t GetCameraInfo(ZintorCameraInfo* info);

  // Exposure, mirrors, iris, temperature.
  int32_t SetExposureTimeEx(double exposure);
  double GetExposureTimeEx(int32_t* ok);
  int32_t SetRealExposureTime(int32_t microseconds);
  int32_t GetRealExposureTime(int32_t* ok);
  int32_t SetMirrorH(int32_t mirror);
  int32_t SetMirrorV(int32_t mirror);
  int32_t GetMirrorH();
  int32_t GetMirrorV();
  int32_t SetAutoIris(int32_t mode);
  int32_t GetAutoIris(int32_t* ok);
  double GetTemperatureEx(int32_t* ok);

  // The numbered filter-value table.
  int32_t SetFilterValue(int32_t id, int32_t value);
  int32_t GetFilterValue(int32_t id, int32_t* ok);

  // Registers, SROM and I/O port.
  int32_t ReadRegister(int32_t address, int32_t* ok);
  int32_t WriteRegister(int32_t address, int32_t value);
  int32_t FpgaReadRegister(int32_t address, int32_t* ok);
  int32_t FpgaWriteRegister(int32_t address, int32_t value);
  int32_t ReadSromID(int32_t address, int32_t* ok);
  int32_t WriteSromID(int32_t address, int32_t value);
  int32_t GetIOPort(uint8_t* port);
  int32_t SetIOPort(int32_t value);

  // Files and configuration.
  int32_t SaveImage(const char* path, int32_t format);
  int32_t LoadMaskFile(const char* path);
  int32_t SaveMaskFile(const char* path);
  int32_t UpdateMaskData(int32_t which);
  int32_t LoadConfigFile(const char* path);

  // ---- Settings
  // A consistent copy of all settings, or of the image group.
  settings::CameraSettings Settings() const;
  settings::ImageSettings ImageSettingsCopy() const;
  // Runs f(settings::CameraSettings&) under the settings lock and returns its result.
  template <class F>
  auto UpdateSettings(F&& f) {
    std::lock_guard<std::mutex> lock(settingsLock_);
    return f(settings_);
  }
  // What a camera without stored analog settings starts with: the device's
  // gains and exposure, and the sensor's mirrors (kept without a device).
  settings::AnalogSettings DeviceAnalogDefaults() const;
  // The figures of the last real-unit exposure operation.
  ExposureRecord ExposureFigures() const;

  // ---- Frame processing
  // Runs the pipeline on this frame's settings copy; called with frameLock held.
  void ProcessFrame(const settings::CameraSettings& frame);
  // The pipeline's work state; the dialogs install their hooks on it.
  FramePipeline& Pipeline() { return *pipeline_; }

  // ---- Ownership and windows (the acquisition, drawing and file code use them)
  std::unique_ptr<CZintor7200KVNXRSdk> device;
  platform::SharedMemory sharedSection;
  std::unique_ptr<CDibImage> image8, image16, image24, image32, image48, image64;
  std::unique_ptr<CDibImage> sharpenSource, displayImage;
  std::unique_ptr<CDibImage> maskDark8, maskWhite8, maskDark16, maskWhite16;
  std::unique_ptr<CDibImage> hotMap8, deadMap8, hotMap16, deadMap16;
  std::unique_ptr<CDibImage> defectWork8, defectWork16;
  // The preview window with its drawing context and class name; made and
  // destroyed on the application's threads while no frame thread draws.
  display::PreviewWindow previewWindow;
  platform::WindowHandle previewParent = nullptr;
  platform::WindowRect previewRect{0, 0, sensor::kWidth, sensor::kHeight};
  std::atomic<platform::WindowHandle> notifyWindow{nullptr};

  // ---- Acquisition state
  platform::CriticalSection frameLock;
  platform::CriticalSection maskLock;
  // Held (recursively) by every operation that reconfigures the device or
  // starts and stops acquisition; never taken by a frame thread, so stopping
  // may wait for one while holding it.
  platform::CriticalSection configLock;
  std::atomic<int32_t> runMode{0};
  std::atomic<int32_t> runFlag{0};
  // Written by the frame threads under frameLock, one record per frame in
  // turn; the application reads a frame's record through the address posted
  // with it, so the next frames never rewrite the record it is reading
  // (until it falls kFrameInfoSlots frames behind).
  static constexpr size_t kFrameInfoSlots = 64;
  std::array<ZintorFrameInfo, kFrameInfoSlots> frameInfo{};
  size_t frameInfoNext = 0;
  // The record of the last frame delivered; under frameLock.
  const ZintorFrameInfo& LastFrameInfo() const;
  std::atomic<int32_t> frameReady{0};
  std::atomic<int32_t> frameRate{0};
  int32_t rateFrameCount = 0;
  uint32_t rateTick = 0;
  std::atomic<int32_t> deviceNumber{0};

  // ---- Recorder, dialogs, configuration
  std::atomic<int32_t> recording{0};
  std::atomic<int32_t> recordFrameReady{0};
  void* imageDialog = nullptr;
  void* analogDialog = nullptr;
  // Configuration records; stored only, guarded by maskLock while replaced.
  std::vector<settings::ConfigEntry> configEntries;

  // ==== Acquisition: capture, snapshot, trigger, preview, image retrieval ====
  // Where frames go besides the images: the application's window and buffer.
  struct CallbackTarget {
    platform::WindowHandle window = nullptr;
    void* buffer = nullptr;
    int32_t size = 0;
    int32_t rowOrder = 0;
  };
  // Written by the application's threads, read once per frame by the frame threads.
  CallbackTarget Callback() const;
  void SetCallback(const CallbackTarget& target);
  // The owner of the preview and trigger thread; its done event is threadDone.
  AcquisitionThread acquisitionThread;

 private:
  // The settings one acquisition or one frame works with, read in one place.
  struct AcquisitionParams {
    settings::CameraSettings settings;  // the whole copy, for the pipeline
    int32_t colorMode = 0;
    int32_t subSampleMode = 0;
    int32_t captureX = 0, captureY = 0, captureWidth = 0, captureHeight = 0;
    int32_t halfClock = 0;
    int32_t waitTime = 0;
    int32_t mirrorV = 0, mirrorH = 0;
    int32_t globalGain = 0, gainGreen1 = 0, gainRed = 0, gainBlue = 0, gainGreen2 = 0;
    int32_t exposureLines = 0;
    double exposureReal = 0.0;
  };
  AcquisitionParams ReadAcquisitionParams() const;
  // Pushes `code` and reports failure.
  int32_t Refuse(int32_t code) {
    PushError(code);
    return 0;
  }
  // The raw and output images of a colour mode; null when the mode is invalid.
  CDibImage* RawImageOf(int32_t mode) const;
  CDibImage* OutputImageOf(int32_t mode) const;
  int32_t PrepareAcquisition();
  bool CreateAcquisitionImages(const AcquisitionParams& params);
  void ProgramAcquisition(const AcquisitionParams& params);
  // A snapshot's frame: capture, copy, pipeline, copy-out; the frame lock is held.
  int32_t SnapShotFrame(void* buffer, int32_t size, int32_t rowOrder);
  int32_t CopyOut(const CDibImage& image, int32_t rowOrder, void* buffer, int32_t size,
                  platform::WindowHandle notify);
  // Fills the next frame record and returns it; under frameLock.
  const ZintorFrameInfo* FillFrameInfo(const CDibImage& raw, int32_t mode, int32_t rate, void* buffer);

  int32_t StartPreviewLocked();
  int32_t StopPreviewLocked();
  int32_t CommonPreviewStart();
  bool WantsPreviewWindow() const;
  // The acquisition thread's body and its two loops.
  void RunAcquisition();
  void RunPreviewLoop();
  void RunTriggerLoop();
  // One preview frame, from the fetch to the copy-out; false when nothing is to be posted.
  // The delivered frame's record, or null when no frame was delivered.
  const ZintorFrameInfo* DeliverPreviewFrame(const CallbackTarget& target);
  // The preview window; every use of the windowing system is behind these.
  bool OpenPreviewWindow();
  // The display image at the window's client size, made before the frames flow.
  void PrepareDisplayImage(int32_t colorMode);
  // Called by the frame threads with frameLock held.
  void DrawPreviewFrame();
  void ClosePreviewWindow();

  mutable std::mutex callbackLock_;
  CallbackTarget callback_;
  // ==== end of acquisition block ====

 public:
  // ==== Output: still images, recording, defect mask ====
  // SaveImage without the first-frame check: whatever the output image holds
  // (the wide save call, after converting its path).
  int32_t SaveCurrentImage(const char* path, int32_t format);
  bool RecordingRuns() const { return recorder_.Running(); }
  // The sensor-size references, defect maps and dot-filter work maps are
  // made on first use, each set with its initial content (dark references 0,
  // white ones full scale, maps derived from the references, work maps 0),
  // so an idle camera holds none of them. Called with maskLock held; false
  // when a set cannot be allocated. `made` gets the sets this call created.
  enum MaskImageSet : uint32_t {
    kMaskReferences8 = 1u << 0,  // maskDark8, maskWhite8
    kMaskReferences16 = 1u << 1,
    kMaskMaps8 = 1u << 2,  // hotMap8, deadMap8
    kMaskMaps16 = 1u << 3,
    kMaskWork8 = 1u << 4,  // defectWork8
    kMaskWork16 = 1u << 5,
  };
  bool EnsureMaskImages(uint32_t sets, uint32_t* made = nullptr);
  // What a frame with these settings needs before the pipeline runs on it.
  void PrepareMaskImages(const settings::CameraSettings& frame);

 private:
  void ReleaseMaskImages(uint32_t sets);
  int32_t RunMaskFile(const char* path, bool loads);
  // The mask images as the mask file and the map derivation take them.
  MaskImages MaskView() const;
  // Ends a running recording, finalising the frames written so far.
  void StopRecording();
  CameraRecorder::Source RecordSource();
  CameraRecorder recorder_{RecordSource()};
  bool maskAllocationFailed_ = false;
  // ==== end of output block ====

 private:
  std::array<std::unique_ptr<CDibImage>*, 18> ImageSlots();
  bool CreateImages();
  // Analog, filter and gray settings of camera `number`, to and from the store.
  void LoadSettings(int32_t number);
  void SaveSettings(int32_t number);
  // Pushes code 1 (and clears `ok`) and returns false when the object cannot
  // run operations.
  bool CheckReady(int32_t* ok = nullptr);
  // Code 11 for a feature this camera lacks: clears `ok`, returns `value`.
  template <typename T>
  T NotSupported(int32_t* ok, T value) {
    if (ok) *ok = 0;
    PushError(ZINTOR_ERR_NOT_SUPPORTED);
    return value;
  }
  // CheckReady, and refuses (code 1) while acquisition uses the frame buffers.
  bool CheckWindowChangeAllowed();
  // The capture window of `format` into the device.
  void ProgramWindow(const settings::FormatSettings& format);
  void LoadFactoryGray();
  // Clock period and line length of `format` into the exposure record; called
  // with exposureLock_ held.
  void RefreshExposureFigures(const settings::FormatSettings& format);
  template <typename Char>
  int32_t NameDevice(int32_t number, Char* buffer, int32_t length);

  mutable std::mutex settingsLock_;
  settings::CameraSettings settings_;
  mutable std::mutex exposureLock_;
  ExposureRecord exposure_;
  std::mutex errorLock_;
  int32_t errorStack_[kErrorStackDepth] = {};
  std::atomic<int32_t> selectionDone_{0};
  bool imagesReady_ = false;
  // Set once stored settings were loaded: only then are they saved back, so
  // an object whose initialisation failed never overwrites them with defaults.
  bool settingsLoaded_ = false;
  // Work state of the frame pipeline (buffers, tables), built once per camera,
  // and the camera's side of it.
  std::unique_ptr<FramePipeline> pipeline_;
  std::unique_ptr<CameraPipelineHost> pipelineHost_;
  // Lent to the device object for its frame copies.
  std::unique_ptr<PoolLineRunner> lineRunner_;
};

// Full-sensor window with the totals of the sensor.
void ResetWindowToSensor(settings::FormatSettings& format);
// The capture window rule: inside the sensor, and a sub-sampling mode the
// device can program.
bool WindowValid(const settings::FormatSettings& format);
