// The user's language, from the locale variables.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint16_t kLangJapanese = 0x0411;
inline constexpr uint16_t kLangEnglishUs = 0x0409;

// 0x0411 when the first set of LC_ALL, LC_MESSAGES and LANG names Japanese
// ("ja" or "ja_..."), 0x0409 otherwise.
uint16_t GetSystemDefaultLangID();

}  // namespace platform
