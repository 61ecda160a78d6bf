/*
 * Picks one of two language ids from the locale variables; the first non-empty one decides alone,
 * so LC_ALL=C hides a Japanese LANG.
 */
#include "platform/dialog_language.h"

#include <string>

#include "platform/environment.h"

namespace platform {

uint16_t GetSystemDefaultLangID() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string locale = GetEnvironment(name);
    if (locale.empty()) continue;
    const bool japanese = locale == "ja" || locale.rfind("ja_", 0) == 0 || locale.rfind("ja.", 0) == 0;
    return japanese ? kLangJapanese : kLangEnglishUs;
  }
  return kLangEnglishUs;
}

}  // namespace platform
