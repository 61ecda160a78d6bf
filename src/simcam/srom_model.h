// The camera's serial ROM: the user ID area, the model string, the factory
// gray coefficients, and the time it takes to answer and to store.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/driver_protocol.h"

namespace simcam {

// The SROM answers a read and finishes a write after this long.
inline constexpr int32_t kSromReadLatencyMs = 5;
inline constexpr int32_t kSromWriteBusyMs = 8;

class SromModel {
 public:
  using Clock = std::chrono::steady_clock;

  // Erased cells with the model string (none when empty) and the factory coefficients.
  void PowerOn(const std::string& model);
  void WriteModel(const std::string& model);

  uint8_t Byte(uint16_t address) const;
  void SetByte(uint16_t address, uint8_t value);

  // A CMD_WRITE_SROM packet: stores into the ID area, unless the header is
  // another device's or a write is still in progress.
  void Write(const uint8_t* packet, Clock::time_point now);
  // A CMD_READ_SROM packet: the byte to answer with, or no answer.
  std::optional<uint8_t> Read(const uint8_t* packet, Clock::time_point now) const;

 private:
  std::array<uint8_t, driver::kSromBytes> cells_{};
  Clock::time_point busyUntil_;
};

}  // namespace simcam
