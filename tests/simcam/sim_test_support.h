// Shared by the tests that talk to the simulated camera.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "simcam/scene.h"
#include "simcam/simulator.h"

namespace simtest {

inline simcam::SimConfig FastConfig(std::vector<int32_t> slots = {0}) {
  simcam::SimConfig config;
  config.slots = std::move(slots);
  config.timing = simcam::Timing::Fast;
  return config;
}

inline simcam::SimCamera& Camera(int32_t slot = 0) { return simcam::Simulator::Instance().Camera(slot); }

// Polls until the condition holds or the bound passes; true when it held.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Scenes whose samples name their own place: the active-array column or row
// (both fit 12 bits).
inline std::shared_ptr<const simcam::Scene> ColumnScene() {
  return std::make_shared<simcam::FunctionScene>(
      [](int32_t column, int32_t, simcam::FilterColour) { return static_cast<uint16_t>(column); });
}
inline std::shared_ptr<const simcam::Scene> RowScene() {
  return std::make_shared<simcam::FunctionScene>(
      [](int32_t, int32_t row, simcam::FilterColour) { return static_cast<uint16_t>(row); });
}
inline std::shared_ptr<const simcam::Scene> FlatScene(uint16_t light) {
  return std::make_shared<simcam::FunctionScene>([light](int32_t, int32_t, simcam::FilterColour) { return light; });
}

// Every test starts from cameras powered on afresh in fast timing.
class SimulatedCameraTest : public ::testing::Test {
 protected:
  void SetUp() override { simcam::Simulator::Instance().Configure(FastConfig(Slots())); }
  virtual std::vector<int32_t> Slots() const { return {0}; }
  static simcam::SimCamera& camera(int32_t slot = 0) { return Camera(slot); }
  static std::vector<simcam::LogEntry> Log(int32_t slot = 0) { return Camera(slot).Log(); }
};

}  // namespace simtest
