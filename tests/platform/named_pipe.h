// Test helper: a named pipe in a fresh directory, and a bounded way to call
// something that might block opening it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/file.h"

class NamedPipe {
 public:
  explicit NamedPipe(const std::string& name) {
    dir_ = std::filesystem::path(platform::TemporaryDirectory()) /
           ("zintor-pipe-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / name).string();
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  }
  ~NamedPipe() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  const std::string& path() const { return path_; }
  bool IsStillAPipe() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }

  // Runs `call` on a thread; true when it returned within `limit` by itself.
  // A call stuck opening the pipe for reading is set free by opening the
  // other end, so a regression fails the test instead of hanging it.
  bool ReturnsWithin(std::function<void()> call, std::chrono::milliseconds limit) const {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([call = std::move(call), done] {
      call();
      done->store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done->load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool inTime = done->load();
    for (int release = 0; release < kReleases && !done->load(); ++release) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done->load()) {
      worker.join();
    } else {
      ADD_FAILURE() << "the call never returned";
      worker.detach();
    }
    return inTime;
  }

 private:
  static constexpr int kReleases = 250;
  std::filesystem::path dir_;
  std::string path_;
};
