// File output of the camera object: still images of the current output image
// and timed recordings of the preview.
#include "camera/zintor.h"
#include "image/dib_image.h"
#include "output/image_writer.h"

int32_t CZintor::SaveImage(const char* path, int32_t format) {
  if (!CheckReady()) return 0;
  // Before the first frame the output image holds nothing the caller asked for.
  if (frameReady == 0) return Refuse(ZINTOR_ERR_NOT_READY);
  return SaveCurrentImage(path, format);
}

int32_t CZintor::SaveCurrentImage(const char* path, int32_t format) {
  if (!CheckReady()) return 0;
  // No frame is processed into the image while it is written.
  platform::CriticalSectionGuard frame(frameLock);
  const CDibImage* image = OutputImageOf(Settings().format.colorMode);
  if (image == nullptr || image->Empty()) return Refuse(ZINTOR_ERR_NOT_READY);
  return SaveImageFile(*image, path, format);
}

CameraRecorder::Source CZintor::RecordSource() {
  return CameraRecorder::Source{frameLock, recordFrameReady, recording,
                                [this]() -> const CDibImage* { return OutputImageOf(Settings().format.colorMode); },
                                [this](int32_t code) { PushError(code); }};
}

int32_t CZintor::Record(const char* path, int32_t durationMs, int32_t showPreview) {
  if (path == nullptr || path[0] == '\0') return Refuse(ZINTOR_ERR_ARGUMENT);
  platform::CriticalSectionGuard control(configLock);
  if (!Ready()) {
    PushError(ZINTOR_ERR_NOT_READY);
    return Refuse(ZINTOR_ERR_FILE);
  }
  // One file at a time: a second recording would share the writer.
  if (recorder_.Running()) return Refuse(ZINTOR_ERR_FILE);
  SetCallback({});
  // A running preview keeps its window: its thread may be drawing into it.
  const bool previewRuns = runMode == kRunPreview && !acquisitionThread.Ended();
  const bool openWindow = showPreview != 0 && !previewRuns && WantsPreviewWindow();
  if (openWindow && !OpenPreviewWindow()) return Refuse(ZINTOR_ERR_WINDOW);
  if (!StartPreviewLocked()) {
    // Capture and trigger mode refuse the preview and stay as they are.
    if (runMode == kRunIdle) StopPreviewLocked();
    if (openWindow) ClosePreviewWindow();
    return Refuse(ZINTOR_ERR_FILE);
  }
  int32_t width = 0, height = 0;
  {
    platform::CriticalSectionGuard frame(frameLock);
    if (const CDibImage* output = OutputImageOf(Settings().format.colorMode)) {
      width = output->width;
      height = output->height;
    }
  }
  const int32_t code = recorder_.Start(path, width, height, static_cast<uint32_t>(durationMs));
  if (code == 0) return 1;
  StopPreviewLocked();
  return Refuse(code);
}

void CZintor::StopRecording() { recorder_.Stop(); }
