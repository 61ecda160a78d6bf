/*
 * Keeps the state of a dialog's controls in memory and sends its procedure the messages that
 * changes call for. Program calls look a control up by id, change it and report it to the root's
 * observer; user calls first pass Reachable and store the new state before the procedure is told,
 * so it reads the new value. Pages share the root's channel, observer and end state. A
 * process-wide set of live dialogs, under one lock, lets WithLiveDialog check a handle from
 * another thread before a call goes through the channel.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>
#include <unordered_set>

#include "platform/dialog_paint.h"

namespace platform {

namespace {

bool IsButton(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

// The casts matter: std::tolower is undefined for negative values, which a plain char can have
// outside ASCII. An empty prefix matches any item.
bool StartsWithNoCase(const std::string& item, const std::string& prefix) {
  if (prefix.size() > item.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(item[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Horizontal padding of a tab around its label, and its height, in pixels.
constexpr int32_t kTabPadding = 12;
constexpr int32_t kTabHeight = 20;

// Guards LiveDialogs. It is not recursive, so a thread that holds it must not create or destroy a
// Dialog, which locks it too.
std::mutex& LiveLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_set<Dialog*>& LiveDialogs() {
  static std::unordered_set<Dialog*> dialogs;
  return dialogs;
}

}  // namespace

// A stale handle fails the lookup before it is dereferenced. The lock is dropped before Invoke
// because the dialog's thread may need it to create or destroy dialogs while the caller waits.
bool WithLiveDialog(Dialog* handle, const std::function<void(Dialog&)>& call) {
  std::shared_ptr<DialogChannel> channel;
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    if (!LiveDialogs().contains(handle)) return false;
    channel = handle->Channel();
  }
  // The dialog outlives its channel's open state: calls run only inside its loop.
  bool ran = false;
  // Invoke can succeed without `call` having run, when the dialog ended while the request was
  // queued; `ran` tells the two apart.
  const bool invoked = channel->Invoke([&] {
    if (handle->Ended()) return;
    call(*handle);
    ran = true;
  });
  return invoked && ran;
}

// Keeps pointers into `source`, so the template must outlive the dialog. Only a root makes a
// channel, which takes the constructing thread as the dialog's thread. Joining the live set comes
// last, so other threads find the controls complete.
Dialog::Dialog(const DialogTemplate& source, DialogProc procedure, Dialog* parent, int32_t hostControl)
    : source_(&source), procedure_(procedure), parent_(parent), hostControl_(hostControl) {
  controls_.reserve(source.controlCount);
  for (size_t i = 0; i < source.controlCount; ++i) {
    const ControlTemplate& t = source.controls[i];
    DialogControl control;
    control.source = &t;
    control.id = t.id;
    control.kind = t.kind;
    control.style = t.style;
    control.text = t.caption ? t.caption : "";
    controls_.push_back(std::move(control));
  }
  if (parent_ == nullptr) channel_ = std::make_shared<DialogChannel>();
  std::lock_guard<std::mutex> guard(LiveLock());
  LiveDialogs().insert(this);
}

Dialog::~Dialog() {
  // Pages reach the root's channel: they leave the live set before it goes,
  // or a sender could copy the channel while it is being destroyed.
  pages_.clear();
  // Taken only once the pages are gone: their destructors lock the same mutex and would deadlock
  // if it were held here.
  std::lock_guard<std::mutex> guard(LiveLock());
  LiveDialogs().erase(this);
}

// Runs the procedure directly on the calling thread, so the message has been handled when this
// returns. Without a procedure the answer is 0.
intptr_t Dialog::SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  const intptr_t result = procedure_ ? procedure_(this, message, wParam, lParam) : 0;
  // The close box ends the dialog as Cancel does unless the procedure took it.
  if (message == kWmClose && result == 0) Command(kIdCancel, kBnClicked);
  return result;
}

// The page joins pages_ before kWmInitDialog, so its procedure can already find it through the
// parent. The pointer stays valid as pages are added, since the vector holds pointers. The answer
// to kWmInitDialog is ignored.
Dialog* Dialog::CreatePage(const DialogTemplate& source, DialogProc procedure, int32_t hostControl, int64_t param) {
  pages_.push_back(std::make_unique<Dialog>(source, procedure, this, hostControl));
  Dialog* page = pages_.back().get();
  page->SendMessage(kWmInitDialog, 0, param);
  return page;
}

void Dialog::SetWindowPos(int32_t x, int32_t y, bool show) {
  x_ = x;
  y_ = y;
  visible_ = show;
  Moved();
}

void Dialog::ShowWindow(bool show) {
  visible_ = show;
  Moved();
}

// Only marks the root as ended and destroys nothing, so a procedure can end the dialog and go on
// using it until it returns. A later call replaces the result.
void Dialog::End(intptr_t result) {
  if (parent_) return parent_->End(result);
  ended_ = true;
  result_ = result;
}

void Dialog::Changed(const DialogControl& control) {
  if (DialogObserver* observer = Root()->observer_) observer->ControlChanged(*this, control);
}

void Dialog::Moved() {
  if (DialogObserver* observer = Root()->observer_) observer->WindowChanged(*this);
}

void Dialog::Command(int32_t id, uint16_t code) { SendMessage(kWmCommand, CommandParam(id, code), id); }

// A control of another kind counts as missing, so a trackbar call on an edit fails instead of
// changing its fields.
DialogControl* Dialog::Find(int32_t id, ControlKind kind) {
  DialogControl* control = Control(id);
  return control && control->kind == kind ? control : nullptr;
}

// The text is stored before kEnChange goes out, so the procedure can read it back. A kEnChange
// handler that always sets the same edit again would recurse without end.
bool Dialog::SetItemText(int32_t id, const std::string& text) {
  DialogControl* control = Control(id);
  if (!control) return false;
  control->text = text;
  Changed(*control);
  if (control->kind == ControlKind::Edit) Command(id, kEnChange);
  return true;
}

std::string Dialog::ItemText(int32_t id) {
  DialogControl* control = Control(id);
  if (!control) return {};
  if (control->kind == ControlKind::ComboBox) return ListItemText(id, control->selection);
  return control->text;
}

// With isSigned false the same 32 bits are written as unsigned: -1 becomes 4294967295, which an
// unsigned ItemInt reads back as -1.
bool Dialog::SetItemInt(int32_t id, int32_t value, bool isSigned) {
  return SetItemText(id, isSigned ? std::to_string(value) : std::to_string(static_cast<uint32_t>(value)));
}

int32_t Dialog::ItemInt(int32_t id, bool* ok, bool isSigned) {
  if (ok) *ok = false;
  DialogControl* control = Control(id);
  if (!control) return 0;
  const std::string& text = control->text;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  const size_t digitsStart = i;
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked at each digit, so the 64-bit value cannot overflow however long the text is. A minus
    // sign allows one more: -2147483648 passes, 2147483648 fails.
    if (value > (isSigned ? int64_t{INT32_MAX} + negative : int64_t{UINT32_MAX})) return 0;
  }
  // Text after the digits is not looked at: 12px gives 12 with ok true.
  if (i == digitsStart) return 0;
  if (ok) *ok = true;
  return static_cast<int32_t>(negative ? -value : value);
}

bool Dialog::EnableItem(int32_t id, bool enable) {
  DialogControl* control = Control(id);
  if (!control) return false;
  control->enabled = enable;
  Changed(*control);
  return true;
}

bool Dialog::IsItemEnabled(int32_t id) {
  DialogControl* control = Control(id);
  return control && control->enabled;
}

// Sets this button alone: no message is sent and the other radio buttons of its group keep their
// state.
bool Dialog::CheckButton(int32_t id, int32_t state) {
  DialogControl* control = Control(id);
  if (!control || !IsButton(control->kind)) return false;
  control->checked = state;
  Changed(*control);
  return true;
}

int32_t Dialog::IsButtonChecked(int32_t id) {
  DialogControl* control = Control(id);
  return control && IsButton(control->kind) ? control->checked : 0;
}

// A maximum below the current minimum pulls the minimum down: 10 to 100 with a new maximum of 5
// becomes 5 to 5. That keeps the order std::clamp needs.
bool Dialog::TrackbarSetRangeMax(int32_t id, int32_t maximum) {
  DialogControl* control = Find(id, ControlKind::Trackbar);
  return control && SetTrackbarRange(*control, std::min(control->rangeMin, maximum), maximum);
}

bool Dialog::TrackbarSetRangeMin(int32_t id, int32_t minimum) {
  DialogControl* control = Find(id, ControlKind::Trackbar);
  return control && SetTrackbarRange(*control, minimum, std::max(control->rangeMax, minimum));
}

bool Dialog::SetTrackbarRange(DialogControl& control, int32_t minimum, int32_t maximum) {
  control.rangeMin = minimum;
  control.rangeMax = maximum;
  control.position = std::clamp(control.position, minimum, maximum);
  Changed(control);
  return true;
}

bool Dialog::TrackbarSetPos(int32_t id, int32_t position) {
  DialogControl* control = Find(id, ControlKind::Trackbar);
  if (!control) return false;
  control->position = std::clamp(position, control->rangeMin, control->rangeMax);
  Changed(*control);
  return true;
}

int32_t Dialog::TrackbarGetPos(int32_t id) {
  DialogControl* control = Find(id, ControlKind::Trackbar);
  return control ? control->position : 0;
}

bool Dialog::UpDownSetRange32(int32_t id, int32_t minimum, int32_t maximum) {
  DialogControl* control = Find(id, ControlKind::UpDown);
  if (!control) return false;
  control->rangeMin = minimum;
  control->rangeMax = maximum;
  Changed(*control);
  return true;
}

bool Dialog::UpDownSetPos(int32_t id, int32_t position) {
  DialogControl* control = Find(id, ControlKind::UpDown);
  if (!control) return false;
  control->position = std::clamp(position, control->rangeMin, control->rangeMax);
  Changed(*control);
  return true;
}

// The buddy must be an edit of this same dialog, as the lookup does not go into pages or the
// parent.
bool Dialog::UpDownSetBuddy(int32_t id, int32_t buddy) {
  DialogControl* control = Find(id, ControlKind::UpDown);
  if (!control || !Find(buddy, ControlKind::Edit)) return false;
  control->buddy = buddy;
  return true;
}

int32_t Dialog::ListInsertString(int32_t id, int32_t index, const std::string& text) {
  DialogControl* control = Find(id, ControlKind::ComboBox);
  if (!control) return -1;
  const auto count = static_cast<int32_t>(control->items.size());
  if (index < 0) index = count;
  if (index > count) return -1;
  control->items.insert(control->items.begin() + index, text);
  // Keeps the same item selected: with item 2 selected, an insert at 0 moves the selection to 3.
  // An empty selection stays -1, since index is at least 0 here.
  if (control->selection >= index) ++control->selection;
  Changed(*control);
  return index;
}

int32_t Dialog::ListSelectString(int32_t id, const std::string& text) {
  DialogControl* control = Find(id, ControlKind::ComboBox);
  if (!control) return -1;
  for (size_t i = 0; i < control->items.size(); ++i) {
    if (StartsWithNoCase(control->items[i], text)) {
      control->selection = static_cast<int32_t>(i);
      Changed(*control);
      return control->selection;
    }
  }
  return -1;
}

// An index outside the list clears the selection and returns false, so -1 deselects although the
// result is false.
bool Dialog::ListSetCurSel(int32_t id, int32_t index) {
  DialogControl* control = Find(id, ControlKind::ComboBox);
  if (!control) return false;
  const bool valid = index >= 0 && index < static_cast<int32_t>(control->items.size());
  control->selection = valid ? index : -1;
  Changed(*control);
  return valid;
}

int32_t Dialog::ListGetCurSel(int32_t id) {
  DialogControl* control = Find(id, ControlKind::ComboBox);
  return control ? control->selection : -1;
}

bool Dialog::ListDeleteString(int32_t id, int32_t index) {
  DialogControl* control = Find(id, ControlKind::ComboBox);
  if (!control || index < 0 || index >= static_cast<int32_t>(control->items.size())) return false;
  control->items.erase(control->items.begin() + index);
  // Deleting the selected item leaves none selected; deleting one before it turns a selection of 3
  // into 2, still the same item.
  if (control->selection == index)
    control->selection = -1;
  else if (control->selection > index)
    --control->selection;
  Changed(*control);
  return true;
}

// Looks up by id alone because lists and tab controls both keep their labels in `items`; ItemText
// and TabItemText rely on that.
std::string Dialog::ListItemText(int32_t id, int32_t index) {
  DialogControl* control = Control(id);
  if (!control || index < 0 || index >= static_cast<int32_t>(control->items.size())) return {};
  return control->items[index];
}

int32_t Dialog::TabInsertItem(int32_t id, int32_t index, const std::string& text) {
  DialogControl* control = Find(id, ControlKind::TabControl);
  if (!control) return -1;
  const auto count = static_cast<int32_t>(control->items.size());
  index = std::clamp(index, 0, count);
  control->items.insert(control->items.begin() + index, text);
  // The first tab inserted becomes the selected one, with no kTcnSelChange sent.
  if (control->selection < 0) control->selection = 0;
  Changed(*control);
  return index;
}

int32_t Dialog::TabGetCurSel(int32_t id) {
  DialogControl* control = Find(id, ControlKind::TabControl);
  return control ? control->selection : -1;
}

std::string Dialog::TabItemText(int32_t id, int32_t index) {
  DialogControl* control = Find(id, ControlKind::TabControl);
  return control ? ListItemText(id, index) : std::string();
}

PixelRect Dialog::TabItemRect(int32_t id, int32_t index) {
  DialogControl* control = Find(id, ControlKind::TabControl);
  if (!control) return {};
  // Fixed-width tabs: every tab as wide as the widest label needs.
  int32_t width = 0;
  for (const std::string& label : control->items) width = std::max(width, DialogFontTextExtent(label).cx);
  // With a widest label of 40 pixels each tab is 64 wide, so tab 1 spans 66 to 130.
  width += 2 * kTabPadding;
  const int32_t left = 2 + index * width;
  return PixelRect{left, 2, left + width, 2 + kTabHeight};
}

DialogControl* Dialog::Reachable(int32_t id) {
  DialogControl* control = Control(id);
  if (!control || !control->enabled || !Shown() || Ended()) return nullptr;
  return control;
}

bool Dialog::UserClick(int32_t id) {
  DialogControl* control = Reachable(id);
  if (!control || !IsButton(control->kind)) return false;
  // Without kStyleAuto the check state is left for the procedure to change when it gets
  // kBnClicked.
  if (control->style & kStyleAuto) {
    if (control->kind == ControlKind::CheckBox) {
      control->checked = control->checked ? 0 : 1;
      Changed(*control);
    } else if (control->kind == ControlKind::RadioButton) {
      // The group: the radio buttons next to it in the template.
      auto self = controls_.begin() + (control - controls_.data());
      auto first = self, last = self;
      while (first != controls_.begin() && (first - 1)->kind == ControlKind::RadioButton) --first;
      while (last + 1 != controls_.end() && (last + 1)->kind == ControlKind::RadioButton) ++last;
      // With A, B and C in a row and A checked, a click on B gives 0, 1, 0. A control of another
      // kind between two radio buttons splits the group.
      for (auto it = first; it <= last; ++it) {
        it->checked = it == self ? 1 : 0;
        Changed(*it);
      }
    }
  }
  Command(id, kBnClicked);
  return true;
}

bool Dialog::UserType(int32_t id, const std::string& text) {
  DialogControl* control = Reachable(id);
  if (!control || control->kind != ControlKind::Edit || (control->style & kStyleReadOnly)) return false;
  // An empty text passes, so a number-only edit can be cleared; ItemInt then reports ok false.
  if ((control->style & kStyleNumber) &&
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return SetItemText(id, text);
}

bool Dialog::UserMoveTrackbar(int32_t id, int32_t position) {
  DialogControl* control = Reachable(id);
  if (!control || control->kind != ControlKind::Trackbar) return false;
  control->position = std::clamp(position, control->rangeMin, control->rangeMax);
  Changed(*control);
  // The position goes in the upper half and the code in the low 16 bits. Only 16 bits of the
  // position fit: 70000 arrives as 4464, while TrackbarGetPos gives the full value.
  const uint64_t wParam = (static_cast<uint64_t>(static_cast<uint16_t>(control->position)) << 16) | kTbThumbPosition;
  SendMessage(kWmHScroll, wParam, id);
  return true;
}

bool Dialog::UserStepUpDown(int32_t id, int32_t steps) {
  DialogControl* control = Reachable(id);
  if (!control || control->kind != ControlKind::UpDown) return false;
  // The arrows count from the buddy's number, as typed.
  bool ok = false;
  const int32_t current = control->buddy ? ItemInt(control->buddy, &ok, true) : control->position;
  // Added in 64 bits so a step near the limits of int32_t cannot wrap before the clamp. If the
  // buddy holds no number, the count goes on from the last position.
  const int64_t next = int64_t{ok ? current : control->position} + steps;
  control->position = static_cast<int32_t>(std::clamp<int64_t>(next, control->rangeMin, control->rangeMax));
  Changed(*control);
  // This goes through SetItemText, so the procedure hears of the step as a kEnChange from the
  // buddy.
  if (control->buddy) SetItemInt(control->buddy, control->position, true);
  return true;
}

bool Dialog::UserSelectListItem(int32_t id, int32_t index) {
  DialogControl* control = Reachable(id);
  if (!control || control->kind != ControlKind::ComboBox) return false;
  if (index < 0 || index >= static_cast<int32_t>(control->items.size())) return false;
  control->selection = index;
  Changed(*control);
  Command(id, kCbnSelChange);
  return true;
}

bool Dialog::UserSelectTab(int32_t id, int32_t index) {
  DialogControl* control = Reachable(id);
  if (!control || control->kind != ControlKind::TabControl) return false;
  if (index < 0 || index >= static_cast<int32_t>(control->items.size())) return false;
  if (control->selection == index) return true;
  control->selection = index;
  Changed(*control);
  // Lives on the stack: the procedure gets its address in lParam and must not keep it beyond the
  // message.
  NotifyHeader header{this, id, kTcnSelChange};
  SendMessage(kWmNotify, static_cast<uint64_t>(id), reinterpret_cast<int64_t>(&header));
  return true;
}

// Acts on the root even when called on a page. True means kWmClose was delivered, not that the
// dialog ended: a procedure that answers non-zero can keep it open.
bool Dialog::UserCancel() {
  Dialog* root = Root();
  if (root->Ended()) return false;
  root->SendMessage(kWmClose, 0, 0);
  return true;
}

// Searches the root's own controls, not those of pages, and stops at the first default button; if
// that one is disabled the result is false.
bool Dialog::UserEnter() {
  Dialog* root = Root();
  for (DialogControl& control : root->controls_) {
    if (control.style & kStyleDefaultButton) return root->UserClick(control.id);
  }
  return false;
}

bool Dialog::PaintItem(int32_t id, int32_t index, DialogPainter& painter) {
  DialogControl* control = Find(id, ControlKind::TabControl);
  if (!control || !(control->style & kStyleOwnerDrawTabs)) return false;
  if (index < 0 || index >= static_cast<int32_t>(control->items.size())) return false;
  DrawItemRecord record{kOdtTab, id, index, this, &painter, TabItemRect(id, index)};
  SendMessage(kWmDrawItem, static_cast<uint64_t>(id), reinterpret_cast<int64_t>(&record));
  return true;
}

}  // namespace platform
