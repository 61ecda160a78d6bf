/*
 * Runs the dialog for gains, exposure, mirroring and automatic iris, applying changes to the
 * camera while it is open. One table ties each slider group to its camera field and device setter.
 * A changed edit text leads to EditChanged, which updates the field, the trackbar and the device.
 * The state is read from the camera at entry and written back if the dialog is not confirmed. Init
 * installs a hook for automatic iris reports from the frame thread, and Withdraw removes it.
 */
#include "dialogs/analog_dialog.h"

#include <cstdio>
#include <span>

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "dialogs/control_ids.h"
#include "dialogs/dialog_entry.h"
#include "imaging/frame_pipeline.h"

namespace dialogs {

namespace {

// Selects both the range query and the device setter of a row. Only ColorGain rows use `reg`.
enum class Target { GlobalGain, ColorGain, Exposure };

struct AnalogRow {
  SliderTriple ids;
  Field field;
  Target target;
  uint16_t reg;  // sensor register of a colour gain
};

// The row order is also the index order of AnalogState::values and the order of device writes on
// restore and default.
constexpr AnalogRow kRows[] = {
    {{kGlobalGainTrackbar, kGlobalGainEdit, kGlobalGainUpDown}, Field::GlobalGain, Target::GlobalGain, 0},
    {{kGainG1Trackbar, kGainG1Edit, kGainG1UpDown}, Field::GainGreen1, Target::ColorGain, sensor::kRegGainGreen1},
    {{kGainRTrackbar, kGainREdit, kGainRUpDown}, Field::GainRed, Target::ColorGain, sensor::kRegGainRed},
    {{kGainBTrackbar, kGainBEdit, kGainBUpDown}, Field::GainBlue, Target::ColorGain, sensor::kRegGainBlue},
    {{kGainG2Trackbar, kGainG2Edit, kGainG2UpDown}, Field::GainGreen2, Target::ColorGain, sensor::kRegGainGreen2},
    {{kExposureTrackbar, kExposureEdit, kExposureUpDown}, Field::ExposureLines, Target::Exposure, 0},
};
constexpr std::span<const AnalogRow> kAnalogRows(kRows);

// Has to list the edit of each ColorGain row above, or that gain would not follow the global one.
constexpr int32_t kColorGainEdits[] = {kGainG1Edit, kGainREdit, kGainBEdit, kGainG2Edit};

// Automatic iris modes.
constexpr int32_t kIrisOff = 0, kIrisByExposure = 1, kIrisByGain = 2;

struct Range {
  int32_t minimum, maximum, fallback;
};

Range RowRange(const AnalogRow& row) {
  switch (row.target) {
    case Target::GlobalGain:
      return {CZintor7200KVNXRSdk::GetMinGlobalGain(), CZintor7200KVNXRSdk::GetMaxGlobalGain(),
              CZintor7200KVNXRSdk::GetDefaultGlobalGain()};
    // The getters deliver 8-bit values through pointers; the zeros keep the range defined if one
    // writes nothing.
    case Target::ColorGain: {
      uint8_t minimum = 0, maximum = 0, fallback = 0;
      CZintor7200KVNXRSdk::GetMinColorGain(row.reg, &minimum);
      CZintor7200KVNXRSdk::GetMaxColorGain(row.reg, &maximum);
      CZintor7200KVNXRSdk::GetDefaultColorGain(row.reg, &fallback);
      return {minimum, maximum, fallback};
    }
    // Exposure leaves the switch for the return below, which also gives the function a result on
    // every path.
    case Target::Exposure:
      break;
  }
  return {kMinExposureLines, CZintor7200KVNXRSdk::GetMaxExposureLines(),
          CZintor7200KVNXRSdk::GetDefaultExposureLines()};
}

// Reaches the device only; callers pair it with Set to keep the camera field in step.
void WriteDevice(CZintor& camera, const AnalogRow& row, int32_t value) {
  CZintor7200KVNXRSdk& device = Device(camera);
  switch (row.target) {
    case Target::GlobalGain: device.SetGlobalGain(value); break;
    case Target::ColorGain: device.SetColorGain(row.reg, value); break;
    case Target::Exposure: device.SetExposureLines(value); break;
  }
}

// What the entry reads from the camera and puts back when the dialog is not confirmed.
struct AnalogState {
  int32_t values[std::size(kRows)];
  int32_t mirrorV, mirrorH, autoIris, bayerMode;
};

// Refreshes the camera fields from the device first and takes the snapshot from them afterwards,
// so the page and the saved state start from the same values. Iris and Bayer mode are not read
// from the device here; their fields are taken as they stand.
AnalogState ReadCameraState(CZintor& camera) {
  CZintor7200KVNXRSdk& device = Device(camera);
  Set(camera, Field::GlobalGain, device.GetGlobalGain());
  for (const AnalogRow& row : kRows) {
    if (row.target != Target::ColorGain) continue;
    uint8_t gain = 0;
    device.GetColorGain(row.reg, &gain);
    Set(camera, row.field, gain);
  }
  uint16_t lines = 0;
  device.GetExposureLines(&lines);
  Set(camera, Field::ExposureLines, lines);
  Set(camera, Field::MirrorV, device.ReadMirrorV());
  Set(camera, Field::MirrorH, device.ReadMirrorH());

  AnalogState saved{};
  for (size_t i = 0; i < std::size(kRows); ++i) saved.values[i] = Get(camera, kRows[i].field);
  saved.mirrorV = Get(camera, Field::MirrorV);
  saved.mirrorH = Get(camera, Field::MirrorH);
  saved.autoIris = Get(camera, Field::AutoIris);
  saved.bayerMode = Get(camera, Field::BayerMode);
  return saved;
}

// The fields are set after the device writes, so the saved values stand last whatever the setters
// do to them.
void RestoreCameraState(CZintor& camera, const AnalogState& saved) {
  for (size_t i = 0; i < std::size(kRows); ++i) WriteDevice(camera, kRows[i], saved.values[i]);
  Device(camera).SetMirrorV(saved.mirrorV);
  Device(camera).SetMirrorH(saved.mirrorH);
  for (size_t i = 0; i < std::size(kRows); ++i) Set(camera, kRows[i].field, saved.values[i]);
  Set(camera, Field::MirrorV, saved.mirrorV);
  Set(camera, Field::MirrorH, saved.mirrorH);
  Set(camera, Field::AutoIris, saved.autoIris);
  Set(camera, Field::BayerMode, saved.bayerMode);
}

}  // namespace

void AnalogPage::Init() {
  for (const AnalogRow& row : kRows) {
    const Range range = RowRange(row);
    InitTriple(window_, row.ids, range.minimum, range.maximum, Get(camera_, row.field), true);
  }
  window_->CheckButton(kMirrorVCheck, Get(camera_, Field::MirrorV));
  window_->CheckButton(kMirrorHCheck, Get(camera_, Field::MirrorH));
  // One mode value drives two boxes, so at most one starts checked; kIrisOff leaves both clear.
  const int32_t iris = Get(camera_, Field::AutoIris);
  window_->CheckButton(kIrisExposureCheck, iris == kIrisByExposure);
  window_->CheckButton(kIrisGainCheck, iris == kIrisByGain);
  ShowExposureTime();
}

void AnalogPage::ShowExposureTime() {
  // Exposure in clocks is lines times line length plus a fixed offset. With 100 lines of 2000
  // clocks, offset 1000 and a period of 0.00001 ms, 201000 clocks show as "=2.01ms". The cast
  // comes first so the product is formed in double and cannot overflow an integer.
  const double clocks = static_cast<double>(Get(camera_, Field::ExposureLines)) * timing_.lineLength +
                        static_cast<double>(timing_.lineOffset);
  char text[64];
  std::snprintf(text, sizeof text, "=%.2fms", clocks * timing_.clockPeriodMs);
  window_->SetItemText(kExposureTimeLabel, text);
}

void AnalogPage::Command(int32_t id, uint16_t code) {
  if (code == platform::kEnChange) return EditChanged(id);
  if (code != platform::kBnClicked) return;
  const int32_t checked = window_->IsButtonChecked(id) ? 1 : 0;
  switch (id) {
    case kMirrorVCheck:
      camera_.SetMirrorV(checked);
      break;
    case kMirrorHCheck:
      camera_.SetMirrorH(checked);
      break;
    case kIrisGainCheck:
      // The two iris boxes form a three-way choice: checking one clears the other, and unchecking
      // it gives kIrisOff, so the boxes agree with the one mode passed on.
      if (checked) window_->CheckButton(kIrisExposureCheck, 0);
      camera_.SetAutoIris(checked ? kIrisByGain : kIrisOff);
      break;
    case kIrisExposureCheck:
      if (checked) window_->CheckButton(kIrisGainCheck, 0);
      camera_.SetAutoIris(checked ? kIrisByExposure : kIrisOff);
      break;
  }
}

// Serves typed text and text set by the program alike, which the iris hook relies on. Ids outside
// the table are ignored.
void AnalogPage::EditChanged(int32_t id) {
  const AnalogRow* row = FindByEdit(kAnalogRows, id);
  if (row == nullptr) return;
  const int32_t value = window_->ItemInt(id, nullptr, true);
  Set(camera_, row->field, value);
  window_->TrackbarSetPos(row->ids.trackbar, value);
  WriteDevice(camera_, *row, value);
  // A global gain of 20 puts 20 into the four colour edits. Their own changes arrive here as
  // ColorGain rows, which set no further edits, so the chain ends after one level.
  if (row->target == Target::GlobalGain) {
    // The colour gains follow the global gain, each through its own edit.
    for (int32_t edit : kColorGainEdits) window_->SetItemInt(edit, value, true);
  } else if (row->target == Target::Exposure) {
    ShowExposureTime();
  }
}

void AnalogPage::TrackbarMoved(int32_t id) { OnTrackbarMoved(window_, kAnalogRows, id); }

// Updates the camera fields only; the device gets its values in EditChanged.
void AnalogPage::ReadEdits() {
  for (const AnalogRow& row : kRows) Set(camera_, row.field, window_->ItemInt(row.ids.edit, nullptr, true));
}

// Covers the slider rows only; the mirror and iris settings stay as they are. Fields and device
// are set for all rows before the controls are refreshed from the fields.
void AnalogPage::Default() {
  for (const AnalogRow& row : kRows) {
    const int32_t value = RowRange(row).fallback;
    Set(camera_, row.field, value);
    WriteDevice(camera_, row, value);
  }
  for (const AnalogRow& row : kRows) ShowTripleValue(window_, row.ids, Get(camera_, row.field));
}

// The timing is read once at construction, and the page computes its milliseconds from that
// reading.
AnalogFrame::AnalogFrame(CZintor& camera) : camera_(camera), page_(camera, ReadExposureTiming(camera)) {}

intptr_t AnalogFrame::DoModal(platform::WindowHandle parent) {
  return platform::DialogBoxParam(LanguageTemplate(kAnalogFrameJa, kAnalogFrameEn), parent, &Procedure, 0);
}

void AnalogFrame::Init() {
  platform::Dialog* page = AddPage(window_, 0, "Analog Gain", kAnalogPageJa, kAnalogPageEn, &AnalogPage::Procedure,
                                   true);
  // Without a page nothing could show the iris values, so no hook is installed.
  if (page == nullptr) return;
  // The automatic iris reports from the frame thread; the page takes the
  // value on its own thread as if it had been typed.
  Pipeline(camera_).SetAnalogDialogHook([page](int32_t control, int32_t value) {
    if (control != kGlobalGainEdit && control != kExposureEdit) return;
    // The frame thread may call this while the dialog is closing, so the bare `page` pointer is
    // used only through WithLiveDialog.
    platform::WithLiveDialog(page, [&](platform::Dialog& dialog) { dialog.SetItemInt(control, value, true); });
  });
}

void AnalogFrame::ShowTab(int32_t index) {
  // The frame has a single tab, and its window is null if the page was not created.
  if (index == 0 && page_.Window()) page_.Window()->ShowWindow(true);
}

void AnalogFrame::Announce() { SetAnalogDialog(camera_, this); }

// Has to run before the frame is destroyed, since the hook holds the page pointer and the camera
// holds this frame. The hook goes first, to stop new iris reports.
void AnalogFrame::Withdraw() {
  Pipeline(camera_).SetAnalogDialogHook({});
  SetAnalogDialog(camera_, nullptr);
}

int32_t SetAnalogDlg(CZintor& camera, platform::WindowHandle parent) {
  // The read function must run before the page's Init, which fills its controls from the camera
  // fields.
  return RunLiveDialog<AnalogFrame>(camera, parent, ReadCameraState, RestoreCameraState);
}

}  // namespace dialogs
