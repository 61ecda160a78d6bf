// The English resource set (templates 106, 107, 108, 110, 111, 112).
#include "dialogs/control_ids.h"
#include "dialogs/dialog_template_parts.h"

namespace dialogs {

using platform::DialogTemplate;

// The flag is true for the pages, which have no title, and false for the dialogs around them.
// Width and height must leave room for the controls: the analog frame's buttons end at 161 + 13 =
// 174, within its 178.
extern const DialogTemplate kEnglishSet[] = {
    {kVideoFormatEn, kEnglish, false, "Property", 313, 229, kVideoFormatEnglish.data(), kVideoFormatEnglish.size()},
    {kImagePageEn, kEnglish, true, "", 251, 142, kImagePageControls, kImagePageControlCount},
    {kImageFrameEn, kEnglish, false, "Property", 294, 194, kImageFrameEnglish.data(), kImageFrameEnglish.size()},
    {kAnalogPageEn, kEnglish, true, "", 238, 126, kAnalogPageEnglish.data(), kAnalogPageEnglish.size()},
    {kAnalogFrameEn, kEnglish, false, "Property", 294, 178, kAnalogFrameEnglish.data(), kAnalogFrameEnglish.size()},
    {kGrayPageEn, kEnglish, true, "", 251, 142, kGrayPageControls, kGrayPageControlCount},
};
// Counted from the table, so FindTemplate also sees an added row.
extern const size_t kEnglishSetSize = std::size(kEnglishSet);

}  // namespace dialogs
