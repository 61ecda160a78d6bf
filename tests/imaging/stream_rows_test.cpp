/*
 * Checks streamed copies on each supported vector path: a patterned source goes to a guarded
 * target, a fence follows, then the copied range and the bytes around it are compared.
 */
#include "imaging/stream_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "imaging/simd_paths.h"

namespace {

class StreamBytesOnEachPath : public OnSimdPath<> {};
ZINTOR_ON_EVERY_SIMD_PATH(StreamBytesOnEachPath);

// Every start within a line, sources at any offset, lengths around whole
// lines: the bytes arrive as they were, and none beside them changes.
TEST_P(StreamBytesOnEachPath, CopiesExactlyTheBytesAsked) {
  // 192 is three whole 64-byte lines, so `to` alone sets the start's offset within its line; the
  // furthest end, 192 + 63 + 1000 = 1255, leaves 129 of the 1384 bytes as rear guard.
  constexpr size_t kGuard = 192, kMost = 1000;
  constexpr uint8_t kUntouched = 0xEE;
  alignas(64) static uint8_t source[kMost + 128];
  alignas(64) static uint8_t target[kMost + 2 * kGuard];
  // Neighbouring bytes differ, so a copy shifted by one shows.
  std::iota(source, source + sizeof(source), uint8_t{1});
  for (size_t to = 0; to < 64; ++to)
    for (size_t from : {0, 1, 7, 33})
      for (size_t bytes : {0, 1, 15, 63, 64, 65, 127, 128, 129, 200, 1000}) {
        SCOPED_TRACE(testing::Message() << "to +" << to << ", from +" << from << ", " << bytes << " bytes");
        std::memset(target, kUntouched, sizeof(target));
        uint8_t* at = target + kGuard + to;
        StreamBytes(at, source + from, bytes);
        StreamFence();
        ASSERT_EQ(std::memcmp(at, source + from, bytes), 0);
        for (const uint8_t* p = target; p < target + sizeof(target); ++p) {
          if (p < at || p >= at + bytes) {
            ASSERT_EQ(*p, kUntouched) << "byte " << p - at;
          }
        }
      }
}

}  // namespace
