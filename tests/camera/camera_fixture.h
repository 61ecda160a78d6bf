// A camera instance on the simulated camera, isolated from the machine's
// settings file and shared memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/sdk_chain.h"
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "platform/file.h"
#include "platform/shared_memory.h"
#include "platform/window.h"
#include "simcam/simulator.h"
#include "zintor/ZintorSdk.h"

class CameraFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(serial++);
    registryPath_ = platform::TemporaryDirectory() + "/zintor_camera_test_" + tag + ".reg";
    sectionName_ = "zintor_camera_test_" + tag;
    setenv("ZINTOR_REGISTRY", registryPath_.c_str(), 1);
    setenv("ZINTOR_SHARED_SECTION", sectionName_.c_str(), 1);
    ConfigureSimulator(Slots());
    window_ = platform::CreateMessageWindow();
  }

  void TearDown() override {
    for (int32_t handle : handles_) Zintor_Release(handle);
    platform::DestroyPlatformWindow(window_);
    platform::SharedMemory::Remove(kSharedSectionName);
    platform::RemoveFile(registryPath_);
  }

  // Slots that hold a camera in this fixture.
  virtual std::vector<int32_t> Slots() const { return {0}; }

  static void ConfigureSimulator(const std::vector<int32_t>& slots, const std::string& model = "") {
    simcam::SimConfig config;
    config.slots = slots;
    config.model = model;
    config.timing = simcam::Timing::Fast;
    simcam::Simulator::Instance().Configure(config);
  }

  // A new instance with the fixture's notification window; its error stack
  // is drained so tests see only their own codes.
  int32_t Open() {
    const int32_t handle = Zintor_Initialize(window_);
    handles_.push_back(handle);
    while (Zintor_GetLastError(handle) != 0) {
    }
    DrainMessages();
    return handle;
  }

  void Release(int32_t handle) {
    Zintor_Release(handle);
    std::erase(handles_, handle);
  }

  static CZintor& Camera(int32_t handle) { return *SdkChain().Camera(handle); }

  std::vector<int32_t> Errors(int32_t handle) {
    std::vector<int32_t> codes;
    for (int32_t code = Zintor_GetLastError(handle); code != 0; code = Zintor_GetLastError(handle))
      codes.push_back(code);
    return codes;
  }

  // Codes posted to the notification window since the last call.
  std::vector<int64_t> DrainMessages() {
    std::vector<int64_t> codes;
    platform::WindowMessage message;
    while (platform::GetWindowMessage(window_, &message, 0)) {
      if (message.message == kMessageError) codes.push_back(message.lParam);
    }
    return codes;
  }

  static simcam::SimCamera& Sim(int32_t slot) { return simcam::Simulator::Instance().Camera(slot); }

  platform::WindowHandle window_ = nullptr;
  std::string registryPath_;
  std::string sectionName_;
  std::vector<int32_t> handles_;
};
