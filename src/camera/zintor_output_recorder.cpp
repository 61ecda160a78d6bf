/*
 * Hands a writer and a frame buffer from the calling thread to a record thread and back. Start
 * sets both up before the thread exists, and Run alone uses them while it lives. Whatever ends the
 * loop, Run finishes the file, frees the frame and clears the flag.
 */
#include "camera/zintor_output_recorder.h"

#include "output/frame_convert.h"
#include "output/record_timing.h"
#include "platform/tick.h"
#include "zintor/ZintorSdk.h"

namespace {

constexpr uint32_t kPollMs = 10;

}  // namespace

int32_t CameraRecorder::Start(const char* path, int32_t width, int32_t height, uint32_t durationMs) {
  Stop();
  if (!frame_.Create(width, height, 24)) return ZINTOR_ERR_MEMORY;
  if (!writer_.Begin(path, width, height)) {
    frame_.Release();
    return ZINTOR_ERR_FILE;
  }
  // Cleared before the thread starts, or a frame processed earlier would count as the first new
  // one.
  source_.frameReady = 0;
  source_.recording = 1;
  if (!thread_.Start([this, durationMs] { Run(durationMs); })) {
    source_.recording = 0;
    writer_.Reset();
    frame_.Release();
    return ZINTOR_ERR_THREAD;
  }
  return 0;
}

void CameraRecorder::Stop() {
  thread_.Stop();
  source_.recording = 0;
}

bool CameraRecorder::TakeFrame() {
  platform::CriticalSectionGuard frame(source_.frameLock);
  const CDibImage* output = source_.output();
  return output != nullptr && ConvertFrameTo24(*output, &frame_) != 0;
}

void CameraRecorder::Run(uint32_t durationMs) {
  CRecordTiming timing(durationMs);
  bool failed = false;
  while (thread_.Pause(kPollMs)) {
    // Reads and clears in one step; several frames between two polls count as one.
    if (source_.frameReady.exchange(0) == 0) continue;
    const uint32_t now = platform::TickCount();
    if (!TakeFrame() || !writer_.AddFrame(frame_.bits)) {
      failed = true;
      break;
    }
    if (timing.FrameWritten(now)) break;
  }
  const bool complete = writer_.Finish(timing.Rate()) != 0;
  frame_.Release();
  source_.recording = 0;
  if (failed || !complete) source_.pushError(ZINTOR_ERR_FILE);
}
