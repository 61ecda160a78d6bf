// The property dialogs' resources: both template sets.
#pragma once

#include <cstdint>

#include "platform/dialog_template.h"

namespace dialogs {

// The template with that id (101..113), null for any other.
const platform::DialogTemplate* FindTemplate(int32_t id);

}  // namespace dialogs
