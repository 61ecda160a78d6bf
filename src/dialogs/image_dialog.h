// The image dialog: the page "Image Filter" and, for monochrome output, the
// page "Gray Filter". The pages change the image settings the frame
// pipeline reads, so each change shows at once; the entry restores them when
// the dialog is not confirmed.
#pragma once

#include <cstdint>
#include <span>

#include "dialogs/dialog_frame.h"

class CZintor;

namespace dialogs {

// Which controls the colour mode allows.
struct ImageEnables {
  bool color;     // Hue, Saturation, the white-balance gains and buttons, Bayer mode
  bool grayPage;  // the gray filter page is there
};
ImageEnables EnablesForColorMode(int32_t colorMode);

struct FilterRow;

// A page of slider triples over image settings.
class FilterPage : public DialogPage {
 public:
  // OK: the edits into the settings.
  virtual void ReadEdits();
  // Trackbars and edits from the settings.
  virtual void Refresh();

 protected:
  FilterPage(CZintor& camera, std::span<const FilterRow> rows, bool colorEnabled)
      : camera_(camera), rows_(rows), colorEnabled_(colorEnabled) {}
  // The triples, the Bayer mode buttons and "All frames" unchecked; then the page's own.
  void Init() final;
  virtual void InitControls() = 0;
  // Edit changes and the Bayer mode buttons; the page's other buttons go to Clicked.
  void Command(int32_t id, uint16_t code) final;
  virtual void Clicked(int32_t id) = 0;
  void TrackbarMoved(int32_t id) override;
  void EditChanged(int32_t id);

  CZintor& camera_;
  const std::span<const FilterRow> rows_;
  // Controls for colour output only are enabled.
  const bool colorEnabled_;
};

class ImagePage : public FilterPage, public SlotBound<ImagePage> {
 public:
  ImagePage(CZintor& camera, const ImageEnables& enables);
  void ReadEdits() override;
  void Refresh() override;

 private:
  void InitControls() override;
  void Clicked(int32_t id) override;
};

class GrayPage : public FilterPage, public SlotBound<GrayPage> {
 public:
  explicit GrayPage(CZintor& camera);

 private:
  void InitControls() override;
  void Clicked(int32_t id) override;
};

class ImageFrame : public TabFrame, public SlotBound<ImageFrame> {
 public:
  explicit ImageFrame(CZintor& camera);
  intptr_t DoModal(platform::WindowHandle parent);
  // The camera points at the open dialog; withdrawn, it hears nothing more.
  void Announce();
  void Withdraw();
  // Every trackbar and edit of both pages from the settings.
  void Refresh();

 private:
  void Init() override;
  void Ok() override;
  void Default() override;
  void ShowTab(int32_t index) override;

  CZintor& camera_;
  const ImageEnables enables_;
  ImagePage imagePage_;
  GrayPage grayPage_;
};

// Zintor_SetImageDlg.
int32_t SetImageDlg(CZintor& camera, platform::WindowHandle parent);

}  // namespace dialogs
