// Instances of the library on a simulated camera in fast timing, with their
// own settings file and shared section.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/shared_memory.h"
#include "simcam/simulator.h"

// A derived SetUp calls this one before it creates an instance, so the variables and the simulator
// are in place by then. A derived TearDown releases its instance first and calls this one last.
class IsolatedInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name keep parallel runs apart, as in
    // 4711_HostApi_ReceivesWhatTheLibraryPosts.
    const std::string tag = std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name();
    registryPath_ = platform::TemporaryDirectory() + "/zintor_api_test_" + tag + ".reg";
    sectionName_ = "zintor_api_test_" + tag;
    ::setenv("ZINTOR_REGISTRY", registryPath_.c_str(), 1);
    ::setenv("ZINTOR_SHARED_SECTION", sectionName_.c_str(), 1);
    simcam::SimConfig config;
    config.slots = Slots();
    config.timing = simcam::Timing::Fast;
    simcam::Simulator::Instance().Configure(config);
  }

  void TearDown() override {
    platform::SharedMemory::Remove(sectionName_);
    platform::RemoveFile(registryPath_);
  }

  // SetUp asks for this list, so an override changes the simulated slots without repeating the
  // setup.
  virtual std::vector<int32_t> Slots() const { return {0}; }

  std::string registryPath_;
  std::string sectionName_;
};
