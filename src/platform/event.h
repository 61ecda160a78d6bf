// Manual- and auto-reset events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

class Event {
 public:
  // A manual-reset event stays set until Reset; an auto-reset event releases
  // one waiter and clears itself.
  Event(bool manualReset, bool initiallySet);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was set within the time-out (kWaitInfinite: no limit).
  bool Wait(uint32_t timeoutMs = kWaitInfinite);
  bool IsSet() const;

 private:
  const bool manualReset_;
  bool set_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace platform
