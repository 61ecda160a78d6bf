#include "settings/config_file.h"

#include <cstring>

#include "platform/file.h"

namespace settings {

bool ReadConfigFile(const std::string& path, std::vector<ConfigEntry>& entries) {
  std::vector<uint8_t> contents;
  if (!platform::LoadWholeFile(path, contents)) return false;
  entries.clear();
  entries.reserve(contents.size() / 8);
  for (size_t offset = 0; offset + 8 <= contents.size(); offset += 8) {
    ConfigEntry entry;
    std::memcpy(&entry.first, &contents[offset], 4);
    std::memcpy(&entry.second, &contents[offset + 4], 4);
    entries.push_back(entry);
  }
  return true;
}

}  // namespace settings
