// The scripted front end of the property dialogs: the host functions work a
// dialog as its user would, on the dialog's own thread.
#include <cstring>
#include <mutex>
#include <string>

#include "platform/dialog.h"
#include "platform/dialog_front_end.h"
#include "platform/dialog_paint.h"
#include "zintor/ZintorHost.h"

namespace {

using platform::Dialog;

// DescribeControl hands out the kind by a plain cast, so both numberings must agree. This checks
// the value of TabControl only.
static_assert(static_cast<int>(platform::ControlKind::TabControl) == ZINTOR_HOST_CONTROL_TAB, "kinds match");

// The public handle is the Dialog pointer itself under another type. The cast checks nothing;
// OnDialog lets WithLiveDialog decide whether the dialog still exists.
Dialog* AsDialog(ZintorHostDialog* dialog) { return reinterpret_cast<Dialog*>(dialog); }
ZintorHostDialog* AsHandle(Dialog* dialog) { return reinterpret_cast<ZintorHostDialog*>(dialog); }

// Runs `action` on the dialog's thread; its result, or 0 when the dialog is gone.
template <typename Action>
int32_t OnDialog(ZintorHostDialog* handle, Action&& action) {
  int32_t result = 0;
  // The action's result is reduced to 1 or 0. Larger results, such as an id or a page pointer,
  // therefore have to leave through a captured variable.
  platform::WithLiveDialog(AsDialog(handle), [&](Dialog& dialog) { result = action(dialog) ? 1 : 0; });
  return result;
}

// `size` must be at least 1, or size - 1 would turn into a huge size_t. Text that is too long is
// cut by bytes and still terminated: "Gain" with size 3 becomes "Ga".
void CopyText(const std::string& text, char* buffer, int32_t size) {
  const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

void DescribeDialog(const Dialog& dialog, ZintorHostControl* state) {
  *state = ZintorHostControl{};
  // The dialog itself is described as if it were a control. Its fields not set here stay zero from
  // the reset above, and a selection of -1 means none.
  state->kind = ZINTOR_HOST_CONTROL_DIALOG;
  state->enabled = 1;
  state->visible = dialog.Shown();
  state->selection = -1;
  state->x = dialog.X();
  state->y = dialog.Y();
  state->width = dialog.Template().width;
  state->height = dialog.Template().height;
}

// There is no reset here, unlike in DescribeDialog, so a field added to the structure has to be
// filled here too.
void DescribeControl(const Dialog& dialog, const platform::DialogControl& control, ZintorHostControl* state) {
  state->kind = static_cast<int32_t>(control.kind);
  state->enabled = control.enabled;
  // Visibility is taken from the dialog as a whole, not from the control.
  state->visible = dialog.Shown();
  state->checked = control.checked;
  state->position = control.position;
  state->minimum = control.rangeMin;
  state->maximum = control.rangeMax;
  state->itemCount = static_cast<int32_t>(control.items.size());
  state->selection = control.selection;
  state->x = control.source->x;
  state->y = control.source->y;
  state->width = control.source->width;
  state->height = control.source->height;
}

// Guards the callback and its context as a pair, so that a dialog never gets one callback with the
// context of another.
std::mutex callbackLock;
ZintorHostDialogCallback dialogCallback = nullptr;
void* dialogContext = nullptr;

}  // namespace

extern "C" {

void ZintorHost_SetDialogCallback(ZintorHostDialogCallback callback, void* context) {
  {
    std::lock_guard<std::mutex> guard(callbackLock);
    dialogCallback = callback;
    dialogContext = context;
  }
  // The pair is already cleared at this point, so a script that reads it from now on finds null
  // and does nothing.
  if (callback == nullptr) return platform::SetDialogScript(nullptr);
  // The script captures nothing and reads the stored pair on each run.
  platform::SetDialogScript([](Dialog& dialog) {
    ZintorHostDialogCallback call;
    void* context;
    {
      std::lock_guard<std::mutex> guard(callbackLock);
      call = dialogCallback;
      context = dialogContext;
    }
    // Called after the lock is released. A callback may then call ZintorHost_SetDialogCallback
    // itself, which would lock the same mutex a second time if it were still held.
    if (call) call(AsHandle(&dialog), dialog.Template().id, context);
  });
}

int32_t ZintorHost_DialogTemplate(ZintorHostDialog* handle) {
  int32_t id = 0;
  // The id leaves through the captured variable because OnDialog would reduce it to 1.
  OnDialog(handle, [&](Dialog& dialog) { return (id = dialog.Template().id) != 0; });
  return id;
}

ZintorHostDialog* ZintorHost_DialogPage(ZintorHostDialog* handle, int32_t index) {
  ZintorHostDialog* page = nullptr;
  OnDialog(handle, [&](Dialog& dialog) {
    // With three pages, index 2 is the last one accepted; 3 or -1 gives a null page.
    if (index < 0 || index >= static_cast<int32_t>(dialog.Pages().size())) return false;
    // The dialog keeps ownership of its page; the caller gets a plain pointer and must not free
    // it.
    page = AsHandle(dialog.Pages()[index].get());
    return true;
  });
  return page;
}

int32_t ZintorHost_DialogGetControl(ZintorHostDialog* handle, int32_t id, ZintorHostControl* state) {
  if (state == nullptr) return 0;
  return OnDialog(handle, [&](Dialog& dialog) {
    // Id 0 means the dialog itself, here and in ZintorHost_DialogGetText.
    if (id == 0) {
      DescribeDialog(dialog, state);
      return true;
    }
    const platform::DialogControl* control = dialog.Control(id);
    if (control == nullptr) return false;
    DescribeControl(dialog, *control, state);
    return true;
  });
}

int32_t ZintorHost_DialogGetText(ZintorHostDialog* handle, int32_t id, int32_t item, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  return OnDialog(handle, [&](Dialog& dialog) {
    if (id == 0) {
      CopyText(dialog.Template().caption, buffer, size);
      return true;
    }
    const platform::DialogControl* control = dialog.Control(id);
    if (control == nullptr) return false;
    // A negative item asks for the control's own text, and 0 or more for an entry of its list.
    // With id 0 the item is ignored.
    if (item < 0) {
      CopyText(dialog.ItemText(id), buffer, size);
      return true;
    }
    if (item >= static_cast<int32_t>(control->items.size())) return false;
    CopyText(control->items[item], buffer, size);
    return true;
  });
}

int32_t ZintorHost_DialogSetText(ZintorHostDialog* handle, int32_t id, const char* text) {
  if (text == nullptr) return 0;
  return OnDialog(handle, [&](Dialog& dialog) { return dialog.UserType(id, text); });
}

int32_t ZintorHost_DialogClick(ZintorHostDialog* handle, int32_t id) {
  return OnDialog(handle, [&](Dialog& dialog) { return dialog.UserClick(id); });
}

int32_t ZintorHost_DialogMoveTrackbar(ZintorHostDialog* handle, int32_t id, int32_t position) {
  return OnDialog(handle, [&](Dialog& dialog) { return dialog.UserMoveTrackbar(id, position); });
}

int32_t ZintorHost_DialogStepUpDown(ZintorHostDialog* handle, int32_t id, int32_t steps) {
  return OnDialog(handle, [&](Dialog& dialog) { return dialog.UserStepUpDown(id, steps); });
}

int32_t ZintorHost_DialogSelect(ZintorHostDialog* handle, int32_t id, int32_t index) {
  return OnDialog(handle, [&](Dialog& dialog) {
    const platform::DialogControl* control = dialog.Control(id);
    // Tabs and lists have separate user actions, so the kind decides. An unknown id also takes the
    // list path and leaves the answer to UserSelectListItem.
    if (control && control->kind == platform::ControlKind::TabControl) return dialog.UserSelectTab(id, index);
    return dialog.UserSelectListItem(id, index);
  });
}

int32_t ZintorHost_DialogPressKey(ZintorHostDialog* handle, int32_t key) {
  return OnDialog(handle, [&](Dialog& dialog) {
    // Escape takes the same path as the close box. A key other than these two gives 0.
    if (key == ZINTOR_HOST_KEY_ESCAPE) return dialog.UserCancel();
    if (key == ZINTOR_HOST_KEY_RETURN) return dialog.UserEnter();
    return false;
  });
}

int32_t ZintorHost_DialogCloseBox(ZintorHostDialog* handle) {
  return OnDialog(handle, [&](Dialog& dialog) { return dialog.UserCancel(); });
}

// The item is painted into a recorder instead of onto a screen, and the result is read from what
// was recorded.
int32_t ZintorHost_DialogPaintTab(ZintorHostDialog* handle, int32_t id, int32_t index, ZintorHostTabPaint* paint) {
  if (paint == nullptr) return 0;
  return OnDialog(handle, [&](Dialog& dialog) {
    platform::RecordingPainter painter;
    // A refused paint returns before *paint is reset, so the caller's structure stays as it was.
    if (!dialog.PaintItem(id, index, painter)) return false;
    *paint = ZintorHostTabPaint{};
    const platform::PixelRect rect = dialog.TabItemRect(id, index);
    paint->left = rect.left;
    paint->top = rect.top;
    paint->right = rect.right;
    paint->bottom = rect.bottom;
    // The last fill counts, as it lies on top of earlier ones. 0xFFFFFFFF marks that nothing was
    // filled; the test also keeps back() off an empty list.
    paint->fillColor = painter.fills.empty() ? 0xFFFFFFFFu : painter.fills.back().color;
    // An item painted without text still succeeds, with the text fields left at zero by the reset.
    if (painter.texts.empty()) return true;
    const platform::RecordingPainter::Text& text = painter.texts.back();
    paint->textBackground = text.background;
    paint->textX = text.x;
    paint->textY = text.y;
    const platform::TextExtent extent = platform::DialogFontTextExtent(text.text);
    paint->textWidth = extent.cx;
    paint->textHeight = extent.cy;
    // sizeof gives the full capacity only while `text` is an array member; with a pointer it would
    // give the pointer's size.
    CopyText(text.text, paint->text, sizeof paint->text);
    return true;
  });
}

}  // extern "C"
