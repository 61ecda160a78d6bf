// Conversion between UTF-16 and UTF-8, the narrow encoding of this platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Converts the zero-terminated UTF-16 text into `out` (zero-terminated).
// Fails on invalid UTF-16 (unpaired surrogates), a null argument, or when the
// result and its terminator do not fit in `outSize` bytes.
bool WideToUtf8(const uint16_t* wide, char* out, size_t outSize);

// Converts zero-terminated UTF-8 text into `out`, at most `outUnits` code units
// including the terminator. Fails on invalid UTF-8 or when it does not fit.
bool Utf8ToWide(const char* text, uint16_t* out, size_t outUnits);

// Code units Utf8ToWide needs for `text`, terminator included; 0 when invalid.
size_t WideLength(const char* text);

}  // namespace platform
