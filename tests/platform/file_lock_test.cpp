/*
 * Checks that a lock file admits one holder at a time, and that a second one waits until the lock
 * is released or its time runs out. The process id in the path keeps test programs running at once
 * from blocking each other.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/file.h"

namespace {

std::string LockPath() {
  return platform::TemporaryDirectory() + "/zintor-lock-test-" + std::to_string(::getpid()) + ".lock";
}

TEST(FileLockTest, SecondHolderWaitsAtMostItsTimeOut) {
  const std::string path = LockPath();
  platform::FileLock first;
  ASSERT_TRUE(first.Acquire(path, 0));
  EXPECT_TRUE(first.Held());

  platform::FileLock second;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.Acquire(path, 50));
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound is 5 ms under the 50 ms time-out to allow for timer rounding; the upper bound
  // only catches a wait that ignores it.
  EXPECT_GE(waited, std::chrono::milliseconds(45));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_FALSE(second.Held());

  // Released while the second one waits: it gets the lock.
  std::thread releaser([&first] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.Release();
  });
  EXPECT_TRUE(second.Acquire(path, 5000));
  releaser.join();
  EXPECT_FALSE(first.Held());
  second.Release();
  platform::RemoveFile(path);
}

TEST(FileLockTest, MissingDirectoryFails) {
  platform::FileLock lock;
  EXPECT_FALSE(lock.Acquire(platform::TemporaryDirectory() + "/zintor-no-such-dir/x.lock", 10));
  EXPECT_FALSE(lock.Held());
}

}  // namespace
