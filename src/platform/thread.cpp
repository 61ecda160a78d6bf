/*
 * Wraps a std::thread so that creation failure becomes a false return and the body runs after its
 * priority has been requested. The priority is set from inside the new thread, because it is
 * applied to the calling thread.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <system_error>

namespace platform {
namespace {

std::atomic<int> g_failStarts{0};

void ApplyPriority(ThreadPriority priority) {
  if (priority == ThreadPriority::Normal) return;
  // Real-time scheduling needs privileges; without them the thread keeps the
  // default policy, which is what "best effort" means here.
  const int top = sched_get_priority_max(SCHED_RR);
  const int low = sched_get_priority_min(SCHED_RR);
  if (top < 0 || low < 0) return;
  sched_param param{};
  switch (priority) {
    case ThreadPriority::AboveNormal: param.sched_priority = low; break;
    // With a range of 1 to 99 this gives 1 + 98 / 2 = 50.
    case ThreadPriority::Highest: param.sched_priority = low + (top - low) / 2; break;
    default: param.sched_priority = top; break;
  }
  pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

}  // namespace

Thread::~Thread() { Join(); }

bool Thread::Start(std::function<void()> body, ThreadPriority priority) {
  if (thread_.joinable() || !body) return false;
  int pending = g_failStarts.load();
  while (pending > 0) {
    // A failed exchange reloads pending, so concurrent starts each use up one failure and the
    // count never drops below zero.
    if (g_failStarts.compare_exchange_weak(pending, pending - 1)) return false;
  }
  try {
    thread_ = std::thread([body = std::move(body), priority] {
      ApplyPriority(priority);
      body();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Thread::Join() {
  // A thread cannot join itself, so a call from the body returns without waiting.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void FailNextThreadStartsForTesting(int count) { g_failStarts.store(count); }

}  // namespace platform
