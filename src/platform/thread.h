// Threads with a scheduling priority request.
#pragma once

#include <functional>
#include <thread>

namespace platform {

enum class ThreadPriority { Normal, AboveNormal, Highest, TimeCritical };

class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the body on a new thread. False when the thread cannot be created
  // or one is already running. The priority is a request: refused priorities
  // leave the thread at normal priority.
  bool Start(std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
  // Waits for the body to return. Safe to call when nothing runs.
  void Join();
  bool Running() const { return thread_.joinable(); }
  bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

 private:
  std::thread thread_;
};

// Processors the process may run on: those of its affinity mask, fewer when
// a processor-time quota of its control group allows less; at least 1.
int ProcessorsAvailable();

// Test hook: makes the next `count` thread creations fail.
void FailNextThreadStartsForTesting(int count);

}  // namespace platform
