/*
 * Checks the platform layer's tick counter, events, threads and critical section by their visible
 * behaviour. Wait results, return values and atomics set by worker threads show the outcome.
 * Workers capture locals by reference, so each started thread is joined before its test ends. The
 * tick bias and the affinity mask outlive a test, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "platform/tick.h"

namespace {

TEST(Tick, WrapsAroundLikeA32BitCounter) {
  platform::SetTickBiasForTesting(0);
  const uint32_t now = platform::TickCount();
  // The bias is worked out from an unbiased reading, hence the zeroing first. With no time
  // passing, the count reads 0xFFFFFFFA, and 20 ms later it has wrapped to 14; the unsigned
  // difference is still 20.
  platform::SetTickBiasForTesting(0xFFFFFFFFu - now - 5);  // 5 ms before the wrap
  const uint32_t before = platform::TickCount();
  platform::SleepMs(20);
  const uint32_t after = platform::TickCount();
  platform::SetTickBiasForTesting(0);
  EXPECT_GT(before, 0xFFFFFF00u);
  EXPECT_LT(after, 1000u);                 // wrapped
  EXPECT_GE(static_cast<uint32_t>(after - before), 20u);  // differences stay right
}

TEST(Event, AutoResetReleasesOneWaitThenClears) {
  platform::Event event(false, false);
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(10));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  platform::Event event(true, true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(5));
}

TEST(Event, WakesAWaiterOnAnotherThread) {
  platform::Event ready(false, false);
  platform::Event done(true, false);
  platform::Thread thread;
  ASSERT_TRUE(thread.Start([&] {
    if (ready.Wait(5000)) done.Set();
  }));
  // This may run before the worker waits; the event stays set until a wait consumes it, so the
  // wake-up is not lost.
  ready.Set();
  EXPECT_TRUE(done.Wait(5000));
  thread.Join();
}

TEST(Thread, PriorityRequestNeverPreventsStart) {
  std::atomic<int> ran{0};
  platform::Thread thread;
  ASSERT_TRUE(thread.Start([&] { ran = 1; }, platform::ThreadPriority::TimeCritical));
  thread.Join();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_FALSE(thread.Running());
}

// The affinity mask a thread runs with bounds the processors counted, so a
// pool sized from it never has more threads than it may run at once.
TEST(Thread, ProcessorsAvailableFollowTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  const int all = platform::ProcessorsAvailable();
  EXPECT_GE(all, 1);
  EXPECT_LE(all, CPU_COUNT(&saved));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  // Allows the lowest `processors` CPUs of the saved mask: from {2, 3, 6}, asking for 2 gives {2,
  // 3}.
  const auto countWith = [&](int processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = first, added = 0; cpu < CPU_SETSIZE && added < processors; ++cpu) {
      if (!CPU_ISSET(cpu, &saved)) continue;
      CPU_SET(cpu, &set);
      ++added;
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
    return platform::ProcessorsAvailable();
  };
  EXPECT_EQ(countWith(1), 1);
  if (CPU_COUNT(&saved) >= 2) {
    // The count may be below the mask's size, so `all` caps the expectation.
    EXPECT_EQ(countWith(2), std::min(2, all));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(platform::ProcessorsAvailable(), all);
}

TEST(Thread, InjectedCreationFailureIsReported) {
  platform::FailNextThreadStartsForTesting(1);
  platform::Thread thread;
  EXPECT_FALSE(thread.Start([] {}));
  EXPECT_TRUE(thread.Start([] {}));
  thread.Join();
}

TEST(CriticalSection, IsReentrant) {
  platform::CriticalSection section;
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  // Two entries need two leaves, or the other thread would block in its guard and Join would hang.
  section.Leave();
  section.Leave();
  std::atomic<bool> acquired{false};
  platform::Thread other;
  ASSERT_TRUE(other.Start([&] {
    platform::CriticalSectionGuard guard(section);
    acquired = true;
  }));
  other.Join();
  EXPECT_TRUE(acquired.load());
}

}  // namespace
