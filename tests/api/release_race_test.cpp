// Calls on a handle from several threads while another thread releases it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "api/sdk_chain.h"
#include "isolated_instance.h"
#include "zintor/ZintorSdk.h"

namespace {

constexpr int kCallers = 3;
constexpr int kCallsBeforeRelease = 30;
constexpr int kCallsAfterRelease = 20;
constexpr int32_t kUntouched = 77;

// One caller's view: calls it made after it saw the release return, and how
// many of them did not fail as an unregistered handle must.
struct CallerResult {
  int afterRelease = 0;
  int wrongAfterRelease = 0;
};

// Setters and getters in turn. Each check is what an unregistered handle
// gives: the failure value and the ok pointer untouched (a live camera
// object that is not ready writes 0 to ok).
CallerResult CallUntilReleased(int32_t handle, const std::atomic<bool>& released, std::atomic<int>& calls) {
  CallerResult result;
  // The deadline bounds a round whose release never comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; result.afterRelease < kCallsAfterRelease && std::chrono::steady_clock::now() < deadline; ++i) {
    const bool after = released.load();
    int32_t ok = kUntouched;
    bool failed = true;
    switch (i % 6) {
      case 0: failed = Zintor_SetBrightness(handle, i % 100) == 0; break;
      case 1: failed = Zintor_GetBrightness(handle, &ok) == 0 && ok == kUntouched; break;
      case 2: failed = Zintor_GetMirrorH(handle) == 0; break;
      case 3: failed = Zintor_SetMirrorH(handle, 1) == 0; break;
      case 4: failed = Zintor_SetWaitTime(handle, 5) == 0; break;
      default: failed = Zintor_GetWaitTime(handle) == -1; break;
    }
    calls.fetch_add(1);
    if (after) {
      ++result.afterRelease;
      if (!failed) ++result.wrongAfterRelease;
    }
  }
  return result;
}

class ReleaseRace : public IsolatedInstanceTest {
 protected:
  // Callers hammer the handle; the release comes while they are in full swing.
  static void Race(int32_t handle) {
    std::atomic<bool> released{false};
    std::atomic<int> calls{0};
    std::vector<CallerResult> results(kCallers);
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t) {
      callers.emplace_back([&, t] { results[t] = CallUntilReleased(handle, released, calls); });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls.load() < kCallers * kCallsBeforeRelease && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    EXPECT_EQ(Zintor_Release(handle), 1);
    released = true;
    for (std::thread& caller : callers) caller.join();
    for (const CallerResult& result : results) {
      EXPECT_EQ(result.afterRelease, kCallsAfterRelease);
      EXPECT_EQ(result.wrongAfterRelease, 0);
    }
    EXPECT_EQ(Zintor_Release(handle), 0);
  }

  // Initialisation waits for the sensor; the instances start side by side.
  static std::vector<int32_t> InitializeInstances(int count) {
    std::vector<int32_t> handles(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back([&handles, i] { handles[i] = Zintor_Initialize(nullptr); });
    for (std::thread& thread : threads) thread.join();
    return handles;
  }
};

TEST_F(ReleaseRace, CallsOnAnInitializedCameraNeverReachItOnceFreed) {
  for (const int32_t handle : InitializeInstances(2)) {
    ASSERT_NE(handle, 0);
    ASSERT_EQ(Zintor_SetMirrorH(handle, 1), 1);
    ASSERT_EQ(Zintor_GetMirrorH(handle), 1);
    Race(handle);
  }
}

// Camera objects without a device are cheap to make, so many rounds: their
// calls still write into the object (the error stack).
TEST_F(ReleaseRace, ManyRoundsOnBareCameraObjects) {
  for (int round = 0; round < 200; ++round) {
    const int32_t handle = SdkChain().CreateInstance();
    ASSERT_NE(handle, 0);
    ASSERT_EQ(Zintor_SetWaitTime(handle, 5), 1);
    Race(handle);
    if (HasFailure()) FAIL() << "round " << round;
  }
}

TEST_F(ReleaseRace, ConcurrentReleasesOfOneHandleSucceedOnce) {
  for (int round = 0; round < 20; ++round) {
    const int32_t handle = SdkChain().CreateInstance();
    ASSERT_NE(handle, 0);
    std::atomic<int> successes{0};
    std::vector<std::thread> releasers;
    for (int t = 0; t < kCallers; ++t) releasers.emplace_back([&] { successes += Zintor_Release(handle); });
    for (std::thread& releaser : releasers) releaser.join();
    EXPECT_EQ(successes.load(), 1) << "round " << round;
  }
}

}  // namespace
