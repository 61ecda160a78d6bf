// AcquisitionThread: the owner of a camera object's preview or trigger
// thread. It starts the thread, asks it to stop, wakes it from its pauses and
// joins it; the thread's body reports that it ended through the done event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/event.h"
#include "platform/thread.h"

// runMode of the camera object.
inline constexpr int32_t kRunIdle = 0;
inline constexpr int32_t kRunPreview = 1;
inline constexpr int32_t kRunCapture = 2;
inline constexpr int32_t kRunTrigger = 3;

// runFlag of the camera object: the acquisition thread's loop control.
inline constexpr int32_t kRunFlagStop = 0;
inline constexpr int32_t kRunFlagRun = 1;
inline constexpr int32_t kRunFlagPaused = 2;

class AcquisitionThread {
 public:
  AcquisitionThread() = default;
  ~AcquisitionThread() { Stop(); }
  AcquisitionThread(const AcquisitionThread&) = delete;
  AcquisitionThread& operator=(const AcquisitionThread&) = delete;

  // Starts `body` on a new thread; false when the done event or the thread
  // cannot be made, with nothing left running.
  bool Start(std::function<void()> body);
  // Asks the thread to stop and wakes it from a pause. The device waits it
  // may be in are woken by their own owners.
  void RequestStop();
  // RequestStop, then waits for the body to return. Safe when nothing runs.
  void Stop();
  // Sleeps up to `milliseconds`; false (at once) when a stop was requested.
  bool Pause(uint32_t milliseconds);
  bool StopRequested() const { return stop_.load(); }
  // A thread exists (started and not yet joined).
  bool Exists() const { return thread_.Running(); }
  // A thread was started and its body has returned by itself.
  bool Ended() const { return done_ != nullptr && done_->IsSet(); }

 private:
  std::unique_ptr<platform::Event> done_;  // manual reset: the body has returned
  std::unique_ptr<platform::Event> wake_;  // manual reset: a stop was requested
  std::atomic<bool> stop_{false};
  platform::Thread thread_;
};
