// Fuzz target: a configuration file, loaded from disk as the camera object does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/file.h"
#include "settings/config_file.h"

namespace {

const std::string& InputPath() {
  static const std::string path =
      platform::TemporaryDirectory() + "/zintor-fuzz-config-" + std::to_string(::getpid()) + ".cfg";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::File file;
  FUZZ_CHECK(file.OpenForWrite(InputPath()));
  FUZZ_CHECK(file.Write(data, size));
  file.Close();

  // A load replaces whatever the list held.
  std::vector<settings::ConfigEntry> entries(3, settings::ConfigEntry{-1, -1});
  FUZZ_CHECK(settings::ReadConfigFile(InputPath(), entries));
  platform::RemoveFile(InputPath());
  FUZZ_CHECK(entries.size() == size / 8);
  for (size_t i = 0; i < entries.size(); ++i) {
    int32_t words[2];
    std::memcpy(words, data + 8 * i, sizeof words);
    FUZZ_CHECK(entries[i].first == words[0] && entries[i].second == words[1]);
  }
  return 0;
}
