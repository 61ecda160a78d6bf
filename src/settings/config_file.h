// The configuration file: a flat list of 8-byte records, no header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace settings {

struct ConfigEntry {
  int32_t first = 0;
  int32_t second = 0;
  bool operator==(const ConfigEntry&) const = default;
};

// Reads the records of the file, one per complete 8-byte group; trailing
// bytes are ignored. False when the file cannot be read.
bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>& entries);

}  // namespace settings
