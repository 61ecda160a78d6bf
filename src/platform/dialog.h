// Dialog: a dialog window built from a template, its controls with their
// state, its procedure, and its pages (child dialogs placed in one of its
// controls). A modal dialog and its pages share one thread and one loop.
//
// Two kinds of operation: the program's (what a dialog procedure calls:
// setting texts, ranges, positions, list items) and the user's (typing,
// clicking, moving a slider, choosing a list item or tab, Escape), which
// only reach enabled controls on a shown dialog and notify the procedure as
// the controls of the system do. The user's operations are virtual so that a
// separately loaded front end reaches them without linking to this library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_channel.h"
#include "platform/dialog_messages.h"
#include "platform/dialog_template.h"
#include "platform/window.h"

namespace platform {

class DialogPainter;

struct DialogControl {
  const ControlTemplate* source = nullptr;
  int32_t id = kStaticId;
  ControlKind kind = ControlKind::Static;
  uint32_t style = 0;
  std::string text;
  bool enabled = true;
  int32_t checked = 0;
  int32_t rangeMin = 0, rangeMax = 100, position = 0;  // trackbar, up-down
  int32_t buddy = 0;                                   // up-down: the edit it sets
  std::vector<std::string> items;                      // list items, tab labels
  int32_t selection = -1;                              // list, tab control
};

// What a front end hears: a control's state or a dialog's placement changed.
class DialogObserver {
 public:
  virtual ~DialogObserver() = default;
  virtual void ControlChanged(Dialog& dialog, const DialogControl& control) = 0;
  virtual void WindowChanged(Dialog& dialog) = 0;
};

class Dialog {
 public:
  Dialog(const DialogTemplate& source, DialogProc procedure, Dialog* parent, int32_t hostControl);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // ---- Structure (inline: a front end reads it directly)
  const DialogTemplate& Template() const { return *source_; }
  Dialog* Parent() const { return parent_; }
  Dialog* Root() { return parent_ ? parent_->Root() : this; }
  // Id of the parent's control the page is placed in.
  int32_t HostControl() const { return hostControl_; }
  const std::vector<std::unique_ptr<Dialog>>& Pages() const { return pages_; }
  std::vector<DialogControl>& Controls() { return controls_; }
  DialogControl* Control(int32_t id) {
    for (DialogControl& control : controls_)
      if (control.id == id && id != kStaticId) return &control;
    return nullptr;
  }
  // Position in pixels relative to the host control (pages) or the parent window.
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }
  bool Visible() const { return visible_; }
  // Visible and so are all its parents.
  bool Shown() const { return visible_ && (parent_ == nullptr || parent_->Shown()); }
  bool Ended() const { return parent_ ? parent_->Ended() : ended_; }
  intptr_t Result() const { return result_; }
  // The root's channel: how other threads reach this dialog's thread.
  std::shared_ptr<DialogChannel> Channel() { return Root()->channel_; }

  // ---- The program's operations
  intptr_t SendMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  Dialog* CreatePage(const DialogTemplate& source, DialogProc procedure, int32_t hostControl, int64_t param);
  void SetWindowPos(int32_t x, int32_t y, bool show);
  void ShowWindow(bool show);
  void End(intptr_t result);

  bool SetItemText(int32_t id, const std::string& text);  // edits notify EN_CHANGE
  std::string ItemText(int32_t id);
  bool SetItemInt(int32_t id, int32_t value, bool isSigned);
  // Leading blanks, an optional minus sign when signed, then digits; ok false
  // when there are none or the number does not fit.
  int32_t ItemInt(int32_t id, bool* ok, bool isSigned);
  bool EnableItem(int32_t id, bool enable);
  bool IsItemEnabled(int32_t id);
  bool CheckButton(int32_t id, int32_t state);
  int32_t IsButtonChecked(int32_t id);

  bool TrackbarSetRangeMax(int32_t id, int32_t maximum);
  bool TrackbarSetRangeMin(int32_t id, int32_t minimum);
  bool TrackbarSetPos(int32_t id, int32_t position);
  int32_t TrackbarGetPos(int32_t id);
  bool UpDownSetRange32(int32_t id, int32_t minimum, int32_t maximum);
  bool UpDownSetPos(int32_t id, int32_t position);
  bool UpDownSetBuddy(int32_t id, int32_t buddy);

  // Lists: index -1 appends; results are the index or -1.
  int32_t ListInsertString(int32_t id, int32_t index, const std::string& text);
  // The first item beginning with `text` (case-insensitive) becomes the selection.
  int32_t ListSelectString(int32_t id, const std::string& text);
  bool ListSetCurSel(int32_t id, int32_t index);
  int32_t ListGetCurSel(int32_t id);
  bool ListDeleteString(int32_t id, int32_t index);
  std::string ListItemText(int32_t id, int32_t index);

  int32_t TabInsertItem(int32_t id, int32_t index, const std::string& text);
  int32_t TabGetCurSel(int32_t id);
  std::string TabItemText(int32_t id, int32_t index);
  // Pixel rectangle of a tab, relative to the tab control.
  PixelRect TabItemRect(int32_t id, int32_t index);

  // ---- The user's operations; false when the control cannot take them.
  virtual bool UserClick(int32_t id);
  virtual bool UserType(int32_t id, const std::string& text);
  virtual bool UserMoveTrackbar(int32_t id, int32_t position);
  virtual bool UserStepUpDown(int32_t id, int32_t steps);
  virtual bool UserSelectListItem(int32_t id, int32_t index);
  virtual bool UserSelectTab(int32_t id, int32_t index);
  // Escape, or the close box: IDCANCEL to the dialog.
  virtual bool UserCancel();
  // Enter: the default button.
  virtual bool UserEnter();
  // Asks the dialog to paint an owner-drawn item.
  virtual bool PaintItem(int32_t id, int32_t index, DialogPainter& painter);

  // The front end of a modal dialog; null without one.
  void SetObserver(DialogObserver* observer) { observer_ = observer; }

 private:
  friend intptr_t DialogBoxParam(const DialogTemplate*, WindowHandle, DialogProc, int64_t);
  DialogControl* Find(int32_t id, ControlKind kind);
  bool SetTrackbarRange(DialogControl& control, int32_t minimum, int32_t maximum);
  // A control the user can reach: it exists, is enabled and its dialog is shown.
  DialogControl* Reachable(int32_t id);
  void Changed(const DialogControl& control);
  void Moved();
  void Command(int32_t id, uint16_t code);

  const DialogTemplate* source_;
  DialogProc procedure_;
  Dialog* parent_;
  int32_t hostControl_;
  std::vector<DialogControl> controls_;
  std::vector<std::unique_ptr<Dialog>> pages_;
  int32_t x_ = 0, y_ = 0;
  bool visible_ = true;
  bool ended_ = false;
  intptr_t result_ = 0;
  std::shared_ptr<DialogChannel> channel_;
  DialogObserver* observer_ = nullptr;
};

// Runs the dialog modally on the calling thread and returns the value given
// to EndDialog; -1 when it cannot be created (no template, or neither a
// display nor a script to run it with).
intptr_t DialogBoxParam(const DialogTemplate* source, WindowHandle parent, DialogProc procedure, int64_t param);
// A page of `parent`, placed in its control `hostControl`; null when it cannot be made.
Dialog* CreateDialogParam(const DialogTemplate* source, Dialog* parent, int32_t hostControl, DialogProc procedure,
                          int64_t param);
inline void EndDialog(Dialog* dialog, intptr_t result) { dialog->End(result); }

// Runs `call` with the dialog on its own thread, waiting for it; false when
// `handle` is no live dialog or the dialog is ending. Any thread.
bool WithLiveDialog(Dialog* handle, const std::function<void(Dialog&)>& call);

}  // namespace platform
