/*
 * Runs the image dialog from two constant tables. A row ties one slider triple to a camera field
 * with its range and default, so the page code loops over rows instead of naming controls. An edit
 * change goes straight into the camera field and then moves the trackbar, while Refresh goes the
 * other way, from fields to controls. The frame owns both pages and skips a page that has no
 * window. While the dialog is open, a hook on the frame pipeline calls Refresh, and SetImageDlg
 * hands over the functions that save and restore the settings.
 */
#include "dialogs/image_dialog.h"

#include <array>
#include <span>

#include "camera/zintor.h"
#include "dialogs/camera_fields.h"
#include "dialogs/control_ids.h"
#include "dialogs/dialog_entry.h"
#include "imaging/frame_pipeline.h"

namespace dialogs {

// One slider bound to one setting. The ids stand in the order trackbar, edit, up-down, which the
// rows with named constants show.
struct FilterRow {
  SliderTriple ids;
  Field field;
  int32_t minimum, maximum;
  int32_t fallback;  // the Default button's value
  bool colorOnly;    // disabled for monochrome output
};

namespace {

// The three Bayer gains and Gamma fall back to 100 and the other rows to 0. Hue, Saturation and
// the Bayer gains are marked as colour rows, so FilterPage::Init disables them for monochrome
// output.
constexpr FilterRow kImageRowTable[] = {
    {{2001, 2002, 2004}, Field::Brightness, -255, 255, 0, false},
    {{2011, 2012, 2014}, Field::Contrast, -127, 127, 0, false},
    {{2021, 2022, 2024}, Field::Hue, -360, 360, 0, true},
    {{2031, 2032, 2034}, Field::Saturation, -255, 255, 0, true},
    {{2041, 2042, 2044}, Field::Sharpness, 0, 30, 0, false},
    {{kRedGainTrackbar, kRedGainEdit, kRedGainUpDown}, Field::BayerGainRed, 0, 400, 100, true},
    {{kGreenGainTrackbar, kGreenGainEdit, kGreenGainUpDown}, Field::BayerGainGreen, 0, 400, 100, true},
    {{kBlueGainTrackbar, kBlueGainEdit, kBlueGainUpDown}, Field::BayerGainBlue, 0, 400, 100, true},
    {{2081, 2082, 2084}, Field::Gamma, 0, 200, 100, false},
};
constexpr std::span<const FilterRow> kImageRows(kImageRowTable);

constexpr int32_t kGrayGainFallback = 128;
constexpr int32_t kGrayOffsetFallback = 0;
constexpr FilterRow kGrayRowTable[] = {
    {{kGrayGainRTrackbar, kGrayGainREdit, kGrayGainRUpDown}, Field::GrayGainR, 0, 400, kGrayGainFallback, false},
    {{2103, 2104, 2105}, Field::GrayGainG1, 0, 400, kGrayGainFallback, false},
    {{2106, 2107, 2108}, Field::GrayGainG2, 0, 400, kGrayGainFallback, false},
    {{2109, 2110, 2111}, Field::GrayGainB, 0, 400, kGrayGainFallback, false},
    {{2112, 2113, 2114}, Field::GrayOffsetR, 0, 400, kGrayOffsetFallback, false},
    {{2115, 2116, 2117}, Field::GrayOffsetG1, 0, 400, kGrayOffsetFallback, false},
    {{2118, 2119, 2120}, Field::GrayOffsetG2, 0, 400, kGrayOffsetFallback, false},
    {{2121, 2122, 2123}, Field::GrayOffsetB, 0, 400, kGrayOffsetFallback, false},
};
constexpr std::span<const FilterRow> kGrayRows(kGrayRowTable);

constexpr int32_t kDefaultBayerMode = 3;
constexpr int32_t kBayerModes = 4;
constexpr int32_t kGrayModes = 3;
// grayGainAuto: once, every frame.
constexpr int32_t kGrayAutoOnce = 1, kGrayAutoEveryFrame = -1;

// Writes the camera fields and leaves the controls alone, so the caller has to refresh the page
// afterwards.
void DefaultRows(CZintor& camera, std::span<const FilterRow> rows) {
  for (const FilterRow& row : rows) Set(camera, row.field, row.fallback);
}

// Sets or clears every button of the group, so a mode outside 0 to 3 leaves none checked.
void CheckBayerMode(platform::Dialog* page, int32_t mode) {
  for (int32_t m = 0; m < kBayerModes; ++m) page->CheckButton(kBayerMode0 + m, m == mode);
}

// The ids of a group must be consecutive: with a count of 4, first + 3 still belongs and first + 4
// does not.
bool IsInGroup(int32_t id, int32_t first, int32_t count) { return id >= first && id < first + count; }

using ImageSettings = std::array<int32_t, kImageFieldCount>;

// Treats the Field values from 0 to kImageFieldCount - 1 as the image settings, so i is both the
// array slot and the field. A field numbered outside that range is neither saved nor restored.
ImageSettings SaveImageSettings(const CZintor& camera) {
  ImageSettings saved{};
  for (int32_t i = 0; i < kImageFieldCount; ++i) saved[i] = Get(camera, static_cast<Field>(i));
  return saved;
}

// Writes back every saved field, changed or not, in ascending order. The slots must mean the same
// fields as in SaveImageSettings.
void RestoreImageSettings(CZintor& camera, const ImageSettings& saved) {
  for (int32_t i = 0; i < kImageFieldCount; ++i) Set(camera, static_cast<Field>(i), saved[i]);
}

}  // namespace

// Modes 0 and 1 are monochrome and any other value counts as colour. The two flags are opposites:
// mode 2 enables the colour controls and has no gray page.
ImageEnables EnablesForColorMode(int32_t colorMode) {
  const bool monochrome = colorMode == 0 || colorMode == 1;
  return ImageEnables{!monochrome, monochrome};
}

// ---- Pages of triples

void FilterPage::ReadEdits() {
  // The last argument asks for a signed number, which rows such as Brightness, -255 to 255, need.
  for (const FilterRow& row : rows_) Set(camera_, row.field, window_->ItemInt(row.ids.edit, nullptr, true));
}

void FilterPage::Refresh() {
  for (const FilterRow& row : rows_) ShowTripleValue(window_, row.ids, Get(camera_, row.field));
}

void FilterPage::Init() {
  for (const FilterRow& row : rows_)
    InitTriple(window_, row.ids, row.minimum, row.maximum, Get(camera_, row.field), colorEnabled_ || !row.colorOnly);
  // This runs for both pages, as does the Bayer branch in Command, so the derived pages handle
  // just their own buttons.
  CheckBayerMode(window_, Get(camera_, Field::BayerMode));
  window_->CheckButton(kAllFramesCheck, 0);
  // Comes last, so what a page sets here stands over the common state above.
  InitControls();
}

void FilterPage::Command(int32_t id, uint16_t code) {
  if (code == platform::kEnChange) {
    EditChanged(id);
  } else if (code == platform::kBnClicked) {
    if (IsInGroup(id, kBayerMode0, kBayerModes))
      Set(camera_, Field::BayerMode, id - kBayerMode0);
    else
      Clicked(id);
  }
}

void FilterPage::TrackbarMoved(int32_t id) { OnTrackbarMoved(window_, rows_, id); }

// Ids that are not an edit of this page's rows are ignored. The trackbar is moved directly and the
// edit is not written again, so the text being typed stays as it is.
void FilterPage::EditChanged(int32_t id) {
  const FilterRow* row = FindByEdit(rows_, id);
  if (row == nullptr) return;
  const int32_t value = window_->ItemInt(id, nullptr, true);
  Set(camera_, row->field, value);
  window_->TrackbarSetPos(row->ids.trackbar, value);
}

// ---- Image filter page

ImagePage::ImagePage(CZintor& camera, const ImageEnables& enables)
    : FilterPage(camera, kImageRows, enables.color) {}

void ImagePage::InitControls() {
  for (int32_t id : {kOnceButton, kAllFramesCheck}) window_->EnableItem(id, colorEnabled_);
  for (int32_t m = 0; m < kBayerModes; ++m) window_->EnableItem(kBayerMode0 + m, colorEnabled_);
}

// The two ways of automatic gain exclude each other. "All frames" makes the automatic flag follow
// the check box and drops a waiting single run; the once button sets all three fields and clears
// the check box.
void ImagePage::Clicked(int32_t id) {
  if (id == kAllFramesCheck) {
    Set(camera_, Field::BayerGainAuto, window_->IsButtonChecked(id) ? 1 : 0);
    Set(camera_, Field::BayerGainOnce, 0);
    Set(camera_, Field::BayerGainOnceArmed, 0);
  } else if (id == kOnceButton) {
    Set(camera_, Field::BayerGainAuto, 1);
    Set(camera_, Field::BayerGainOnce, 1);
    Set(camera_, Field::BayerGainOnceArmed, 1);
    window_->CheckButton(kAllFramesCheck, 0);
  }
}

// Takes the first checked Bayer button. With none checked the field keeps its value.
void ImagePage::ReadEdits() {
  FilterPage::ReadEdits();
  for (int32_t m = 0; m < kBayerModes; ++m) {
    if (window_->IsButtonChecked(kBayerMode0 + m)) {
      Set(camera_, Field::BayerMode, m);
      break;
    }
  }
}

void ImagePage::Refresh() {
  FilterPage::Refresh();
  CheckBayerMode(window_, Get(camera_, Field::BayerMode));
}

// ---- Gray filter page

GrayPage::GrayPage(CZintor& camera) : FilterPage(camera, kGrayRows, true) {}

void GrayPage::InitControls() {
  const int32_t grayMode = Get(camera_, Field::GrayMode);
  for (int32_t m = 0; m < kGrayModes; ++m) window_->CheckButton(kGrayModeBayer + m, m == grayMode);
}

// "All frames" toggles on the field and not on the button: 0 becomes -1, and any other value, a
// single run (1) included, becomes 0.
void GrayPage::Clicked(int32_t id) {
  if (IsInGroup(id, kGrayModeBayer, kGrayModes)) {
    Set(camera_, Field::GrayMode, id - kGrayModeBayer);
  } else if (id == kAllFramesCheck) {
    Set(camera_, Field::GrayGainAuto, Get(camera_, Field::GrayGainAuto) == 0 ? kGrayAutoEveryFrame : 0);
  } else if (id == kOnceButton) {
    Set(camera_, Field::GrayGainAuto, kGrayAutoOnce);
  }
}

// ---- Frame

ImageFrame::ImageFrame(CZintor& camera)
    : camera_(camera),
      enables_(EnablesForColorMode(Get(camera, Field::ColorMode))),
      imagePage_(camera, enables_),
      grayPage_(camera) {}

intptr_t ImageFrame::DoModal(platform::WindowHandle parent) {
  return platform::DialogBoxParam(LanguageTemplate(kImageFrameJa, kImageFrameEn), parent, &Procedure, 0);
}

void ImageFrame::Init() {
  // The indices 0 and 1 given here are the ones ShowTab compares with.
  AddPage(window_, 0, "Image Filter", kImagePageJa, kImagePageEn, &ImagePage::Procedure, true);
  // For colour output the gray page gets no window, which is why the other methods test Window()
  // before they use a page.
  if (enables_.grayPage) AddPage(window_, 1, "Gray Filter", kGrayPageJa, kGrayPageEn, &GrayPage::Procedure, false);
  // Automatic white balance and gray gains report from the frame thread.
  platform::Dialog* window = window_;
  // The hook keeps this frame's address, so it must not outlast the frame; Withdraw replaces it
  // with an empty one.
  Pipeline(camera_).SetImageDialogHook([this, window] {
    platform::WithLiveDialog(window, [this](platform::Dialog&) { Refresh(); });
  });
}

void ImageFrame::Refresh() {
  if (imagePage_.Window()) imagePage_.Refresh();
  if (grayPage_.Window()) grayPage_.Refresh();
}

void ImageFrame::Ok() {
  if (imagePage_.Window()) imagePage_.ReadEdits();
  if (grayPage_.Window()) grayPage_.ReadEdits();
}

// Resets the fields of the rows and the Bayer mode. The automatic gain fields and the gray mode
// are in no row and keep their values, and without a gray page so do the gray fields.
void ImageFrame::Default() {
  DefaultRows(camera_, kImageRows);
  Set(camera_, Field::BayerMode, kDefaultBayerMode);
  if (imagePage_.Window()) imagePage_.Refresh();
  if (!grayPage_.Window()) return;
  DefaultRows(camera_, kGrayRows);
  grayPage_.Refresh();
}

void ImageFrame::ShowTab(int32_t index) {
  if (imagePage_.Window()) imagePage_.Window()->ShowWindow(index == 0);
  if (grayPage_.Window()) grayPage_.Window()->ShowWindow(index == 1);
}

void ImageFrame::Announce() { SetImageDialog(camera_, this); }

void ImageFrame::Withdraw() {
  Pipeline(camera_).SetImageDialogHook({});
  SetImageDialog(camera_, nullptr);
}

int32_t SetImageDlg(CZintor& camera, platform::WindowHandle parent) {
  return RunLiveDialog<ImageFrame>(camera, parent, SaveImageSettings, RestoreImageSettings);
}

}  // namespace dialogs
