// The analog dialog: a frame with the one page "Analog Gain" on which the
// user sets the sensor gains, exposure, mirrors and automatic iris. Every
// change goes to the camera at once; the entry puts it back on Cancel.
#pragma once

#include <cstdint>

#include "dialogs/camera_fields.h"
#include "dialogs/dialog_frame.h"

class CZintor;

namespace dialogs {

class AnalogPage : public DialogPage, public SlotBound<AnalogPage> {
 public:
  AnalogPage(CZintor& camera, const ExposureTiming& timing) : camera_(camera), timing_(timing) {}

  // OK: the six edits into the settings.
  void ReadEdits();
  void Default();

 private:
  void Init() override;
  void Command(int32_t id, uint16_t code) override;
  void TrackbarMoved(int32_t id) override;
  void EditChanged(int32_t id);
  void ShowExposureTime();

  CZintor& camera_;
  const ExposureTiming timing_;
};

class AnalogFrame : public TabFrame, public SlotBound<AnalogFrame> {
 public:
  explicit AnalogFrame(CZintor& camera);
  intptr_t DoModal(platform::WindowHandle parent);
  // The camera points at the open dialog; withdrawn, it hears nothing more.
  void Announce();
  void Withdraw();

 private:
  void Init() override;
  void Ok() override { page_.ReadEdits(); }
  void Default() override { page_.Default(); }
  void ShowTab(int32_t index) override;

  CZintor& camera_;
  AnalogPage page_;
};

// Zintor_SetAnalogDlg.
int32_t SetAnalogDlg(CZintor& camera, platform::WindowHandle parent);

}  // namespace dialogs
