/*
 * Keeps the newest log entries in a ring and extracts typed views of the traffic from a copied
 * list. The ring grows by appending until it reaches its capacity, then overwrites from its oldest
 * slot, and Entries puts it back in time order. The extractors for commands and register traffic
 * all go through SentCommands, so refused calls and other kinds of entry never reach them.
 */
#include "simcam/packet_log.h"

#include <cstdio>

namespace simcam {

void PacketLog::Append(const LogEntry& entry) {
  if (capacity_ == 0) {
    ++dropped_;
  } else if (ring_.size() < capacity_) {
    ring_.push_back(entry);
  } else {
    // With capacity 3, a fourth entry D turns A B C into D B C and moves oldest_ to 1, so Entries
    // returns B C D.
    ring_[oldest_] = entry;
    oldest_ = (oldest_ + 1) % capacity_;
    ++dropped_;
  }
}

std::vector<LogEntry> PacketLog::Entries() const {
  std::vector<LogEntry> entries(ring_.begin() + static_cast<std::ptrdiff_t>(oldest_), ring_.end());
  entries.insert(entries.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(oldest_));
  return entries;
}

void PacketLog::SetCapacity(size_t capacity) {
  // The ring must be in time order before its size changes: Append fills a larger capacity with
  // push_back, which would misplace entries if oldest_ were not 0.
  std::vector<LogEntry> entries = Entries();
  if (entries.size() > capacity) {
    dropped_ += entries.size() - capacity;
    // The front holds the oldest entries, so cutting B C D to capacity 2 leaves C D and counts one
    // as dropped.
    entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(capacity));
  }
  entries.shrink_to_fit();
  ring_ = std::move(entries);
  oldest_ = 0;
  capacity_ = capacity;
}

void PacketLog::Clear() {
  ring_.clear();
  // Entries starts at oldest_, which would point past the end of an emptied ring if it were kept.
  oldest_ = 0;
  dropped_ = 0;
}

std::vector<LogEntry> SentCommands(const std::vector<LogEntry>& log) {
  std::vector<LogEntry> commands;
  for (const LogEntry& entry : log) {
    if (entry.IsCommand() && entry.ok) commands.push_back(entry);
  }
  return commands;
}

std::vector<uint8_t> CommandBytes(const std::vector<LogEntry>& log) {
  std::vector<uint8_t> bytes;
  for (const LogEntry& entry : SentCommands(log)) bytes.push_back(entry.command());
  return bytes;
}

std::vector<RegisterWrite> SensorWrites(const std::vector<LogEntry>& log) {
  std::vector<RegisterWrite> writes;
  for (const LogEntry& e : SentCommands(log)) {
    if (e.command() != driver::CMD_WRITE_REGISTER) continue;
    // Addresses and values travel high byte first: bytes 0x30 0x12 make 0x3012.
    writes.push_back(
        {static_cast<uint16_t>(e.packet[1] << 8 | e.packet[2]), static_cast<uint16_t>(e.packet[3] << 8 | e.packet[4])});
  }
  return writes;
}

std::vector<uint16_t> SensorReads(const std::vector<LogEntry>& log) {
  std::vector<uint16_t> reads;
  for (const LogEntry& e : SentCommands(log)) {
    // Only the requested address is in the command packet; the value read comes back in a separate
    // response entry.
    if (e.command() == driver::CMD_READ_REGISTER)
      reads.push_back(static_cast<uint16_t>(e.packet[1] << 8 | e.packet[2]));
  }
  return reads;
}

std::vector<FpgaWrite> FpgaWrites(const std::vector<LogEntry>& log) {
  std::vector<FpgaWrite> writes;
  for (const LogEntry& e : SentCommands(log)) {
    if (e.command() == driver::CMD_WRITE_FPGA) writes.push_back({e.packet[1], e.packet[2]});
  }
  return writes;
}

size_t CountKind(const std::vector<LogEntry>& log, LogKind kind) {
  size_t count = 0;
  for (const LogEntry& entry : log) count += entry.kind == kind ? 1 : 0;
  return count;
}

std::string Describe(const std::vector<LogEntry>& log) {
  std::string text;
  char line[160];
  for (const LogEntry& e : log) {
    const char* kind = e.kind == LogKind::Open ? "open" : e.kind == LogKind::Close ? "close" : "ioctl";
    // The casts match the format's long long types on every platform, and only the first six
    // packet bytes are printed.
    std::snprintf(
        line, sizeof line, "%8lld us h%llu %-5s code %08X pipe %u len %u ret %u %s [%02X %02X %02X %02X %02X %02X]\n",
        static_cast<long long>(e.timeUs), static_cast<unsigned long long>(e.handle), kind, e.code, e.pipe, e.length,
        e.returned, e.ok ? "ok" : "FAIL", e.packet[0], e.packet[1], e.packet[2], e.packet[3], e.packet[4], e.packet[5]);
    text += line;
  }
  return text;
}

}  // namespace simcam
