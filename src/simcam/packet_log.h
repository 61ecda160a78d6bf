// The record of what a simulated device received: every open, control call
// and close, with the command packets and responses they carried.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/driver_protocol.h"

namespace simcam {

enum class LogKind : uint8_t { Open, Control, Close };

struct LogEntry {
  LogKind kind = LogKind::Control;
  int64_t timeUs = 0;  // since the simulator started
  uint64_t handle = 0;
  uint32_t code = 0;  // control code; access rights of an open
  uint32_t pipe = 0;  // share mode of an open
  uint32_t length = 0;
  uint32_t returned = 0;
  bool ok = false;
  // The command packet of a pipe-0 call, the response of a pipe-1 call, the
  // time-out block of IOCTL_SET_TIMEOUT.
  std::array<uint8_t, driver::kPacketBytes> packet{};

  bool IsCommand() const { return kind == LogKind::Control && pipe == driver::kPipeCommand && IsTransfer(); }
  bool IsTransfer() const { return driver::IsTransferCode(code); }
  uint8_t command() const { return packet[0]; }
};

// Entries a log keeps unless a test asks for more: enough for the traffic of
// any one operation, small enough that a camera probed forever stays small.
inline constexpr size_t kDefaultLogEntries = 1024;

// The most recent entries, oldest first; the oldest go once it is full.
class PacketLog {
 public:
  explicit PacketLog(size_t capacity = kDefaultLogEntries) : capacity_(capacity) {}

  void Append(const LogEntry& entry);
  std::vector<LogEntry> Entries() const;
  size_t size() const { return ring_.size(); }
  size_t capacity() const { return capacity_; }
  // Keeps the newest entries that fit a smaller capacity.
  void SetCapacity(size_t capacity);
  void Clear();
  // Entries pushed out since the last Clear.
  uint64_t dropped() const { return dropped_; }

 private:
  std::vector<LogEntry> ring_;  // grows up to the capacity, then wraps
  size_t oldest_ = 0;
  size_t capacity_;
  uint64_t dropped_ = 0;
};

// Commands as the camera understood them, for assertions on traffic.
struct RegisterWrite {
  uint16_t address;
  uint16_t value;
  bool operator==(const RegisterWrite&) const = default;
};
struct FpgaWrite {
  uint8_t reg;
  uint8_t value;
  bool operator==(const FpgaWrite&) const = default;
};

// Command packets that were accepted, in order.
std::vector<LogEntry> SentCommands(const std::vector<LogEntry>& log);
std::vector<uint8_t> CommandBytes(const std::vector<LogEntry>& log);
std::vector<RegisterWrite> SensorWrites(const std::vector<LogEntry>& log);
std::vector<uint16_t> SensorReads(const std::vector<LogEntry>& log);
std::vector<FpgaWrite> FpgaWrites(const std::vector<LogEntry>& log);
// Counts entries of one kind.
size_t CountKind(const std::vector<LogEntry>& log, LogKind kind);
// One line per entry, for failure messages.
std::string Describe(const std::vector<LogEntry>& log);

}  // namespace simcam
