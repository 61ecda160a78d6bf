// Fuzz target: the text form of the settings store.
//
// Whatever is read, writing it out gives a sound file that reads back to the
// same tree, no larger than a small multiple of what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/settings_tree.h"

namespace {
// Each line written stands for one line read; only "\n[" before a key line
// and the header are added.
constexpr size_t kGrowth = 2;
constexpr size_t kHeaderRoom = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool damaged = false;
  const platform::SettingsTree tree = platform::SettingsTree::Parse(text, &damaged);
  const std::string written = tree.Serialize();
  FUZZ_CHECK(written.size() <= kGrowth * size + kHeaderRoom);

  bool again = true;
  const platform::SettingsTree reread = platform::SettingsTree::Parse(written, &again);
  FUZZ_CHECK(!again);
  FUZZ_CHECK(reread.KeyCount() == tree.KeyCount());
  FUZZ_CHECK(reread.Serialize() == written);
  return 0;
}
