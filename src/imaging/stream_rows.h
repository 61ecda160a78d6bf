// Stores that go past the cache, for output rows nothing reads soon: their
// lines are written without being read first.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies `bytes` from `from` to `to`; the lines of `to` that it covers whole
// are stored past the cache on the vector paths.
void StreamBytes(uint8_t* to, const uint8_t* from, size_t bytes);
// Orders the streamed stores before the stores that follow it, such as a
// band telling others that it is done.
void StreamFence();
