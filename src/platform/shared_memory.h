// Named shared memory visible to every process of the user, and process identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens the named section, creating it with `size` zeroed bytes when it does
  // not exist, and maps all of it. `created` tells whether this call made it.
  bool OpenOrCreate(const std::string& name, size_t size, bool* created = nullptr);
  void Close();
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // Removes the name so the next OpenOrCreate starts from a fresh section.
  static void Remove(const std::string& name);

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The section name actually used for `name`: ZINTOR_SHARED_SECTION replaces it
// when set, so separate test runs do not share state.
std::string SharedSectionName(const std::string& name);

// A non-zero value identifying the calling process, distinct from every other
// process that lived on the machine since it started (not only a pid).
uint64_t CurrentProcessToken();
// False once the process that had `token` has ended.
bool ProcessTokenAlive(uint64_t token);

}  // namespace platform
