#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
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

// The processors of the calling thread's affinity mask, 0 when unknown.
int AffinityProcessors() {
  for (size_t processors = 1024; processors <= 1 << 16; processors *= 4) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (!set) return 0;
    const size_t bytes = CPU_ALLOC_SIZE(processors);
    const bool known = sched_getaffinity(0, bytes, set) == 0;
    const int count = known ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (known || errno != EINVAL) return count;
  }
  return 0;
}

// Whole processors the cgroup's quota allows, rounded up; 0 for no quota.
int QuotaProcessors() {
  FILE* file = std::fopen("/sys/fs/cgroup/cpu.max", "r");
  if (!file) return 0;
  long long quota = 0, period = 0;
  const bool limited = std::fscanf(file, "%lld %lld", &quota, &period) == 2 && quota > 0 && period > 0;
  std::fclose(file);
  return limited ? static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 16)) : 0;
}

}  // namespace

int ProcessorsAvailable() {
  int count = AffinityProcessors();
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  const int quota = QuotaProcessors();
  if (quota > 0) count = std::min(count, quota);
  return std::max(count, 1);
}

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
