/*
 * Shows the stored video format, lets the user change it and writes it back to the registry. Init
 * reads the registry into the members and fills the controls from them; Collect does the reverse,
 * and WriteRegistry stores the members, so Collect has to succeed first. The size list holds the
 * stored sizes followed by a custom item, and several methods depend on that item's index being
 * sizeCount_. SetCameraDlg wraps the dialog: it holds acquisition, runs the dialog, reloads the
 * camera on OK and then resumes in the mode it found.
 */
#include "dialogs/video_format_dialog.h"

#include <cstdio>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "dialogs/camera_fields.h"
#include "dialogs/control_ids.h"

namespace dialogs {

namespace {

using platform::Dialog;

struct LanguageText {
  const char* english;
  const char* japanese;
};

const char* Text(const LanguageText& text) { return JapaneseSystem() ? text.japanese : text.english; }

constexpr LanguageText kTabLabel = {"Stream Format", "ストリーム形式"};
constexpr LanguageText kCustomText = {"Custom", "カスタム"};
// The position in this table is the colour index that is stored, so reordering the texts would
// change the meaning of stored values.
constexpr LanguageText kColorTexts[] = {
    {"Monochrome 8bit", "白黒 8bit"}, {"Monochrome %dbit *", "白黒 %dbit ※"},
    {"Color 24bit", "カラー 24bit"},   {"Color 32bit", "カラー 32bit"},
    {"Color 48bit *", "カラー 48bit ※"}, {"Color 64bit *", "カラー 64bit ※"},
};
constexpr int32_t kDeepMonochromeBits = 12;
constexpr LanguageText kClockTexts[] = {
    {"Nomal(24MHz)", "標準(24MHz)"}, {"Half(12MHz)", "ハーフ(12MHz)"}, {"High(%dMHz)", "高速(%dMHz)"}};
constexpr int32_t kHighClockMHz = 48;
constexpr const char* kSubSampleTexts[] = {"1/1", "1/2 Skip", "1/4 Skip", "1/2 Bin", "1/4 Bin"};
// Runs parallel to kSubSampleTexts: the list shows the text and the registry gets the value, so
// "1/2 Bin" at index 3 is stored as 17. Both arrays need the same length and order.
constexpr int32_t kSubSampleValues[] = {0, 1, 2, 17, 18};

// Same order as the pointers in EntryField, because both are indexed with one counter.
constexpr int32_t kSizeEdits[] = {kHTotalEdit, kVTotalEdit, kHEffectiveEdit, kVEffectiveEdit, kHStartEdit, kVStartEdit};

// Patterns without %d simply ignore the number, so one call serves all texts of a table.
// "Monochrome %dbit *" with 12 gives "Monochrome 12bit *". Longer results are cut at 127 bytes.
std::string Format(const char* pattern, int32_t a) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a);
  return text;
}

std::string SizeText(const settings::SizeEntry& entry) {
  char text[64];
  std::snprintf(text, sizeof text, "%d x %d", entry.captureWidth, entry.captureHeight);
  return text;
}

// The pointer leads into the caller's entry, so writing through it changes that entry. The index
// must be 0 to 5 and is not checked here.
int32_t* EntryField(settings::SizeEntry& entry, int i) {
  int32_t* const fields[] = {&entry.totalWidth, &entry.totalHeight, &entry.captureWidth,
                             &entry.captureHeight, &entry.captureX,   &entry.captureY};
  return fields[i];
}

bool InTable(int32_t index) { return index >= 0 && index < settings::kMaxSizeEntries; }

}  // namespace

VideoFormatDialog::VideoFormatDialog(int32_t cameraIndex, bool canSetWidth, bool canSetHeight)
    : cameraIndex_(cameraIndex), canSetWidth_(canSetWidth), canSetHeight_(canSetHeight) {}

intptr_t VideoFormatDialog::DoModal(platform::WindowHandle parent) {
  return platform::DialogBoxParam(LanguageTemplate(kVideoFormatJa, kVideoFormatEn), parent, &Procedure, 0);
}

intptr_t VideoFormatDialog::Handle(Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case platform::kWmInitDialog:
      // Init and the methods it calls reach the controls through window_, so it is set first.
      window_ = dialog;
      Init();
      return 1;
    case platform::kWmCommand:
      Command(platform::CommandId(wParam), platform::CommandCode(wParam));
      return 1;
    case platform::kWmDrawItem:
      PaintTab(*reinterpret_cast<const platform::DrawItemRecord*>(lParam), brush_);
      return 1;
  }
  return 0;
}

void VideoFormatDialog::ReadRegistry() {
  if (auto stored = settings::ReadSizeList(settings::CameraKeyPath(cameraIndex_))) {
    // A stored list longer than the table is cut to the table's size, which keeps sizeCount_
    // within sizes_.
    sizeCount_ = static_cast<int32_t>(std::min<size_t>(stored->size(), sizes_.size()));
    std::copy_n(stored->begin(), sizeCount_, sizes_.begin());
  }
  // The members go in with their present values, so a value the read leaves untouched keeps its
  // default, such as colour 2 or wait time 1.
  settings::FormatValues values{sizeIndex_, colorIndex_, subSample_, waitTime_, clockIndex_};
  settings::ReadFormatValues(cameraIndex_, values);
  sizeIndex_ = values.size;
  colorIndex_ = values.color;
  subSample_ = values.subSample;
  waitTime_ = values.waitTime;
  clockIndex_ = values.clock;
}

void VideoFormatDialog::Init() {
  ReadRegistry();
  window_->TabInsertItem(kIdTab, 0, Text(kTabLabel));
  FillLists();
  ShowEntry(sizeIndex_);
  window_->SetItemInt(kWaitTimeEdit, waitTime_, false);
  // Comes after the edits are filled, because a change in an edit makes Command enable Apply.
  window_->EnableItem(kApplyButton, false);
  if (!canSetWidth_)
    for (int32_t id : {kHTotalEdit, kHEffectiveEdit, kHStartEdit}) window_->EnableItem(id, false);
  if (!canSetHeight_)
    for (int32_t id : {kVTotalEdit, kVEffectiveEdit, kVStartEdit}) window_->EnableItem(id, false);
  // With neither dimension adjustable there is no size to choose.
  if (!canSetWidth_ && !canSetHeight_) window_->EnableItem(kSizeList, false);
}

void VideoFormatDialog::FillLists() {
  for (size_t i = 0; i < colorNames_.size(); ++i) {
    colorNames_[i] = Format(Text(kColorTexts[i]), kDeepMonochromeBits);
    window_->ListInsertString(kColorList, static_cast<int32_t>(i), colorNames_[i]);
  }
  // A stored colour outside the list selects the first item.
  const bool knownColor = colorIndex_ >= 0 && colorIndex_ < static_cast<int32_t>(colorNames_.size());
  // The range test comes first because it guards the array index. A negative result means the text
  // was not found, and the first item is then selected as well.
  if (!knownColor || window_->ListSelectString(kColorList, colorNames_[colorIndex_]) < 0)
    window_->ListSetCurSel(kColorList, 0);

  // A stored value that is not in the table leaves this at 0, so the list shows "1/1".
  int32_t subIndex = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kSubSampleTexts)); ++i) {
    window_->ListInsertString(kSubSampleList, i, kSubSampleTexts[i]);
    if (kSubSampleValues[i] == subSample_) subIndex = i;
  }
  window_->ListSetCurSel(kSubSampleList, subIndex);

  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kClockTexts)); ++i)
    window_->ListInsertString(kClockList, i, Format(Text(kClockTexts[i]), kHighClockMHz));
  window_->ListSetCurSel(kClockList, clockIndex_);

  for (int32_t i = 0; i < sizeCount_; ++i) window_->ListInsertString(kSizeList, i, SizeText(sizes_[i]));
  // The custom item goes behind the stored sizes: with three sizes at 0 to 2 its index is 3, equal
  // to sizeCount_. Command and Collect recognise it by that comparison.
  window_->ListInsertString(kSizeList, sizeCount_, Text(kCustomText));
  window_->ListSetCurSel(kSizeList, sizeIndex_);
}

void VideoFormatDialog::ShowEntry(int32_t index) {
  // An index outside the table shows the values every entry starts with.
  settings::SizeEntry entry = InTable(index) ? sizes_[index] : settings::SizeEntry{};
  for (int i = 0; i < 6; ++i) window_->SetItemInt(kSizeEdits[i], *EntryField(entry, i), false);
}

void VideoFormatDialog::Command(int32_t id, uint16_t code) {
  if (code == platform::kCbnSelChange) {
    if (id == kSizeList) {
      sizeIndex_ = window_->ListGetCurSel(kSizeList);
      // Choosing the custom item leaves the edits alone, so the values last shown are the starting
      // point for the new size.
      if (sizeIndex_ != sizeCount_) ShowEntry(sizeIndex_);
    }
    window_->EnableItem(kApplyButton, true);
    return;
  }
  if (code == platform::kEnChange) {
    window_->EnableItem(kApplyButton, true);
    return;
  }
  if (code != platform::kBnClicked) return;
  switch (id) {
    case kIdOk:
      // When Collect fails the dialog stays open and nothing is written.
      if (!Collect()) return;
      WriteRegistry();
      platform::EndDialog(window_, kIdOk);
      return;
    case kIdCancel:
      platform::EndDialog(window_, kIdCancel);
      return;
    case kApplyButton:
      if (Collect()) WriteRegistry();
      return;
  }
}

// Starts from a copy of base, so anything in the entry beyond the six edited values is carried
// over.
settings::SizeEntry VideoFormatDialog::EntryFromEdits(const settings::SizeEntry& base) {
  settings::SizeEntry entry = base;
  for (int i = 0; i < 6; ++i) *EntryField(entry, i) = window_->ItemInt(kSizeEdits[i], nullptr, false);
  return entry;
}

// Deleting and inserting at the same index leaves the other items in place. The deletion drops the
// selection, so it is set again.
void VideoFormatDialog::ReplaceSizeText(int32_t index) {
  window_->ListDeleteString(kSizeList, index);
  window_->ListInsertString(kSizeList, index, SizeText(sizes_[index]));
  window_->ListSetCurSel(kSizeList, index);
}

// Reads every control into the members and also updates the size table and its list. The colour is
// found by comparing the shown text with colorNames_, and a text that matches none gives index 0.
bool VideoFormatDialog::Collect() {
  const std::string colorText = window_->ItemText(kColorList);
  colorIndex_ = 0;
  for (size_t i = 0; i < colorNames_.size(); ++i)
    if (colorNames_[i] == colorText) colorIndex_ = static_cast<int32_t>(i);
  sizeIndex_ = window_->ListGetCurSel(kSizeList);
  const int32_t subIndex = window_->ListGetCurSel(kSubSampleList);
  // A list without a selection returns a negative index, which must not reach the array; it counts
  // as "1/1".
  subSample_ = subIndex >= 0 ? kSubSampleValues[subIndex] : kSubSampleValues[0];
  clockIndex_ = window_->ListGetCurSel(kClockList);
  waitTime_ = window_->ItemInt(kWaitTimeEdit, nullptr, false);

  if (sizeIndex_ == sizeCount_) {
    // A new entry needs a free one: the table is never written beyond its end.
    if (!InTable(sizeCount_)) return false;
    sizes_[sizeCount_] = EntryFromEdits(sizes_[sizeCount_]);
    // Inserting here pushes the custom item one place down, and the increment below keeps its
    // index equal to sizeCount_. With three sizes the new one lands at 3, the custom item moves to
    // 4 and sizeCount_ becomes 4, while sizeIndex_ stays 3 and so names the new entry.
    window_->ListInsertString(kSizeList, sizeCount_, SizeText(sizes_[sizeCount_]));
    window_->ListSetCurSel(kSizeList, sizeCount_);
    ++sizeCount_;
  } else if (sizeIndex_ >= 0 && sizeIndex_ < sizeCount_) {
    sizes_[sizeIndex_] = EntryFromEdits(sizes_[sizeIndex_]);
    ReplaceSizeText(sizeIndex_);
  }
  window_->EnableItem(kApplyButton, false);
  return true;
}

void VideoFormatDialog::WriteRegistry() {
  // Passes on the used part of the table, not the free entries behind it.
  const std::vector<settings::SizeEntry> sizes(sizes_.begin(), sizes_.begin() + sizeCount_);
  settings::WriteVideoFormat(cameraIndex_, sizes,
                             settings::FormatValues{sizeIndex_, colorIndex_, subSample_, waitTime_, clockIndex_});
}

namespace {

// Acquisition is held while the dialog is open and resumed afterwards.
enum RunMode : int32_t { kIdle = 0, kPreview = 1, kCapture = 2, kTrigger = 3 };
constexpr int32_t kRunFlagRun = 1, kRunFlagPaused = 2;

// Preview and capture are stopped outright, while trigger mode is just paused through its flag.
// Idle needs nothing.
void HoldAcquisition(CZintor& camera, int32_t mode) {
  if (mode == kPreview || mode == kCapture)
    camera.StopPreview();
  else if (mode == kTrigger)
    Set(camera, Field::RunFlag, kRunFlagPaused);
}

// Expects the mode read before HoldAcquisition. A trigger run without a reload merely has its flag
// set back to run.
void ResumeAcquisition(CZintor& camera, int32_t mode, bool reloaded) {
  if (mode == kPreview) {
    camera.StartPreview();
  } else if (mode == kCapture) {
    camera.Capture();
  } else if (mode == kTrigger && reloaded) {
    // The paused thread works with the images and sensor window of the old
    // format: trigger mode starts afresh, to the same application target.
    const CZintor::CallbackTarget target = camera.Callback();
    // The target was copied into a local before this stop, so Trigger gets the same values
    // whatever happens to the camera's own.
    camera.StopPreview();
    camera.Trigger(target.window, target.buffer, target.size, target.rowOrder);
  } else if (mode == kTrigger) {
    Set(camera, Field::RunFlag, kRunFlagRun);
  }
}

}  // namespace

// Returns 0 with an error pushed when the dialog could not be opened, and 1 once it has run, also
// when the user cancelled.
int32_t SetCameraDlg(CZintor& camera, platform::WindowHandle parent) {
  if (!camera.Ready()) {
    camera.PushError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  // The dialog shows and writes the key the camera reloads from.
  const int32_t number = Get(camera, Field::DeviceNumber);
  CZintor7200KVNXRSdk& device = Device(camera);
  VideoFormatDialog dialog(number, device.CanSetWidth() != 0, device.CanSetHeight() != 0);
  if (!dialog.Claimed()) {
    camera.PushError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  // Read before the hold, since stopping may change the mode that has to be resumed.
  const int32_t mode = Get(camera, Field::RunMode);
  HoldAcquisition(camera, mode);
  const bool reloaded = dialog.DoModal(parent) == kIdOk;
  // The reload comes before the resume, so acquisition starts again with the new format.
  if (reloaded) ReloadVideoFormat(camera, number);
  ResumeAcquisition(camera, mode, reloaded);
  return 1;
}

}  // namespace dialogs
