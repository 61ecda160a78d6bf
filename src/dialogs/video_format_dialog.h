// The video format dialog: colour format, frame size (stored or custom),
// sub-sampling, wait time and clock. It works on the registry only: OK and
// Apply write the choices there, and on OK the camera reloads them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "dialogs/dialog_support.h"
#include "platform/dialog.h"
#include "settings/registry_layout.h"

class CZintor;

namespace dialogs {

class VideoFormatDialog : public SlotBound<VideoFormatDialog> {
 public:
  VideoFormatDialog(int32_t cameraIndex, bool canSetWidth, bool canSetHeight);
  intptr_t DoModal(platform::WindowHandle parent);
  // WM_INITDIALOG, WM_COMMAND, WM_DRAWITEM; 0 for the rest.
  intptr_t Handle(platform::Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam);

 private:
  void Init();
  void ReadRegistry();
  void FillLists();
  void ShowEntry(int32_t index);
  void Command(int32_t id, uint16_t code);
  // The controls into the object; false when a custom size finds the table full.
  bool Collect();
  void WriteRegistry();
  settings::SizeEntry EntryFromEdits(const settings::SizeEntry& base);
  void ReplaceSizeText(int32_t index);

  platform::Dialog* window_ = nullptr;
  const platform::SolidBrush brush_ = ButtonFaceBrush();
  std::array<settings::SizeEntry, settings::kMaxSizeEntries> sizes_{};
  int32_t sizeCount_ = 0;
  int32_t sizeIndex_ = 0;
  int32_t colorIndex_ = 2;
  int32_t subSample_ = 0;
  int32_t waitTime_ = 1;
  int32_t clockIndex_ = 2;
  const int32_t cameraIndex_;
  const bool canSetWidth_, canSetHeight_;
  std::array<std::string, 6> colorNames_;
};

// Zintor_SetCameraDlg.
int32_t SetCameraDlg(CZintor& camera, platform::WindowHandle parent);

}  // namespace dialogs
