/*
 * Owns one camera for each slot and hands the same configuration to all of them. The cameras are
 * created once in the constructor and later only reconfigured, so a reference from Camera()
 * outlives a Configure.
 */
#include "simcam/simulator.h"

#include <algorithm>

namespace simcam {

Simulator& Simulator::Instance() {
  static Simulator simulator;
  return simulator;
}

Simulator::Simulator() {
  // The cameras have to exist before Configure, which uses each of them.
  for (int32_t slot = 0; slot < driver::kSlotCount; ++slot) cameras_[slot] = std::make_unique<SimCamera>(slot);
  Configure(SimConfig::FromEnvironment());
}

void Simulator::Configure(const SimConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
  CameraSetup setup;
  setup.model = config.model;
  setup.timing = config.timing;
  setup.noiseAmplitude = config.noiseAmplitude;
  setup.noiseSeed = config.noiseSeed;
  setup.motion = config.motion;
  setup.triggerPeriodMs = config.triggerPeriodMs;
  setup.faults = config.faults;
  for (int32_t slot = 0; slot < driver::kSlotCount; ++slot) {
    const bool present = std::find(config.slots.begin(), config.slots.end(), slot) != config.slots.end();
    // A slot left out of the configuration keeps its camera object, marked absent but powered on
    // with the same setup.
    cameras_[slot]->SetPresent(present);
    cameras_[slot]->PowerOn(setup);
  }
}

void Simulator::ResetFromEnvironment() { Configure(SimConfig::FromEnvironment()); }

SimConfig Simulator::Config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

SimCamera& Simulator::Camera(int32_t slot) { return *cameras_[slot >= 0 && slot < driver::kSlotCount ? slot : 0]; }

}  // namespace simcam
