// What the property dialogs share: the language choice, the one-per-process
// object pointers, slider triples and tab painting.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dialog.h"
#include "platform/dialog_paint.h"

namespace dialogs {

// The Japanese set is used on a Japanese system, the English one elsewhere.
bool JapaneseSystem();
const platform::DialogTemplate* LanguageTemplate(int32_t japaneseId, int32_t englishId);

// The process-wide pointer through which a dialog procedure finds its
// object. One object of a class can hold it at a time: a second one, made
// while the first dialog is open, is refused instead of taking it over.
template <typename T>
class ObjectSlot {
 public:
  bool Claim(T* object) {
    T* expected = nullptr;
    return current_.compare_exchange_strong(expected, object);
  }
  void Release(T* object) {
    T* expected = object;
    current_.compare_exchange_strong(expected, nullptr);
  }
  T* Get() const { return current_.load(); }

 private:
  std::atomic<T*> current_{nullptr};
};

// Binds a dialog object to its class's process-wide pointer: the
// constructor claims it, the destructor lets it go, and the class's dialog
// procedure hands every message to the object holding it.
template <typename T>
class SlotBound {
 public:
  static intptr_t Procedure(platform::Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
    SlotBound* bound = slot_.Get();
    return bound ? static_cast<T*>(bound)->Handle(dialog, message, wParam, lParam) : 0;
  }
  // False when another object of the class held the pointer already.
  bool Claimed() const { return claimed_; }

 protected:
  // The slot holds the base: a cast to T while T is still being built or
  // already torn down would name an object that does not exist yet.
  SlotBound() : claimed_(slot_.Claim(this)) {}
  ~SlotBound() { slot_.Release(this); }
  SlotBound(const SlotBound&) = delete;
  SlotBound& operator=(const SlotBound&) = delete;

 private:
  inline static ObjectSlot<SlotBound> slot_;
  const bool claimed_;
};

// A trackbar, the edit that shows its value and the up-down whose buddy the edit is.
struct SliderTriple {
  int32_t trackbar;
  int32_t edit;
  int32_t upDown;
};

void InitTriple(platform::Dialog* page, const SliderTriple& triple, int32_t minimum, int32_t maximum, int32_t value,
                bool enabled);
// Moves the trackbar and writes the edit (which then reports its change).
void ShowTripleValue(platform::Dialog* page, const SliderTriple& triple, int32_t value);

// The triple of that trackbar or edit, or null.
template <typename Row>
const Row* FindByTrackbar(std::span<const Row> rows, int32_t id) {
  for (const Row& row : rows)
    if (row.ids.trackbar == id) return &row;
  return nullptr;
}
template <typename Row>
const Row* FindByEdit(std::span<const Row> rows, int32_t id) {
  for (const Row& row : rows)
    if (row.ids.edit == id) return &row;
  return nullptr;
}

// WM_HSCROLL of a page: the trackbar's position goes into its edit.
template <typename Row>
void OnTrackbarMoved(platform::Dialog* page, std::span<const Row> rows, int64_t trackbarId) {
  if (const Row* row = FindByTrackbar(rows, static_cast<int32_t>(trackbarId)))
    page->SetItemInt(row->ids.edit, page->TrackbarGetPos(row->ids.trackbar), true);
}

// The tab's label centred in its rectangle on the button face.
void PaintTab(const platform::DrawItemRecord& item, const platform::SolidBrush& brush);

// Brush of the tab painting, made with the frame object and gone with it.
inline platform::SolidBrush ButtonFaceBrush() {
  return platform::CreateSolidBrush(platform::GetSysColor(platform::kColorBtnFace));
}

// Inserts the tab `index` and places `page` in it at (30, 25).
platform::Dialog* AddPage(platform::Dialog* frame, int32_t index, const std::string& label, int32_t japaneseId,
                          int32_t englishId, platform::DialogProc procedure, bool shown);

}  // namespace dialogs
