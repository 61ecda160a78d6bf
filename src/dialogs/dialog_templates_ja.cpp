// The Japanese resource set (templates 101..105 and 113).
#include "dialogs/control_ids.h"
#include "dialogs/dialog_template_parts.h"

namespace dialogs {

using platform::DialogTemplate;

// Only the analog templates differ in size from the English ones: the page is 251 by 146 instead
// of 238 by 126, and the frame is 199 high instead of 178, because its buttons end at 182 + 13 =
// 195.
extern const DialogTemplate kJapaneseSet[] = {
    {kVideoFormatJa, kJapanese, false, "プロパティ", 313, 229, kVideoFormatJapanese.data(), kVideoFormatJapanese.size()},
    {kImageFrameJa, kJapanese, false, "プロパティ", 294, 194, kImageFrameJapanese.data(), kImageFrameJapanese.size()},
    {kImagePageJa, kJapanese, true, "", 251, 142, kImagePageControls, kImagePageControlCount},
    {kAnalogFrameJa, kJapanese, false, "プロパティ", 294, 199, kAnalogFrameJapanese.data(), kAnalogFrameJapanese.size()},
    {kAnalogPageJa, kJapanese, true, "", 251, 146, kAnalogPageJapanese.data(), kAnalogPageJapanese.size()},
    {kGrayPageJa, kJapanese, true, "", 251, 142, kGrayPageControls, kGrayPageControlCount},
};
// FindTemplate needs this count because the header declares the table without a length.
extern const size_t kJapaneseSetSize = std::size(kJapaneseSet);

}  // namespace dialogs
