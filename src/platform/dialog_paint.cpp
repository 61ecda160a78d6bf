#include "platform/dialog_paint.h"

#include "platform/dialog_template.h"

namespace platform {

ColorRef GetSysColor(int index) {
  // The classic scheme; only the button face is asked for.
  return index == kColorBtnFace ? 0xF0F0F0u : 0xFFFFFFu;
}

TextExtent DialogFontTextExtent(const std::string& text) {
  int32_t cells = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells += length >= 3 ? 2 : 1;
    i += length;
  }
  return TextExtent{cells * kDialogBaseUnitX, kDialogBaseUnitY};
}

}  // namespace platform
