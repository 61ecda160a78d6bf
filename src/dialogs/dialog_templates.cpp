/*
 * Finds a dialog template by its id, looking through the English set first and then the Japanese
 * one.
 */
#include "dialogs/dialog_templates.h"

#include <span>

#include "dialogs/dialog_template_parts.h"

namespace dialogs {

const platform::DialogTemplate* FindTemplate(int32_t id) {
  for (auto set : {std::span(kEnglishSet, kEnglishSetSize), std::span(kJapaneseSet, kJapaneseSetSize)}) {
    for (const platform::DialogTemplate& t : set)
      if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace dialogs
