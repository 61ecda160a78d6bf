// Dialog templates: the data a dialog is built from. Positions and sizes are
// in dialog units of the template's font, as the resource sets give them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class ControlKind : uint8_t {
  Static,
  GroupBox,
  PushButton,
  CheckBox,
  RadioButton,
  Edit,
  UpDown,
  Trackbar,
  ComboBox,
  TabControl,
};

// The style bits the runtime acts on.
enum ControlStyle : uint32_t {
  kStyleNone = 0,
  kStyleDefaultButton = 1u << 0,  // Enter clicks it
  kStyleAuto = 1u << 1,           // check boxes and radio buttons change their own state
  kStyleReadOnly = 1u << 2,       // edit the user cannot type into
  kStyleNumber = 1u << 3,         // edit that accepts digits only
  kStyleOwnerDrawTabs = 1u << 4,  // fixed-width tabs painted by the dialog (WM_DRAWITEM)
};

// Id of controls the code never addresses (labels, group boxes).
inline constexpr int32_t kStaticId = -1;

struct ControlTemplate {
  int32_t id;
  ControlKind kind;
  const char* caption;  // UTF-8
  uint32_t style;
  int16_t x, y, width, height;
};

struct DialogTemplate {
  int32_t id;
  uint16_t language;
  bool child;           // a page inside another dialog: no caption, no frame
  const char* caption;  // UTF-8; empty for pages
  int16_t width, height;
  const ControlTemplate* controls;
  size_t controlCount;
};

inline constexpr const char* kDialogFontName = "MS Shell Dlg";
inline constexpr int kDialogFontPoints = 8;

// Dialog base units of that font at 96 dots per inch: a dialog unit is a
// quarter of the average character width and an eighth of its height.
inline constexpr int32_t kDialogBaseUnitX = 6;
inline constexpr int32_t kDialogBaseUnitY = 13;
inline constexpr int32_t DialogUnitsToPixelsX(int32_t units) { return units * kDialogBaseUnitX / 4; }
inline constexpr int32_t DialogUnitsToPixelsY(int32_t units) { return units * kDialogBaseUnitY / 8; }

}  // namespace platform
