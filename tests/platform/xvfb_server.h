// Test support: an X server for tests that put windows on a screen.
//
// Uses the server DISPLAY names when it is set; otherwise starts Xvfb on a
// display number it picks itself and points DISPLAY at it until Stop.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/screen.h"
#include "platform/window.h"

class XvfbServer {
 public:
  static constexpr int kScreenWidth = 1280;
  static constexpr int kScreenHeight = 1024;

  ~XvfbServer() { Stop(); }

  // False with the reason when no server can be had.
  bool Start(std::string* why) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return true;
    int fds[2];
    if (::pipe(fds) != 0) return Fail(why, "no pipe for Xvfb");
    pid_ = ::fork();
    if (pid_ < 0) return Fail(why, "cannot fork for Xvfb");
    if (pid_ == 0) {
      // A test that crashes takes its server along.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) ::dup2(devnull, 2), ::dup2(devnull, 1);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[16];
      const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      Stop();
      return Fail(why, "Xvfb did not start (is the xvfb package installed?)");
    }
    number.resize(number.find('\n'));
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    started_ = true;
    return true;
  }

  // True when this object started the server (rather than using DISPLAY's).
  bool Started() const { return started_; }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (started_) ::unsetenv("DISPLAY");
    started_ = false;
  }

 private:
  static bool Fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
  }

  pid_t pid_ = -1;
  bool started_ = false;
};

// Writes pixels as a binary PPM file, for looking at what a test saw. Tests
// write into their working directory, the build's test folder under ctest.
inline bool WritePpm(const std::string& path, const platform::WindowPixels& pixels) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << pixels.width << " " << pixels.height << "\n255\n";
  for (int32_t y = 0; y < pixels.height; ++y)
    for (int32_t x = 0; x < pixels.width; ++x) {
      const uint8_t* p = pixels.At(x, y);
      const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
      out.write(rgb, 3);
    }
  return static_cast<bool>(out);
}

// Fixture: the tests of one suite share a server and put their windows on
// it; they skip, saying why, where no server can run.
class OnScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XvfbServer();
    skipReason_.clear();
    if (!server_->Start(&skipReason_)) return;
    if (!platform::SelectDisplayForTesting(platform::DisplayKind::X11)) skipReason_ = "the X server cannot be opened";
  }
  static void TearDownTestSuite() {
    platform::SelectDisplayForTesting(platform::DisplayKind::Headless);
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << "no X server: " << skipReason_;
  }

  static inline XvfbServer* server_ = nullptr;
  static inline std::string skipReason_;
};
