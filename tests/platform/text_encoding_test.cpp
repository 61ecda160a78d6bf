/*
 * Converts between UTF-16 and UTF-8 in both directions and checks the refusals: broken surrogates,
 * malformed bytes, a null source and results too long for the buffer. Capacities count elements of
 * the output type and must leave room for the terminator.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(TextEncoding, RoundTripsAsciiAccentsAndSurrogatePairs) {
  // These characters take 1, 1, 2, 3 and 4 bytes in UTF-8; the last is the pair D83D DCF7, which
  // stands for U+1F4F7.
  const std::vector<uint16_t> wide = {'C', ':', 0x00E9, 0x65E5, 0xD83D, 0xDCF7, 0};
  char narrow[32];
  ASSERT_TRUE(platform::WideToUtf8(wide.data(), narrow, sizeof(narrow)));
  EXPECT_STREQ(narrow, "C:\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\xB7");
  uint16_t back[16];
  ASSERT_TRUE(platform::Utf8ToWide(narrow, back, 16));
  EXPECT_EQ(std::memcmp(back, wide.data(), wide.size() * 2), 0);
  // The length includes the terminator: 7 units here, with the surrogate pair counted as two.
  EXPECT_EQ(platform::WideLength(narrow), wide.size());
}

TEST(TextEncoding, RejectsUnpairedSurrogates) {
  const uint16_t lonelyHigh[] = {'a', 0xD800, 'b', 0};
  const uint16_t lonelyLow[] = {0xDC00, 0};
  char narrow[16];
  EXPECT_FALSE(platform::WideToUtf8(lonelyHigh, narrow, sizeof(narrow)));
  EXPECT_FALSE(platform::WideToUtf8(lonelyLow, narrow, sizeof(narrow)));
  EXPECT_FALSE(platform::WideToUtf8(nullptr, narrow, sizeof(narrow)));
}

TEST(TextEncoding, FailsWhenTheResultDoesNotFit) {
  std::vector<uint16_t> wide(1023, 'a');
  wide.push_back(0);
  std::vector<char> narrow(1024);
  EXPECT_TRUE(platform::WideToUtf8(wide.data(), narrow.data(), 1024));  // 1023 + terminator
  // One more character makes 1024 plus the terminator, one byte over the capacity.
  wide.insert(wide.begin(), 'a');
  EXPECT_FALSE(platform::WideToUtf8(wide.data(), narrow.data(), 1024));
  uint16_t small[3];
  // Needs four units with the terminator, while "ab" fills the three exactly.
  EXPECT_FALSE(platform::Utf8ToWide("abc", small, 3));
  EXPECT_TRUE(platform::Utf8ToWide("ab", small, 3));
}

TEST(TextEncoding, RejectsInvalidUtf8) {
  uint16_t out[8];
  // The two bytes would decode to 0x2F, which has a one-byte form.
  EXPECT_FALSE(platform::Utf8ToWide("\xC0\xAF", out, 8));      // overlong
  EXPECT_FALSE(platform::Utf8ToWide("\xED\xA0\x80", out, 8));  // encoded surrogate
  EXPECT_FALSE(platform::Utf8ToWide("\x80", out, 8));
  // Zero reports invalid input, as the terminator is counted for valid text.
  EXPECT_EQ(platform::WideLength("\xFF"), 0u);
}

}  // namespace
