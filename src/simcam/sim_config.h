// Configuration of the simulated cameras, from the environment or from tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simcam/fault_plan.h"

namespace simcam {

enum class Timing { Sensor, Fast };

struct SimConfig {
  std::vector<int32_t> slots{0};  // slots that hold a camera
  std::string model;              // SROM model string; empty leaves the cells erased (a colour camera)
  Timing timing = Timing::Sensor;
  int32_t noiseAmplitude = 0;  // 12-bit units; 0 is no noise
  uint32_t noiseSeed = 1;
  bool motion = false;          // a square moving across the frame
  int32_t triggerPeriodMs = 0;  // triggers by themselves in trigger mode; 0 is none
  FaultPlan faults;             // for every camera; none when the text was not understood

  // ZINTOR_SIM_SLOTS, ZINTOR_SIM_MODEL, ZINTOR_SIM_TIMING, ZINTOR_SIM_NOISE,
  // ZINTOR_SIM_MOTION, ZINTOR_SIM_TRIGGER_MS and ZINTOR_SIM_FAULTS over the
  // defaults.
  static SimConfig FromEnvironment();
};

// "0,3" lists slots 0 and 3; "none" lists none; entries outside 0..31 are dropped.
std::vector<int32_t> ParseSlotList(const std::string& text);
// "sensor" or "fast"; anything else is sensor timing.
Timing ParseTiming(const std::string& text);
// "amplitude" or "amplitude:seed".
void ParseNoise(const std::string& text, int32_t* amplitude, uint32_t* seed);

}  // namespace simcam
