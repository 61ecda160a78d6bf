// The drawing a dialog procedure does when it paints an owner-drawn item:
// solid brushes, system colours, text extents and text output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog_messages.h"

namespace platform {

// 0x00BBGGRR.
using ColorRef = uint32_t;

inline constexpr int kColorBtnFace = 15;
ColorRef GetSysColor(int index);

struct SolidBrush {
  ColorRef color;
};
// The brush stands for as long as the object holding it.
inline SolidBrush CreateSolidBrush(ColorRef color) { return SolidBrush{color}; }

struct TextExtent {
  int32_t cx = 0;
  int32_t cy = 0;
};

class DialogPainter {
 public:
  virtual ~DialogPainter() = default;
  virtual void FillRect(const PixelRect& rect, const SolidBrush& brush) = 0;
  virtual void SetBkColor(ColorRef color) = 0;
  virtual TextExtent GetTextExtent(const std::string& text) = 0;
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;
};

// Text width in the dialog font's average character cells (wide characters
// take two), without a display.
TextExtent DialogFontTextExtent(const std::string& text);

// Keeps what was painted, for headless use.
class RecordingPainter : public DialogPainter {
 public:
  struct Fill {
    PixelRect rect;
    ColorRef color;
  };
  struct Text {
    int32_t x, y;
    std::string text;
    ColorRef background;
  };

  void FillRect(const PixelRect& rect, const SolidBrush& brush) override { fills.push_back({rect, brush.color}); }
  void SetBkColor(ColorRef color) override { background_ = color; }
  TextExtent GetTextExtent(const std::string& text) override { return DialogFontTextExtent(text); }
  void TextOut(int32_t x, int32_t y, const std::string& text) override { texts.push_back({x, y, text, background_}); }

  std::vector<Fill> fills;
  std::vector<Text> texts;

 private:
  ColorRef background_ = 0xFFFFFF;
};

}  // namespace platform
