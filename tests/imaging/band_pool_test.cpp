#include "imaging/band_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Bands long enough that every worker, woken from sleep or still awake from
// the last run, arrives before the bands run out.
std::set<std::thread::id> ThreadsOfOneRun(BandPool& pool) {
  std::mutex lock;
  std::set<std::thread::id> threads;
  pool.Run(0, 64, 1, [&](int32_t, int32_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> guard(lock);
    threads.insert(std::this_thread::get_id());
  });
  return threads;
}

// Right after a run the workers are awake and need no wake; after a pause
// they sleep and must be woken. Either way the run gets more than its caller.
TEST(BandPoolTest, WorkersJoinRunsRightAfterOneAndAfterAPause) {
  BandPool pool(3);
  EXPECT_GT(ThreadsOfOneRun(pool).size(), 1u) << "first run";
  EXPECT_GT(ThreadsOfOneRun(pool).size(), 1u) << "back to back";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(ThreadsOfOneRun(pool).size(), 1u) << "after a pause";
}

// An idle pool sleeps: its workers stop polling soon after the last run.
TEST(BandPoolTest, AnIdlePoolUsesNoProcessorTime) {
  BandPool pool(4);
  std::atomic<int> rows{0};
  pool.Run(0, 256, 8, [&](int32_t first, int32_t end) { rows += end - first; });
  ASSERT_EQ(rows.load(), 256);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the workers' spin
  const std::clock_t before = std::clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double seconds = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
  // Four polling workers would use 0.8 s; the test itself uses next to none.
  EXPECT_LT(seconds, 0.05);
}

}  // namespace
