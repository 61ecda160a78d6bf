// The analog dialog: gains, exposure, mirrors and automatic iris, live on
// the sensor, put back unless confirmed.
#include <chrono>
#include <thread>

#include "device/zintor_7200kvnxr_sdk.h"
#include "dialog_fixture.h"
#include "dialogs/camera_fields.h"
#include "dialogs/control_ids.h"
#include "imaging/frame_pipeline.h"
#include "protocol/sensor_registers.h"

namespace {

using namespace dialogs;
using AnalogDialog = DialogFixture;

constexpr uint16_t kColorRegisters[] = {sensor::kRegGainGreen1, sensor::kRegGainRed, sensor::kRegGainBlue,
                                        sensor::kRegGainGreen2};
constexpr int32_t kColorEdits[] = {kGainG1Edit, kGainREdit, kGainBEdit, kGainG2Edit};

// Compares the low seven bits alone, so whatever else the register holds does not matter. Their
// maximum, 127, is also where the up-down test expects the gain to stop.
int32_t GainRegister(uint16_t reg) { return simcam::Simulator::Instance().Camera(0).SensorRegister(reg) & 0x7F; }

TEST_F(AnalogDialog, TypingTheGlobalGainSetsEveryColourGain) {
  const int32_t h = Open();
  // The script has to exist before Zintor_SetAnalogDlg is called, since its callback receives the
  // dialog that call opens. The call returns after the dialog has been closed, so a script also
  // has to see to the closing, here with OK.
  DialogScript script([](ZintorHostDialog* frame) {
    ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
    ASSERT_TRUE(ZintorHost_DialogSetText(page, kGlobalGainEdit, "100"));
    for (int32_t edit : kColorEdits) EXPECT_EQ(EditValue(page, edit), 100) << edit;
    EXPECT_EQ(State(page, kGlobalGainTrackbar).position, 100);
    EXPECT_EQ(State(page, kGainRTrackbar).position, 100);
    ZintorHost_DialogClick(frame, kIdOk);
  });
  EXPECT_EQ(Zintor_SetAnalogDlg(h, nullptr), 1);
  EXPECT_EQ(script.opened, (std::vector<int32_t>{kAnalogFrameEn}));
  CZintor& camera = Camera(h);
  EXPECT_EQ(Get(camera, Field::GlobalGain), 100);
  EXPECT_EQ(Get(camera, Field::GainRed), 100);
  EXPECT_EQ(Get(camera, Field::GainGreen2), 100);
  // The fields above show what the camera object remembers, the registers what reached the sensor.
  // Both have to follow the one typed value.
  EXPECT_EQ(GainRegister(sensor::kRegGlobalGain), 100);
  for (uint16_t reg : kColorRegisters) EXPECT_EQ(GainRegister(reg), 100) << reg;
}

TEST_F(AnalogDialog, ExposureTimeLabelUsesTheLineTiming) {
  const int32_t h = Open();
  // A window 3746 wide at full resolution gives 4000 clocks per line.
  ASSERT_EQ(Zintor_SetCaptureWindowEx(h, 3856, 0, 3746, 2764, 0, 2764), 1);
  ASSERT_EQ(Zintor_SetExposureTime(h, 2600), 1);
  ASSERT_EQ(Zintor_SetHalfClock(h, 0), 1);  // 24 MHz
  std::string label;
  DialogScript script([&](ZintorHostDialog* frame) {
    ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
    // Copied while the dialog is open, as the control can no longer be asked once the call has
    // returned.
    label = Text(page, kExposureTimeLabel);
    ZintorHost_DialogSetText(page, kExposureEdit, "1200");
    // 1200 lines x 4000 clocks = 4800000 clocks, which take 200 ms at 24 MHz.
    EXPECT_EQ(Text(page, kExposureTimeLabel), "=200.00ms");
    EXPECT_EQ(Get(Camera(h), Field::ExposureLines), 1200);
    // Escape cancels: the 1200 lines were already live in the camera, and the check after the call
    // expects 2600 again.
    ZintorHost_DialogPressKey(frame, ZINTOR_HOST_KEY_ESCAPE);
  });
  Zintor_SetAnalogDlg(h, nullptr);
  // 2600 lines x 4000 clocks / 24 MHz = 433.33 ms.
  EXPECT_EQ(label, "=433.33ms");
  EXPECT_EQ(Get(Camera(h), Field::ExposureLines), 2600);
}

TEST_F(AnalogDialog, DefaultSetsGainsAndExposureButKeepsMirrorsAndIris) {
  const int32_t h = Open();
  Zintor_SetMirrorH(h, 1);
  Zintor_SetAutoIris(h, 2);
  Zintor_SetGlobalGain(h, 20);
  DialogScript script([](ZintorHostDialog* frame) {
    ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
    // One mirror is switched inside the dialog, the other and the iris mode before it opened.
    // Default must spare both kinds of change.
    ZintorHost_DialogClick(page, kMirrorVCheck);
    ASSERT_TRUE(ZintorHost_DialogClick(frame, kIdDefault));
    EXPECT_EQ(EditValue(page, kGlobalGainEdit), 64);
    EXPECT_EQ(EditValue(page, kGainBEdit), 64);
    EXPECT_EQ(EditValue(page, kExposureEdit), 2600);
    EXPECT_EQ(State(page, kExposureTrackbar).position, 2600);
    EXPECT_EQ(State(page, kMirrorVCheck).checked, 1);
    EXPECT_EQ(State(page, kMirrorHCheck).checked, 1);
    // Iris mode 2 is shown by the gain box, mode 1 by the exposure box.
    EXPECT_EQ(State(page, kIrisGainCheck).checked, 1);
    ZintorHost_DialogClick(frame, kIdOk);
  });
  Zintor_SetAnalogDlg(h, nullptr);
  CZintor& camera = Camera(h);
  EXPECT_EQ(Get(camera, Field::GlobalGain), 64);
  EXPECT_EQ(Get(camera, Field::ExposureLines), 2600);
  EXPECT_EQ(Get(camera, Field::MirrorV), 1);
  EXPECT_EQ(Get(camera, Field::MirrorH), 1);
  EXPECT_EQ(Get(camera, Field::AutoIris), 2);
  EXPECT_EQ(GainRegister(sensor::kRegGainBlue), 64);
}

TEST_F(AnalogDialog, IrisBoxesExcludeEachOther) {
  const int32_t h = Open();
  Zintor_SetAutoIris(h, 1);
  // Collects the mode after each click. Starting from 1, ticking the gain box clears the exposure
  // box and gives 2, clicking it again leaves neither ticked and gives 0, and the exposure box
  // brings back 1.
  std::vector<int32_t> modes;
  DialogScript script([&](ZintorHostDialog* frame) {
    ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
    EXPECT_EQ(State(page, kIrisExposureCheck).checked, 1);
    ZintorHost_DialogClick(page, kIrisGainCheck);
    EXPECT_EQ(State(page, kIrisExposureCheck).checked, 0);
    modes.push_back(Zintor_GetAutoIris(h, nullptr));
    ZintorHost_DialogClick(page, kIrisGainCheck);
    modes.push_back(Zintor_GetAutoIris(h, nullptr));
    ZintorHost_DialogClick(page, kIrisExposureCheck);
    modes.push_back(Zintor_GetAutoIris(h, nullptr));
    ZintorHost_DialogClick(frame, kIdOk);
  });
  Zintor_SetAnalogDlg(h, nullptr);
  EXPECT_EQ(modes, (std::vector<int32_t>{2, 0, 1}));
}

TEST_F(AnalogDialog, CancelPutsBackTheSensorAsItWasOpened) {
  const int32_t h = Open();
  Zintor_SetGlobalGain(h, 30);
  Zintor_SetColorGainRed(h, 30);
  // The whole register is kept, so the comparison after closing covers its other bits along with
  // the mirror.
  const int32_t mirrorAtOpen = Sim(0).SensorRegister(sensor::kRegReadMode);
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and without a common one the braced list could not be looped over.
  for (auto close : {+[](ZintorHostDialog* f) { ZintorHost_DialogClick(f, kIdCancel); },
                     +[](ZintorHostDialog* f) { ZintorHost_DialogCloseBox(f); },
                     +[](ZintorHostDialog* f) { ZintorHost_DialogPressKey(f, ZINTOR_HOST_KEY_ESCAPE); }}) {
    DialogScript script([&](ZintorHostDialog* frame) {
      ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
      ZintorHost_DialogClick(page, kMirrorHCheck);
      // Moving the global gain also overwrites the colour gains, so cancelling has to restore red
      // as well as the global value.
      ZintorHost_DialogMoveTrackbar(page, kGlobalGainTrackbar, 90);
      EXPECT_NE(Sim(0).SensorRegister(sensor::kRegReadMode), mirrorAtOpen);
      EXPECT_EQ(GainRegister(sensor::kRegGainRed), 90);
      close(frame);
    });
    // The result is 1 after a cancel just as after OK, so it does not tell the caller whether the
    // settings were kept. The next round starts from what this one restored.
    EXPECT_EQ(Zintor_SetAnalogDlg(h, nullptr), 1);
    EXPECT_EQ(Sim(0).SensorRegister(sensor::kRegReadMode), mirrorAtOpen);
    EXPECT_EQ(Get(Camera(h), Field::MirrorH), 0);
    EXPECT_EQ(GainRegister(sensor::kRegGlobalGain), 30);
    EXPECT_EQ(GainRegister(sensor::kRegGainRed), 30);
    EXPECT_EQ(Get(Camera(h), Field::GainRed), 30);
  }
}

TEST_F(AnalogDialog, UpDownArrowsStepTheValueWithinItsRange) {
  const int32_t h = Open();
  Zintor_SetGlobalGain(h, 126);
  DialogScript script([](ZintorHostDialog* frame) {
    ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
    // 126 + 5 would be 131, so the step stops at 127.
    ZintorHost_DialogStepUpDown(page, kGlobalGainUpDown, 5);
    EXPECT_EQ(EditValue(page, kGlobalGainEdit), 127);
    EXPECT_FALSE(ZintorHost_DialogSetText(page, kGlobalGainEdit, "-5")) << "digits only";
    // Return confirms like OK. The blue gain checked below has therefore kept the 127 it took over
    // from the global gain.
    ZintorHost_DialogPressKey(frame, ZINTOR_HOST_KEY_RETURN);
  });
  Zintor_SetAnalogDlg(h, nullptr);
  EXPECT_EQ(Get(Camera(h), Field::GainBlue), 127);
}

// The automatic iris reports from the frame thread while the dialog is open.
TEST_F(AnalogDialog, IrisUpdatesFromAnotherThreadReachTheOpenDialog) {
  const int32_t h = Open();
  FramePipeline& pipeline = Pipeline(Camera(h));
  // Declared outside the script because the callback returns while the thread is still running. It
  // is joined after the dialog has closed.
  std::thread frameThread;
  int32_t shown = -1;
  DialogScript script([&](ZintorHostDialog* frame) {
    // The frame pointer is captured by value, since the callback's parameter is gone once it
    // returns. The references point to variables of the test body, which outlive the thread.
    frameThread = std::thread([&, frame] {
      pipeline.NotifyAnalogDialog(kGlobalGainEdit, 77);  // waits until the dialog handled it
      // No sleep is needed before this read: the report has been handled by now, and the second
      // green gain has followed the global one.
      shown = EditValue(ZintorHost_DialogPage(frame, 0), kGainG2Edit);
      ZintorHost_DialogClick(frame, kIdOk);
    });
  });
  EXPECT_EQ(Zintor_SetAnalogDlg(h, nullptr), 1);
  // Joining first makes the thread's write to shown visible here without a lock.
  frameThread.join();
  EXPECT_EQ(shown, 77);
  EXPECT_EQ(GainRegister(sensor::kRegGainGreen2), 77);
  pipeline.NotifyAnalogDialog(kGlobalGainEdit, 5);  // closed: the hook is gone
  EXPECT_EQ(Get(Camera(h), Field::GlobalGain), 77);
}

// A frame thread that keeps reporting never holds up the dialog's closing.
TEST_F(AnalogDialog, ClosingWhileTheFrameThreadReportsDoesNotHang) {
  const int32_t h = Open();
  FramePipeline& pipeline = Pipeline(Camera(h));
  // Both are atomic because the reporting thread, the closing thread and the test body share them.
  std::atomic<bool> stop{false};
  std::atomic<int> reports{0};
  std::thread frameThread([&] {
    while (!stop) {
      // The value runs from 1000 to 1049, so successive reports carry different exposures.
      pipeline.NotifyAnalogDialog(kExposureEdit, 1000 + reports % 50);
      ++reports;
    }
  });
  // Even rounds cancel and odd rounds confirm, so both ways of closing meet incoming reports. The
  // reporting thread also keeps running between two rounds, when no dialog is open.
  for (int round = 0; round < 10; ++round) {
    std::thread closer;
    DialogScript script([&](ZintorHostDialog* frame) {
      closer = std::thread([&, frame, round] {
        // Close while reports are coming in, after the dialog has taken a few.
        const int wanted = reports + 3;
        // Gives up after 2000 waits of 1 ms, so the dialog is still closed if the reports stall.
        for (int spin = 0; spin < 2000 && reports < wanted; ++spin)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ZintorHost_DialogClick(frame, round % 2 ? kIdOk : kIdCancel);
      });
    });
    EXPECT_EQ(Zintor_SetAnalogDlg(h, nullptr), 1);
    // Must come before the end of the round, because destroying a std::thread that has not been
    // joined terminates the program.
    closer.join();
  }
  // The loop above ends on this flag alone, so it has to be set before the join.
  stop = true;
  frameThread.join();
  EXPECT_GT(reports.load(), 0);
}

}  // namespace
