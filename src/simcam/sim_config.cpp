/*
 * Turns the environment's texts into a SimConfig. The number, slot and noise parsers share
 * ParseInt, and a value that is malformed or out of range is passed over without an error, so the
 * default already in the SimConfig stands.
 */
#include "simcam/sim_config.h"

#include <cstdlib>
#include <sstream>

#include "protocol/driver_protocol.h"
#include "platform/environment.h"

namespace simcam {
namespace {

// A decimal number, with blanks around it allowed.
bool ParseInt(const std::string& text, long* value) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::string trimmed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  char* end = nullptr;
  *value = std::strtol(trimmed.c_str(), &end, 10);
  // The whole text must be used up: "12x" is refused. `value` has been written by then, so callers
  // test the result before they use it.
  return end != trimmed.c_str() && *end == '\0';
}

}  // namespace

// Empty text means slot 0, but a text without a usable entry gives an empty list. " 3 ,x,40"
// yields only 3, and repeated slots are kept.
std::vector<int32_t> ParseSlotList(const std::string& text) {
  if (text.empty()) return {0};
  std::vector<int32_t> slots;
  if (text == "none") return slots;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) {
    long slot = 0;
    if (ParseInt(item, &slot) && slot >= 0 && slot < driver::kSlotCount) slots.push_back(static_cast<int32_t>(slot));
  }
  return slots;
}

Timing ParseTiming(const std::string& text) { return text == "fast" ? Timing::Fast : Timing::Sensor; }

// The two parts are judged separately: "8:5" sets both, while "9999:5" leaves the amplitude as it
// was and still sets the seed to 5.
void ParseNoise(const std::string& text, int32_t* amplitude, uint32_t* seed) {
  const size_t colon = text.find(':');
  long value = 0;
  if (ParseInt(text.substr(0, colon), &value) && value >= 0 && value <= 4095) *amplitude = static_cast<int32_t>(value);
  if (colon != std::string::npos && ParseInt(text.substr(colon + 1), &value) && value >= 0) {
    *seed = static_cast<uint32_t>(value);
  }
}

SimConfig SimConfig::FromEnvironment() {
  SimConfig config;
  config.slots = ParseSlotList(platform::GetEnvironment("ZINTOR_SIM_SLOTS"));
  config.model = platform::GetEnvironment("ZINTOR_SIM_MODEL");
  config.timing = ParseTiming(platform::GetEnvironment("ZINTOR_SIM_TIMING"));
  ParseNoise(platform::GetEnvironment("ZINTOR_SIM_NOISE"), &config.noiseAmplitude, &config.noiseSeed);
  const std::string motion = platform::GetEnvironment("ZINTOR_SIM_MOTION");
  config.motion = motion == "1" || motion == "on";
  long period = 0;
  if (ParseInt(platform::GetEnvironment("ZINTOR_SIM_TRIGGER_MS"), &period) && period > 0 && period < 3600000) {
    config.triggerPeriodMs = static_cast<int32_t>(period);
  }
  config.faults.Parse(platform::GetEnvironment("ZINTOR_SIM_FAULTS"));
  return config;
}

}  // namespace simcam
