// The configuration file: a flat list of 8-byte records, no header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace settings {

struct ConfigEntry {
  int32_t first = 0;
  int32_t second = 0;
  bool operator==(const ConfigEntry&) const = default;
};

// A larger file is refused rather than read into memory whole.
inline constexpr size_t kMaxConfigFileSize = size_t{16} << 20;

// Reads the records of the file, one per complete 8-byte group; trailing
// bytes are ignored. False when the file cannot be read: it is missing, not
// a regular file, or larger than kMaxConfigFileSize.
bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>& entries);

// The records of a file's contents, replacing those in `entries`.
void ParseConfigRecords(const uint8_t* data, size_t size, std::vector<ConfigEntry>& entries);

}  // namespace settings
