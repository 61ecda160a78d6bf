// Messages, notification codes and records of the dialog runtime, with the
// values of the system the dialog procedures were written for.
#pragma once

#include <cstdint>

namespace platform {

class Dialog;
class DialogPainter;

inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmDrawItem = 0x002B;
inline constexpr uint32_t kWmNotify = 0x004E;
inline constexpr uint32_t kWmInitDialog = 0x0110;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmHScroll = 0x0114;

// WM_COMMAND: wParam = id | code << 16.
inline constexpr uint16_t kBnClicked = 0;
inline constexpr uint16_t kCbnSelChange = 1;
inline constexpr uint16_t kEnChange = 0x300;
inline constexpr int32_t kTcnSelChange = -551;

inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;

// WM_HSCROLL from a trackbar: wParam low word is this request, the high word
// the position; lParam is the trackbar's id.
inline constexpr uint16_t kTbThumbPosition = 4;

inline constexpr uint64_t CommandParam(int32_t id, uint16_t code) {
  return (static_cast<uint64_t>(code) << 16) | static_cast<uint16_t>(id);
}
inline constexpr int32_t CommandId(uint64_t wParam) { return static_cast<int16_t>(wParam & 0xFFFF); }
inline constexpr uint16_t CommandCode(uint64_t wParam) { return static_cast<uint16_t>((wParam >> 16) & 0xFFFF); }

// WM_NOTIFY: lParam points at this header.
struct NotifyHeader {
  Dialog* from;
  int32_t id;
  int32_t code;
};

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PixelRect&) const = default;
};

inline constexpr uint32_t kOdtTab = 101;

// WM_DRAWITEM: lParam points at this record.
struct DrawItemRecord {
  uint32_t controlType;  // kOdtTab
  int32_t controlId;
  int32_t itemId;        // tab index
  Dialog* dialog;        // the dialog that holds the control
  DialogPainter* painter;
  PixelRect itemRect;    // pixels, relative to the control
};

// What dialog procedures are: plain functions over the runtime.
using DialogProc = intptr_t (*)(Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace platform
