/*
 * Converts zero-terminated text between UTF-16 and UTF-8 in both directions, refusing malformed
 * input instead of replacing it. Going to UTF-8, output is written while the input is being
 * checked, so a failed call may leave a partial, unterminated result. Going to UTF-16, the whole
 * text is measured and checked first, and the output is touched only once it is known to fit.
 */
#include "platform/text_encoding.h"

namespace platform {
namespace {

// Decodes one UTF-8 sequence; returns its length, 0 when invalid.
int DecodeUtf8(const unsigned char* s, uint32_t* codePoint) {
  const unsigned char c = s[0];
  int length;
  uint32_t value;
  if (c < 0x80) {
    *codePoint = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    length = 2;
    value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    // The terminating zero fails this test too, so a sequence cut off by the end of the text is
    // rejected before anything past the end is read.
    if ((s[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[i] & 0x3F);
  }
  // Indexed by length: the smallest value that needs that many bytes. C0 80 decodes to 0 with
  // length 2, below 0x80, so this overlong form is refused.
  static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

}  // namespace

bool WideToUtf8(const uint16_t* wide, char* out, size_t outSize) {
  if (wide == nullptr || out == nullptr || outSize == 0) return false;
  size_t n = 0;
  auto put = [&](uint32_t byte) {
    if (n + 1 >= outSize) return false;  // keep room for the terminator
    out[n++] = static_cast<char>(byte);
    return true;
  };
  for (size_t i = 0; wide[i] != 0; ++i) {
    uint32_t cp = wide[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const uint32_t low = wide[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return false;
    }
    bool ok;
    if (cp < 0x80) {
      ok = put(cp);
    } else if (cp < 0x800) {
      ok = put(0xC0 | (cp >> 6)) && put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      ok = put(0xE0 | (cp >> 12)) && put(0x80 | ((cp >> 6) & 0x3F)) && put(0x80 | (cp & 0x3F));
    } else {
      ok = put(0xF0 | (cp >> 18)) && put(0x80 | ((cp >> 12) & 0x3F)) && put(0x80 | ((cp >> 6) & 0x3F)) &&
           put(0x80 | (cp & 0x3F));
    }
    if (!ok) return false;
  }
  out[n] = '\0';
  return true;
}

size_t WideLength(const char* text) {
  if (text == nullptr) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  // Counting the terminator from the start makes empty text yield 1, which leaves 0 free to mean
  // invalid.
  size_t units = 1;
  while (*s) {
    uint32_t cp;
    const int length = DecodeUtf8(s, &cp);
    if (length == 0) return 0;
    units += cp >= 0x10000 ? 2 : 1;
    s += length;
  }
  return units;
}

bool Utf8ToWide(const char* text, uint16_t* out, size_t outUnits) {
  if (out == nullptr || outUnits == 0) return false;
  // This also rejects null text, and it proves every sequence valid, so the loop below can advance
  // by DecodeUtf8's result without checking for 0.
  const size_t needed = WideLength(text);
  if (needed == 0 || needed > outUnits) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  while (*s) {
    uint32_t cp = 0;
    s += DecodeUtf8(s, &cp);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[n++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<uint16_t>(cp);
    }
  }
  out[n] = 0;
  return true;
}

}  // namespace platform
