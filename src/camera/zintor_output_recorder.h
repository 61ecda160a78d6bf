// CameraRecorder: a camera's timed AVI recording and the thread that writes it.
//
// The record thread polls every 10 ms for a newly processed frame, converts
// the output image to a 24-bit bottom-up frame under the frame lock and
// appends it to the file outside the lock, so the frame thread never waits
// for the disk. The recording ends when its time is up, when it is stopped
// (the frames written so far are finalised: the file is complete with its
// index), on a write error or when the output image changes size; the last
// two push code 12. A change of depth is followed: every depth converts to
// the same 24-bit frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "camera/acquisition_thread.h"
#include "image/dib_image.h"
#include "output/avi_writer.h"
#include "platform/critical_section.h"

class CameraRecorder {
 public:
  // What the record thread reads from its camera and how it reports.
  struct Source {
    platform::CriticalSection& frameLock;
    std::atomic<int32_t>& frameReady;  // set after each processed frame, cleared here
    std::atomic<int32_t>& recording;   // 1 while a recording runs
    std::function<const CDibImage*()> output;  // the current output image; frameLock held
    std::function<void(int32_t)> pushError;
  };

  explicit CameraRecorder(Source source) : source_(std::move(source)) {}
  ~CameraRecorder() { Stop(); }
  CameraRecorder(const CameraRecorder&) = delete;
  CameraRecorder& operator=(const CameraRecorder&) = delete;

  // Opens `path` for frames of `width` x `height` and starts the thread.
  // 0 when it runs, else the error code to report (5 no memory for the
  // frame, 12 the file cannot be made, 3 no thread); nothing runs then.
  int32_t Start(const char* path, int32_t width, int32_t height, uint32_t durationMs);
  // Ends a running recording and waits for its thread; the frames written so
  // far are finalised. Safe when nothing runs.
  void Stop();
  bool Running() const { return source_.recording.load() != 0; }

 private:
  void Run(uint32_t durationMs);
  // The current output image into frame_, under the frame lock; false when
  // its size no longer is the recording's.
  bool TakeFrame();

  Source source_;
  CAviWriter writer_;
  CDibImage frame_;
  AcquisitionThread thread_;
};
