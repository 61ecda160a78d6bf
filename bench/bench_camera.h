// One full-frame colour instance (mode 2, no preview window, wait time 1) on
// a fast simulated camera, isolated from the machine's settings and shared
// memory, for the benchmarks that go through the exports.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "api/sdk_chain.h"
#include "camera/zintor.h"
#include "platform/file.h"
#include "platform/window.h"
#include "simcam/simulator.h"
#include "zintor/ZintorSdk.h"

class BenchCamera {
 public:
  static constexpr uint32_t kFrameWaitMs = 10000;

  explicit BenchCamera(const std::string& name) {
    const std::string tag = name + "_" + std::to_string(::getpid());
    registry_ = platform::TemporaryDirectory() + "/zintor_bench_" + tag + ".reg";
    setenv("ZINTOR_REGISTRY", registry_.c_str(), 1);
    setenv("ZINTOR_SHARED_SECTION", ("zintor_bench_" + tag).c_str(), 1);
    simcam::SimConfig config;
    config.slots = {0};
    config.timing = simcam::Timing::Fast;
    simcam::Simulator::Instance().Configure(config);
    window_ = platform::CreateMessageWindow();
    handle_ = Zintor_Initialize(window_);
    Zintor_SetColorMode(handle_, 24);
    Zintor_SetWaitTime(handle_, 1);
    Zintor_SetPreviewWindow(handle_, nullptr, 0, 0, 0, 0);
  }
  ~BenchCamera() {
    Zintor_Release(handle_);
    platform::DestroyPlatformWindow(window_);
    platform::RemoveFile(registry_);
  }
  int32_t handle() const { return handle_; }
  platform::WindowHandle window() const { return window_; }
  CZintor& camera() const { return *SdkChain().Camera(handle_); }

  // The next delivered frame's notification; false on an error notification or none in time.
  bool NextFrame() const {
    platform::WindowMessage message;
    while (platform::GetWindowMessage(window_, &message, kFrameWaitMs)) {
      if (message.message == kMessageFrame) return message.lParam == 0;
    }
    return false;
  }

 private:
  std::string registry_;
  platform::WindowHandle window_ = nullptr;
  int32_t handle_ = 0;
};
