// The configuration list, loaded from a configuration file.
#include "camera/zintor.h"

int32_t CZintor::LoadConfigFile(const char* path) {
  std::vector<settings::ConfigEntry> entries;
  if (path == nullptr || !settings::ReadConfigFile(path, entries)) return 0;
  platform::CriticalSectionGuard guard(maskLock);
  configEntries.swap(entries);
  return 1;
}
