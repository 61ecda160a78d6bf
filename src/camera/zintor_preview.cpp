// Preview control: the preview window settings, start and stop, Close, the
// acquisition thread's entry and the preview loop.
#include "camera/frame_rate.h"
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "platform/tick.h"

int32_t CZintor::SetPreviewWindow(platform::WindowHandle parent, const platform::WindowRect& rect) {
  if (!CheckReady()) return 0;
  platform::CriticalSectionGuard control(configLock);
  previewParent = parent;
  previewRect = rect;
  return 1;
}

bool CZintor::WantsPreviewWindow() const {
  const platform::WindowRect& r = previewRect;
  return previewParent != nullptr || r.x != 0 || r.y != 0 || r.width != 0 || r.height != 0;
}

int32_t CZintor::Preview() {
  platform::CriticalSectionGuard control(configLock);
  SetCallback({});
  return CommonPreviewStart();
}

int32_t CZintor::CallBackPreview(platform::WindowHandle window, void* buffer, int32_t size, int32_t rowOrder) {
  platform::CriticalSectionGuard control(configLock);
  SetCallback({window, buffer, size, rowOrder});
  return CommonPreviewStart();
}

int32_t CZintor::CommonPreviewStart() {
  if (Ready()) {
    // Capture and trigger mode stay as they are; the Close of a failed start would end them.
    if (runMode == kRunCapture || runMode == kRunTrigger) return Refuse(ZINTOR_ERR_NOT_READY);
    // A running preview keeps its window: its thread may be drawing into it.
    if (runMode == kRunPreview && !acquisitionThread.Ended()) return 1;
  }
  if (WantsPreviewWindow() && !OpenPreviewWindow()) return Refuse(ZINTOR_ERR_WINDOW);
  if (StartPreviewLocked()) return 1;
  Close();
  return Refuse(ZINTOR_ERR_ACQUISITION);
}

int32_t CZintor::StartPreview() {
  platform::CriticalSectionGuard control(configLock);
  return StartPreviewLocked();
}

int32_t CZintor::StartPreviewLocked() {
  if (!CheckReady()) return 0;
  if (runMode == kRunCapture || runMode == kRunTrigger) return Refuse(ZINTOR_ERR_NOT_READY);
  if (runMode == kRunPreview) {
    if (!acquisitionThread.Ended()) return 1;
    // The thread ended on a transfer error: start afresh instead of reporting a dead preview.
    StopPreviewLocked();
  }
  if (!PrepareAcquisition()) return Refuse(ZINTOR_ERR_NOT_READY);
  runFlag = kRunFlagRun;
  device->SetTriggerMode(0);
  // The stream's events exist before the thread that waits on them starts.
  if (device->StartStream() != kDeviceOk) {
    StopPreviewLocked();
    return Refuse(ZINTOR_ERR_REGISTER);
  }
  runMode = kRunPreview;
  if (!acquisitionThread.Start([this] { RunAcquisition(); })) {
    StopPreviewLocked();
    return Refuse(ZINTOR_ERR_THREAD);
  }
  ClaimOwner(CurrentSlot());
  return 1;
}

int32_t CZintor::StopPreview() {
  platform::CriticalSectionGuard control(configLock);
  return StopPreviewLocked();
}

int32_t CZintor::StopPreviewLocked() {
  if (!CheckReady()) return 0;
  runFlag = kRunFlagStop;
  acquisitionThread.RequestStop();
  const bool running = runMode != kRunIdle;
  runMode = kRunIdle;
  // Neither a triggered capture nor a wait for the next preview frame holds
  // the stop up until a frame or the driver's time-out.
  if (running) device->SetTriggerMode(0);
  device->AbortCapture();
  device->WakeFrameWait();
  // The thread is gone before the stream it reads from is taken down.
  acquisitionThread.Stop();
  if (running) {
    device->StopStream();
    ReleaseOwner(CurrentSlot());
  }
  StopRecording();
  return 1;
}

int32_t CZintor::Close() {
  platform::CriticalSectionGuard control(configLock);
  StopPreviewLocked();
  // Only now that no frame thread draws into it.
  ClosePreviewWindow();
  frameReady = 0;
  if (device) device->CloseFrameHandle();
  return 1;
}

void CZintor::RunAcquisition() {
  if (runMode == kRunTrigger)
    RunTriggerLoop();
  else
    RunPreviewLoop();
}

void CZintor::RunPreviewLoop() {
  while (runFlag != kRunFlagStop) {
    if (!acquisitionThread.Pause(static_cast<uint32_t>(ReadAcquisitionParams().waitTime))) break;
    if (runFlag != kRunFlagRun) continue;
    const int32_t waited = device->WaitFrame();
    if (runFlag == kRunFlagStop) break;
    if (waited == kWaitFailed) {
      runFlag = kRunFlagStop;
      platform::PostWindowMessage(Callback().window, kMessageFrame, 0, ZINTOR_ERR_TRANSFER);
      PushError(ZINTOR_ERR_TRANSFER);
      break;
    }
    if (waited != kWaitFrameReady) continue;
    const CallbackTarget target = Callback();
    if (const ZintorFrameInfo* info = DeliverPreviewFrame(target)) {
      platform::PostWindowMessage(target.window, kMessageFrame, reinterpret_cast<uint64_t>(info), 0);
    }
  }
}

const ZintorFrameInfo* CZintor::DeliverPreviewFrame(const CallbackTarget& target) {
  platform::CriticalSectionGuard frame(frameLock);
  const AcquisitionParams params = ReadAcquisitionParams();
  const int32_t mode = params.colorMode;
  CDibImage* raw = RawImageOf(mode);
  CDibImage* output = OutputImageOf(mode);
  const bool usable = raw != nullptr && !raw->Empty() && !output->Empty();
  if (!usable || device->FetchFrame(raw->bits, raw->ImageBytes(), static_cast<size_t>(raw->stride)) != kDeviceOk) {
    platform::PostWindowMessage(target.window, kMessageFrame, 0, ZINTOR_ERR_ACQUISITION);
    PushError(ZINTOR_ERR_ACQUISITION);
    return nullptr;
  }
  FrameRateMeter meter{frameRate, rateFrameCount, rateTick};
  frameRate = meter.Count(platform::TickCount());
  rateFrameCount = meter.frames;
  rateTick = meter.since;
  const ZintorFrameInfo* info = FillFrameInfo(*raw, mode, frameRate, target.buffer);
  ProcessFrame(params.settings);
  recordFrameReady = 1;
  frameReady = 1;
  DrawPreviewFrame();
  if (target.buffer == nullptr || target.size == 0) return info;
  return CopyOut(*output, target.rowOrder, target.buffer, target.size, target.window) != 0 ? info : nullptr;
}
