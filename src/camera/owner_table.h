// The camera ownership table inside the shared section.
//
// Records are shared with other processes, so every field is accessed
// atomically. A record whose owning process has ended counts as free: on this
// platform the section outlives a process that crashed while it owned a camera.
#pragma once

#include <cstdint>

#include "platform/shared_memory.h"

class OwnerTable {
 public:
  explicit OwnerTable(const platform::SharedMemory& section) : base_(section.data()), size_(section.size()) {}

  // Writes this process as owner of camera `number` with `window` as owner window.
  void Claim(int32_t number, uint64_t window);
  // Clears the record if this process and `window` own it and reserved is 0.
  void Release(int32_t number, uint64_t window);
  // The owner window, or 0 when the record is free or its process has ended.
  uint64_t Owner(int32_t number) const;

 private:
  bool Valid(int32_t number) const;
  uint8_t* Record(int32_t number) const;

  uint8_t* base_;
  size_t size_;
};
