// Preparation shared by every acquisition mode, capture mode, snapshots,
// trigger mode and the copy of the output image to the application.
//
// Frames are copied from the device straight into the raw image's rows, so
// they never need spreading afterwards.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/frame_geometry.h"
#include "imaging/frame_pipeline.h"
#include "imaging/pixel_op.h"
#include "platform/tick.h"

namespace {

// Waited out only after the clock has been switched, before the pixel width, window and gains are
// written.
constexpr uint32_t kClockSettleMs = 100;
// Handed to the driver when trigger mode starts. CaptureFrame then comes back now and again
// without a trigger, which gives RunTriggerLoop a chance to see a stop.
constexpr int32_t kTriggerTimeoutMs = 6000;
constexpr uint32_t kPausedPollMs = 10;
// Bounds the index into OutputImageOf's table. A new mode needs an entry there, a case in
// RawImageOf and its images in CreateAcquisitionImages.
constexpr int32_t kColorModes = 6;

// (Re)creates an image unless it already has the size and depth: the frame
// overwrites every pixel, and keeping the memory spares each idle snapshot
// an allocation of the whole frame.
bool Ensure(CDibImage& image, int32_t width, int32_t height, int32_t bits) {
  if (!image.Empty() && image.width == width && image.height == height && image.bitCount == bits) return true;
  return image.Create(width, height, bits) != 0;
}

// Gives the sharpening source the size and depth of the output image.
bool EnsureLike(CDibImage& image, const CDibImage& source) {
  return Ensure(image, source.width, source.height, source.bitCount);
}

// Passing the image's own stride makes the device step over any row padding. The image must
// already have been created, because its pixel memory is the destination.
int32_t CopyCaptured(CZintor7200KVNXRSdk& device, CDibImage& raw) {
  return device.CopyCapturedFrame(raw.bits, raw.ImageBytes(), static_cast<size_t>(raw.stride));
}

// The record's layout is part of the interface.
static_assert(sizeof(ZintorFrameInfo) == 32 && offsetof(ZintorFrameInfo, rate) == 16 &&
              offsetof(ZintorFrameInfo, buffer) == 24);

}  // namespace

// Returns a copy, so window, buffer, size and row order belong to the same SetCallback and the
// lock is free again before the caller uses them.
CZintor::CallbackTarget CZintor::Callback() const {
  std::lock_guard<std::mutex> lock(callbackLock_);
  return callback_;
}

void CZintor::SetCallback(const CallbackTarget& target) {
  std::lock_guard<std::mutex> lock(callbackLock_);
  callback_ = target;
}

// The flat fields are filled from the one read in p.settings. Geometry, gains and the settings
// given to ProcessFrame therefore agree with each other even when a setter runs meanwhile.
CZintor::AcquisitionParams CZintor::ReadAcquisitionParams() const {
  AcquisitionParams p;
  p.settings = Settings();
  const settings::FormatSettings& f = p.settings.format;
  const settings::AnalogSettings& a = p.settings.analog;
  p.colorMode = f.colorMode;
  p.subSampleMode = f.subSampleMode;
  p.captureX = f.captureX;
  p.captureY = f.captureY;
  p.captureWidth = f.captureWidth;
  p.captureHeight = f.captureHeight;
  p.halfClock = f.halfClock;
  p.waitTime = f.waitTime;
  p.mirrorV = a.mirrorV;
  p.mirrorH = a.mirrorH;
  p.globalGain = a.globalGain;
  p.gainGreen1 = a.gainGreen1;
  p.gainRed = a.gainRed;
  p.gainBlue = a.gainBlue;
  p.gainGreen2 = a.gainGreen2;
  p.exposureLines = a.exposureLines;
  p.exposureReal = a.exposureReal;
  return p;
}

// Picks the image the device frame is copied into: 8 bits for modes 0, 2 and 3, 16 bits for 1, 4
// and 5. This split must match the pixel width chosen in ProgramAcquisition, or the transferred
// bytes would not fit the rows. The image stays owned by the camera, and an unknown mode gives
// null.
CDibImage* CZintor::RawImageOf(int32_t mode) const {
  switch (mode) {
    case 0:
    case 2:
    case 3:
      return image8.get();
    case 1:
    case 4:
    case 5:
      return image16.get();
    default:
      return nullptr;
  }
}

// The mode is the index, so mode 2 gives image24 and mode 5 gives image64. In modes 0 and 1 this
// is the same image as the raw one. A mode outside 0 to 5 gives null.
CDibImage* CZintor::OutputImageOf(int32_t mode) const {
  const std::unique_ptr<CDibImage>* outputs[kColorModes] = {&image8, &image16, &image24, &image32, &image48, &image64};
  return mode >= 0 && mode < kColorModes ? outputs[mode]->get() : nullptr;
}

// Creates the images a mode needs at the subsampled size: a 1000 pixel wide window with divisor 2
// gives images 500 wide. Mode 3, for example, gets the 8, 24 and 32 bit images, and mode 5 the 16,
// 24 and 64 bit ones. After a failure the images handled earlier keep their new size.
bool CZintor::CreateAcquisitionImages(const AcquisitionParams& p) {
  const int32_t d = SubSampleDivisor(p.subSampleMode);
  const int32_t w = p.captureWidth / d, h = p.captureHeight / d, mode = p.colorMode;
  // Rejecting unknown modes here is what allows OutputImageOf(mode) to be dereferenced at the end.
  if (mode < 0 || mode >= kColorModes) return false;
  // Frame threads are stopped, but GetImage and file output may be reading.
  platform::CriticalSectionGuard frame(frameLock);
  if (mode <= 3) {
    if (!Ensure(*image8, w, h, 8)) return false;
    image8->SetPalette(kPaletteGrayRamp, nullptr, 0, 0);
  }
  if ((mode == 1 || mode >= 4) && !Ensure(*image16, w, h, 16)) return false;
  if (mode != 1 && !Ensure(*image24, w, h, 24)) return false;
  if (mode == 3 && !Ensure(*image32, w, h, 32)) return false;
  if (mode == 4 && !Ensure(*image48, w, h, 48)) return false;
  if (mode == 5 && !Ensure(*image64, w, h, 64)) return false;
  return EnsureLike(*sharpenSource, *OutputImageOf(mode));
}

// Writes the parameters to the device in a fixed order: clock first, then pixel width, window,
// mirroring, gains and exposure.
void CZintor::ProgramAcquisition(const AcquisitionParams& p) {
  uint8_t clock = 0;
  device->GetClock(&clock);
  // Skipping an unchanged clock spares each idle snapshot the settling wait.
  if (clock != p.halfClock) {
    device->SetClock(p.halfClock & 0xFF);
    platform::SleepMs(kClockSettleMs);
  }
  // The pixel width decides the transfer size that SetWindow programs.
  const bool sixteenBit = p.colorMode == 1 || p.colorMode >= 4;
  device->SetPixelWidth(sixteenBit ? 1 : 0);
  device->SetWindow(p.captureX, p.captureY, p.captureWidth, p.captureHeight, static_cast<uint32_t>(p.subSampleMode));
  device->SetMirrorV(p.mirrorV);
  device->SetMirrorH(p.mirrorH);
  device->SetGlobalGain(p.globalGain & 0xFF);
  device->SetColorGain(sensor::kRegGainGreen1, p.gainGreen1 & 0xFF);
  device->SetColorGain(sensor::kRegGainRed, p.gainRed & 0xFF);
  device->SetColorGain(sensor::kRegGainBlue, p.gainBlue & 0xFF);
  device->SetColorGain(sensor::kRegGainGreen2, p.gainGreen2 & 0xFF);
  // Only one of the two exposure settings reaches the device: the time where it supports one,
  // otherwise the line count cut to 16 bits.
  if (device->HasExposureTimeInt())
    device->SetExposureTimeEx(p.exposureReal);
  else
    device->SetExposureLines(static_cast<uint16_t>(p.exposureLines & 0xFFFF));
}

// Common start of Capture, SnapShot and Trigger, which call it with configLock held. The slot and
// window are checked and the images created before the device is programmed, so a refusal on those
// grounds leaves the acquisition registers as they were.
int32_t CZintor::PrepareAcquisition() {
  const int32_t slot = CurrentSlot();
  if (!device->IsSlotPresent(slot) || OwnerOf(slot) != 0) return Refuse(ZINTOR_ERR_NOT_AVAILABLE);
  if (!ValidateWindow()) return Refuse(ZINTOR_ERR_WINDOW_SIZE);
  const AcquisitionParams params = ReadAcquisitionParams();
  if (!CreateAcquisitionImages(params)) return Refuse(ZINTOR_ERR_MEMORY);
  ProgramAcquisition(params);
  GetRealExposureTime(nullptr);
  // Trigger mode is off after every successful preparation. Trigger() must therefore switch it on
  // afterwards.
  device->SetTriggerMode(0);
  PrepareDisplayImage(params.colorMode);
  return 1;
}

// Starts no thread and takes no frame. It prepares once, so that later SnapShot calls skip the
// preparation and keep the frame handle open. Calling it again in capture mode succeeds without
// programming the device anew.
int32_t CZintor::Capture() {
  if (!CheckReady()) return 0;
  platform::CriticalSectionGuard control(configLock);
  if (runMode == kRunCapture) return 1;
  if (runMode != kRunIdle) return Refuse(ZINTOR_ERR_NOT_READY);
  if (!PrepareAcquisition()) return Refuse(ZINTOR_ERR_NOT_READY);
  runMode = kRunCapture;
  return 1;
}

// Takes one frame in the caller's thread, from idle or capture mode. configLock is taken before
// frameLock, the same order as in CreateAcquisitionImages; reversing it somewhere could deadlock.
int32_t CZintor::SnapShot(void* buffer, int32_t size, int32_t rowOrder) {
  if (!CheckReady()) return 0;
  platform::CriticalSectionGuard control(configLock);
  // Read once, so the decisions to prepare and to close the handle rest on the same mode.
  const int32_t mode = runMode;
  if (mode == kRunPreview || mode == kRunTrigger) return Refuse(ZINTOR_ERR_NOT_READY);
  if (mode == kRunIdle && !PrepareAcquisition()) return Refuse(ZINTOR_ERR_NOT_READY);
  int32_t result = 0;
  {
    platform::CriticalSectionGuard frame(frameLock);
    result = SnapShotFrame(buffer, size, rowOrder);
  }
  // Only capture mode keeps the frame handle open between snapshots.
  if (mode != kRunCapture) device->CloseFrameHandle();
  return result;
}

// Captures, copies and converts one frame; SnapShot holds frameLock around it. With a null buffer
// or size 0 the frame just stays in the output image, where GetImage can fetch it.
int32_t CZintor::SnapShotFrame(void* buffer, int32_t size, int32_t rowOrder) {
  const AcquisitionParams params = ReadAcquisitionParams();
  const int32_t mode = params.colorMode;
  CDibImage* raw = RawImageOf(mode);
  CDibImage* output = OutputImageOf(mode);
  if (device->CaptureFrame() != kDeviceOk) return Refuse(ZINTOR_ERR_ACQUISITION);
  const CallbackTarget target = Callback();
  // The raw test must come first: for an unknown mode both pointers are null, and it stops the
  // evaluation before output is dereferenced.
  if (raw == nullptr || raw->Empty() || output->Empty() || CopyCaptured(*device, *raw) != kDeviceOk) {
    platform::PostWindowMessage(target.window, kMessageFrame, 0, ZINTOR_ERR_ACQUISITION);
    return Refuse(ZINTOR_ERR_ACQUISITION);
  }
  ProcessFrame(params.settings);
  // Set before the copy, so a buffer that is too small does not discard the converted frame.
  frameReady = 1;
  if (buffer != nullptr && size != 0 && !CopyOut(*output, rowOrder, buffer, size, target.window))
    return Refuse(ZINTOR_ERR_MEMORY);
  return 1;
}

// Starts trigger mode from idle and returns without waiting for a frame. The acquisition thread
// delivers frames to the given window and buffer, so the buffer must stay valid for as long as it
// is the callback target.
int32_t CZintor::Trigger(platform::WindowHandle window, void* buffer, int32_t size, int32_t rowOrder) {
  if (!CheckReady()) return 0;
  platform::CriticalSectionGuard control(configLock);
  // Trigger mode already running is refused too: it never gets a second thread.
  if (runMode != kRunIdle) return Refuse(ZINTOR_ERR_NOT_READY);
  SetCallback({window, buffer, size, rowOrder});
  if (WantsPreviewWindow() && !OpenPreviewWindow()) return Refuse(ZINTOR_ERR_WINDOW);
  if (!PrepareAcquisition()) {
    Close();
    return Refuse(ZINTOR_ERR_NOT_READY);
  }
  runMode = kRunTrigger;
  // Timeout, trigger mode and run flag are all set before the thread starts. A loop that still saw
  // the stop flag would end at once, and one without trigger mode would take untriggered frames.
  device->SetDriverTimeout(kTriggerTimeoutMs);
  device->SetTriggerMode(1);
  runFlag = kRunFlagRun;
  if (!acquisitionThread.Start([this] { RunAcquisition(); })) {
    Close();
    return Refuse(ZINTOR_ERR_THREAD);
  }
  return 1;
}

// Works through frames until runFlag says stop; any flag other than run or stop idles in short
// pauses.
void CZintor::RunTriggerLoop() {
  while (runFlag != kRunFlagStop) {
    if (runFlag != kRunFlagRun) {
      acquisitionThread.Pause(kPausedPollMs);
      continue;
    }
    // Returns when the triggered frame arrived, the driver gave up, or
    // trigger mode was turned off by the stop.
    const int32_t captured = device->CaptureFrame();
    if (runFlag == kRunFlagStop) break;
    if (captured != kDeviceOk) {
      // Nothing is reported; the pause keeps an unplugged camera from being polled flat out.
      acquisitionThread.Pause(kPausedPollMs);
      continue;
    }
    const CallbackTarget target = Callback();
    // Taken only after the wait for the trigger, so GetImage is not held up while no frame
    // arrives. The settings are read again for each frame, so a changed filter value applies to
    // the next one.
    platform::CriticalSectionGuard frame(frameLock);
    const AcquisitionParams params = ReadAcquisitionParams();
    const int32_t mode = params.colorMode;
    CDibImage* raw = RawImageOf(mode);
    CDibImage* output = OutputImageOf(mode);
    if (raw == nullptr || raw->Empty() || output->Empty()) continue;
    CopyCaptured(*device, *raw);
    const ZintorFrameInfo* info = FillFrameInfo(*raw, mode, 0, target.buffer);
    ProcessFrame(params.settings);
    frameReady = 1;
    const bool copied = target.buffer == nullptr || target.size == 0 ||
                        CopyOut(*output, target.rowOrder, target.buffer, target.size, target.window);
    // On a failed copy CopyOut has already posted the error message, so the window gets one
    // message for the frame either way.
    if (copied) platform::PostWindowMessage(target.window, kMessageFrame, reinterpret_cast<uint64_t>(info), 0);
    DrawPreviewFrame();
  }
}

const ZintorFrameInfo* CZintor::FillFrameInfo(const CDibImage& raw, int32_t mode, int32_t rate, void* buffer) {
  const CDibImage* output = OutputImageOf(mode);
  frameInfoNext = (frameInfoNext + 1) % kFrameInfoSlots;
  ZintorFrameInfo& info = frameInfo[frameInfoNext];
  // An application that falls the ring's length behind reads a record while
  // it is written again: each field is written whole, so it reads a newer
  // frame's numbers, never torn ones.
  const auto set = [](auto& field, auto value) { std::atomic_ref(field).store(value, std::memory_order_relaxed); };
  set(info.size, static_cast<int32_t>(sizeof(ZintorFrameInfo)));
  set(info.width, raw.width);
  set(info.height, raw.height);
  set(info.bits, output != nullptr ? output->bitCount : 0);
  set(info.rate, rate);
  set(info.reserved, 0);
  set(info.buffer, buffer);
  return &info;
}

// The index is advanced before a record is filled, so it points at the newest one. The reference
// sees new contents once the ring comes round.
const ZintorFrameInfo& CZintor::LastFrameInfo() const { return frameInfo[frameInfoNext]; }

// Copies the current output image without capturing, and waits on frameLock while a frame is being
// converted.
int32_t CZintor::GetImage(void* buffer, int32_t size, int32_t rowOrder) {
  if (!CheckReady()) return 0;
  const platform::WindowHandle notify = Callback().window;
  platform::CriticalSectionGuard frame(frameLock);
  const CDibImage* output = OutputImageOf(ReadAcquisitionParams().colorMode);
  if (output == nullptr) return Refuse(ZINTOR_ERR_NOT_READY);
  if (output->Empty() || buffer == nullptr) return Refuse(ZINTOR_ERR_MEMORY);
  if (CopyOut(*output, rowOrder, buffer, size, notify)) return 1;
  return Refuse(ZINTOR_ERR_MEMORY);
}

// Copies the whole image or nothing, row padding included; the callers hold frameLock. Failures
// are both posted to the window and returned.
int32_t CZintor::CopyOut(const CDibImage& image, int32_t rowOrder, void* buffer, int32_t size,
                         platform::WindowHandle notify) {
  const size_t stride = static_cast<size_t>(image.stride);
  // The sign is tested first because -1 cast to size_t would pass as a huge buffer.
  if (size < 0 || static_cast<size_t>(size) < image.ImageBytes()) {
    platform::PostWindowMessage(notify, kMessageFrame, 0, ZINTOR_ERR_MEMORY);
    return Refuse(ZINTOR_ERR_MEMORY);
  }
  auto* out = static_cast<uint8_t*>(buffer);
  // In bands on the pool: a full colour frame is 32 MB, more than one
  // thread copies in the time the pipeline takes for the frame.
  ForEachBand(Pipeline().Pool(), 0, image.height, kMinBandRows, [&](int32_t first, int32_t end) {
    if (rowOrder != 0) {
      std::memcpy(out + first * stride, image.Row(first), (end - first) * stride);
      return;
    }
    // Row order 0: the last memory row first, as the bitmap is shown.
    for (int32_t row = first; row < end; ++row)
      std::memcpy(out + row * stride, image.Row(image.height - 1 - row), stride);
  });
  return 1;
}
