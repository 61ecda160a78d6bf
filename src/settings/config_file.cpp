/*
 * Loads a configuration file whole, then cuts the bytes into pairs of 32-bit integers, so the
 * parsing needs only memory.
 */
#include "settings/config_file.h"

#include <cstring>

#include "platform/file.h"

namespace settings {
namespace {
constexpr size_t kRecordSize = 8;
constexpr size_t kFieldSize = 4;
}  // namespace

bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>& entries) {
  std::vector<uint8_t> contents;
  // A failed load returns before the parser clears the list, so the caller's entries survive it.
  if (!platform::LoadWholeFile(path, contents, kMaxConfigFileSize)) return false;
  ParseConfigRecords(contents.data(), contents.size(), entries);
  return true;
}

void ParseConfigRecords(const uint8_t* data, size_t size, std::vector<ConfigEntry>& entries) {
  entries.clear();
  entries.reserve(size / kRecordSize);
  // Of 20 bytes, offsets 0 and 8 yield records and the last 4 bytes fail the test.
  for (size_t offset = 0; offset + kRecordSize <= size; offset += kRecordSize) {
    ConfigEntry entry;
    std::memcpy(&entry.first, data + offset, kFieldSize);
    std::memcpy(&entry.second, data + offset + kFieldSize, kFieldSize);
    entries.push_back(entry);
  }
}

}  // namespace settings
