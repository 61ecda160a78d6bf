/*
 * Runs a body on a thread of its own, with a flag and two manual-reset events carrying the stop
 * and end signals between it and its owner.
 */
#include "camera/acquisition_thread.h"

#include <new>

bool AcquisitionThread::Start(std::function<void()> body) {
  Stop();
  done_.reset(new (std::nothrow) platform::Event(true, false));
  wake_.reset(new (std::nothrow) platform::Event(true, false));
  if (done_ == nullptr || wake_ == nullptr) return false;
  stop_.store(false);
  // The thread keeps this raw address, so done_ must not be replaced before Set has run.
  platform::Event* done = done_.get();
  return thread_.Start([body = std::move(body), done] {
    body();
    done->Set();
  });
}

void AcquisitionThread::RequestStop() {
  stop_.store(true);
  if (wake_ != nullptr) wake_->Set();
}

void AcquisitionThread::Stop() {
  RequestStop();
  // The thread cannot wait for itself; its body is already on its way out.
  if (!thread_.IsCurrent()) thread_.Join();
}

bool AcquisitionThread::Pause(uint32_t milliseconds) {
  if (stop_.load()) return false;
  if (milliseconds == 0 || wake_ == nullptr) return true;
  return !wake_->Wait(milliseconds);
}
