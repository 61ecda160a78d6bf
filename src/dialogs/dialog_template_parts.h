// What the two resource files share: the sets and the pages common to both.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>

#include "platform/dialog_language.h"
#include "platform/dialog_template.h"

namespace dialogs {

inline constexpr uint16_t kEnglish = platform::kLangEnglishUs;
inline constexpr uint16_t kJapanese = platform::kLangJapanese;

// Short names of the style bits for the tables.
inline constexpr uint32_t kNumberEdit = platform::kStyleNumber;
inline constexpr uint32_t kAuto = platform::kStyleAuto;
inline constexpr uint32_t kDefault = platform::kStyleDefaultButton;
inline constexpr uint32_t kReadOnly = platform::kStyleReadOnly;
inline constexpr uint32_t kTabs = platform::kStyleOwnerDrawTabs;

// Built from one table for both languages.
extern const std::span<const platform::ControlTemplate> kImageFrameEnglish;
extern const std::span<const platform::ControlTemplate> kImageFrameJapanese;
extern const std::span<const platform::ControlTemplate> kAnalogFrameEnglish;
extern const std::span<const platform::ControlTemplate> kAnalogFrameJapanese;
extern const std::span<const platform::ControlTemplate> kVideoFormatEnglish;
extern const std::span<const platform::ControlTemplate> kVideoFormatJapanese;
extern const std::span<const platform::ControlTemplate> kAnalogPageEnglish;
extern const std::span<const platform::ControlTemplate> kAnalogPageJapanese;

// The same in both languages.
extern const platform::ControlTemplate kImagePageControls[];
extern const size_t kImagePageControlCount;
extern const platform::ControlTemplate kGrayPageControls[];
extern const size_t kGrayPageControlCount;

extern const platform::DialogTemplate kEnglishSet[];
extern const size_t kEnglishSetSize;
extern const platform::DialogTemplate kJapaneseSet[];
extern const size_t kJapaneseSetSize;

}  // namespace dialogs
