/*
 * Creates the pages of the property dialogs, fills their slider rows and paints their tabs.
 * AddPage picks the page's template by system language; InitTriple gives a row its range, value
 * and state, and ShowTripleValue afterwards changes the value alone.
 */
#include "dialogs/dialog_support.h"

#include "dialogs/control_ids.h"
#include "dialogs/dialog_templates.h"
#include "platform/dialog_language.h"

namespace dialogs {

namespace {

// Where pages sit in the tab control, in pixels.
constexpr int32_t kPageX = 30;
constexpr int32_t kPageY = 25;

}  // namespace

bool JapaneseSystem() { return platform::GetSystemDefaultLangID() == platform::kLangJapanese; }

const platform::DialogTemplate* LanguageTemplate(int32_t japaneseId, int32_t englishId) {
  return FindTemplate(JapaneseSystem() ? japaneseId : englishId);
}

void InitTriple(platform::Dialog* page, const SliderTriple& triple, int32_t minimum, int32_t maximum, int32_t value,
                bool enabled) {
  page->TrackbarSetRangeMax(triple.trackbar, maximum);
  page->TrackbarSetRangeMin(triple.trackbar, minimum);
  // The range has to be set first: a Windows trackbar limits a position to its current range, so
  // one still at the default 0 to 100 would turn 300 into 100.
  page->TrackbarSetPos(triple.trackbar, value);
  page->UpDownSetRange32(triple.upDown, minimum, maximum);
  page->UpDownSetPos(triple.upDown, value);
  page->UpDownSetBuddy(triple.upDown, triple.edit);
  page->SetItemInt(triple.edit, value, true);
  for (int32_t id : {triple.trackbar, triple.edit, triple.upDown}) page->EnableItem(id, enabled);
}

void ShowTripleValue(platform::Dialog* page, const SliderTriple& triple, int32_t value) {
  page->TrackbarSetPos(triple.trackbar, value);
  page->SetItemInt(triple.edit, value, true);
}

void PaintTab(const platform::DrawItemRecord& item, const platform::SolidBrush& brush) {
  if (item.controlId != kIdTab) return;
  const std::string text = item.dialog->TabItemText(item.controlId, item.itemId).substr(0, 255);
  platform::DialogPainter& painter = *item.painter;
  const platform::PixelRect& r = item.itemRect;
  painter.FillRect(r, brush);
  painter.SetBkColor(platform::GetSysColor(platform::kColorBtnFace));
  const platform::TextExtent size = painter.GetTextExtent(text);
  // Middle of the tab less half the text: between 10 and 70, a label 20 wide starts at 10 + 30 -
  // 10 = 30.
  painter.TextOut(r.left + (r.right - r.left) / 2 - size.cx / 2, r.top + (r.bottom - r.top) / 2 - size.cy / 2, text);
}

platform::Dialog* AddPage(platform::Dialog* frame, int32_t index, const std::string& label, int32_t japaneseId,
                          int32_t englishId, platform::DialogProc procedure, bool shown) {
  frame->TabInsertItem(kIdTab, index, label);
  platform::Dialog* page =
      platform::CreateDialogParam(LanguageTemplate(japaneseId, englishId), frame, kIdTab, procedure, 0);
  // Without a page the tab inserted above remains, and the caller gets null.
  if (page) page->SetWindowPos(kPageX, kPageY, shown);
  return page;
}

}  // namespace dialogs
