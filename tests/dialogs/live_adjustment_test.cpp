// Dialogs open over a running preview: the frame thread's automatic iris
// and white balance reach the open dialog, and closing it while frames flow
// never hangs either side.
#include <atomic>
#include <chrono>
#include <thread>

#include "camera/acquisition_fixture.h"
#include "dialog_fixture.h"
#include "dialogs/camera_fields.h"
#include "dialogs/control_ids.h"
#include "platform/tick.h"
#include "protocol/sensor_registers.h"
#include "simcam/scene.h"

namespace {

using namespace dialogs;
using Clock = std::chrono::steady_clock;

constexpr int32_t kStartGain = 64;
constexpr int32_t kStartExposure = 500;
constexpr uint16_t kDarkLight = 200;  // of 4095: every iris region reads dark

class LiveAdjustment : public DialogEnvironment<AcquisitionFixture> {
 protected:
  void SetUp() override {
    DialogEnvironment<AcquisitionFixture>::SetUp();
    target_ = platform::CreateMessageWindow();
  }
  void TearDown() override {
    for (int32_t h : handles_) Zintor_StopPreview(h);
    platform::DestroyPlatformWindow(target_);
    DialogEnvironment<AcquisitionFixture>::TearDown();
  }

  // Preview of a dark scene at 320 x 240 in colour mode `bits`, up to its first frame.
  int32_t StartPreview(int32_t bits) {
    Sim(0).SetScene(std::make_shared<simcam::FunctionScene>(
        [](int32_t, int32_t, simcam::FilterColour) { return kDarkLight; }));
    const int32_t h = OpenWith(320, 240, bits);
    EXPECT_TRUE(Zintor_CallBackPreview(h, target_, nullptr, 0, 0) == 1 && WaitForFrameCode(target_, 0));
    return h;
  }

  // The next `count` frame notifications, each within the bound.
  bool Frames(int count) {
    for (int i = 0; i < count; ++i)
      if (!WaitForFrameCode(target_, 0)) return false;
    return true;
  }

  // Polls `done` every millisecond up to the frame bound.
  template <typename Done>
  static bool Eventually(Done done) {
    for (const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameWaitMs); Clock::now() < deadline;
         platform::SleepMs(1))
      if (done()) return true;
    return false;
  }

  platform::WindowHandle target_ = nullptr;
};

// One way of the iris: its mode, the analog page's edit and box for it, the
// value it starts from, the setting it moves and the sensor register it writes.
struct IrisCase {
  int32_t mode, edit, box, start;
  int32_t (*set)(int32_t, int32_t);
  Field field;
  uint16_t reg;
  uint16_t regMask;
};

class LiveIris : public LiveAdjustment, public ::testing::WithParamInterface<IrisCase> {};

// The dark scene makes the iris raise the value every frame; the open edit
// follows, and once the iris is switched off from the dialog the edit, the
// setting and the sensor agree.
TEST_P(LiveIris, MovesTheOpenAnalogDialogAndTheCamera) {
  const IrisCase c = GetParam();
  const int32_t h = StartPreview(8);
  ASSERT_EQ(c.set(h, c.start), 1);
  ASSERT_EQ(Zintor_SetAutoIris(h, c.mode), 1);
  bool followed = false;
  int32_t shown = -1;
  std::thread user;
  DialogScript script([&](ZintorHostDialog* frame) {
    user = std::thread([&, frame] {
      ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
      followed = Eventually([&] { return EditValue(page, c.edit) != c.start; });
      ZintorHost_DialogClick(page, c.box);  // off: the value stays where the iris left it
      Frames(2);
      shown = EditValue(page, c.edit);
      ZintorHost_DialogClick(frame, kIdOk);
    });
  });
  ASSERT_EQ(Zintor_SetAnalogDlg(h, nullptr), 1);
  user.join();
  EXPECT_TRUE(followed) << "the iris never reached edit " << c.edit;
  EXPECT_EQ(Zintor_GetAutoIris(h, nullptr), 0);
  EXPECT_GT(shown, c.start);
  EXPECT_EQ(Get(Camera(h), c.field), shown);
  EXPECT_EQ(Sim(0).SensorRegister(c.reg) & c.regMask, shown);
  EXPECT_TRUE(Frames(1)) << "preview runs on after the dialog";
}

INSTANTIATE_TEST_SUITE_P(
    ByGainAndByExposure, LiveIris,
    ::testing::Values(IrisCase{2, kGlobalGainEdit, kIrisGainCheck, kStartGain, &Zintor_SetGlobalGain,
                               Field::GainGreen2, sensor::kRegGainGreen2, 0x7F},
                      IrisCase{1, kExposureEdit, kIrisExposureCheck, kStartExposure, &Zintor_SetExposureTime,
                               Field::ExposureLines, sensor::kRegExposureLines, 0xFFFF}));

// Rounds of opening and closing, each closing while the iris reports.
TEST_F(LiveAdjustment, AnalogDialogClosesWhileTheIrisReports) {
  const int32_t h = StartPreview(8);
  ASSERT_EQ(Zintor_SetAutoIris(h, 2), 1);
  for (int round = 0; round < 12; ++round) {
    std::thread closer;
    DialogScript script([&](ZintorHostDialog* frame) {
      closer = std::thread([&, frame, round] {
        Frames(round % 3);
        ZintorHost_DialogClick(frame, round % 2 ? kIdOk : kIdCancel);
      });
    });
    ASSERT_EQ(Zintor_SetAnalogDlg(h, nullptr), 1) << round;
    closer.join();
    ASSERT_TRUE(Frames(1)) << "frames flow after round " << round;
  }
  EXPECT_EQ(Camera(h).runMode.load(), kRunPreview);
}

// "Once" measures the next frame and switches itself off; the gains shown follow.
TEST_F(LiveAdjustment, OnceWhiteBalanceRefreshesTheOpenImageDialog) {
  const int32_t h = StartPreview(32);
  CZintor& camera = Camera(h);
  std::thread user;
  bool disarmed = false;
  int32_t shownRed = -1, shownBlue = -1;
  DialogScript script([&](ZintorHostDialog* frame) {
    user = std::thread([&, frame] {
      ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
      ZintorHost_DialogSetText(page, kRedGainEdit, "7");
      ZintorHost_DialogSetText(page, kBlueGainEdit, "9");
      ZintorHost_DialogClick(page, kOnceButton);
      disarmed = Eventually([&] { return Get(camera, Field::BayerGainAuto) == 0; });
      Frames(1);
      shownRed = EditValue(page, kRedGainEdit);
      shownBlue = EditValue(page, kBlueGainEdit);
      ZintorHost_DialogClick(frame, kIdOk);
    });
  });
  ASSERT_EQ(Zintor_SetImageDlg(h, nullptr), 1);
  user.join();
  EXPECT_TRUE(disarmed) << "Once switches itself off after a frame";
  EXPECT_NE(shownRed, 7) << "measured gains replace the typed ones";
  EXPECT_NE(shownBlue, 9);
  EXPECT_EQ(shownRed, Get(camera, Field::BayerGainRed));
  EXPECT_EQ(shownBlue, Get(camera, Field::BayerGainBlue));
  EXPECT_EQ(Get(camera, Field::BayerGainOnce), 0);
}

// On the gray page of a monochrome preview, "Once" measures the gray gains of the next frame.
TEST_F(LiveAdjustment, OnceGrayGainsRefreshTheOpenGrayPage) {
  const int32_t h = StartPreview(8);
  CZintor& camera = Camera(h);
  Set(camera, Field::GrayMode, 1);
  std::thread user;
  bool measured = false;
  int32_t shown = -1;
  DialogScript script([&](ZintorHostDialog* frame) {
    user = std::thread([&, frame] {
      ZintorHost_DialogSelect(frame, kIdTab, 1);
      ZintorHostDialog* gray = ZintorHost_DialogPage(frame, 1);
      ZintorHost_DialogSetText(gray, kGrayGainREdit, "7");
      ZintorHost_DialogClick(gray, kOnceButton);
      measured = Eventually([&] { return Get(camera, Field::GrayGainAuto) == 0; });
      Frames(1);
      shown = EditValue(gray, kGrayGainREdit);
      ZintorHost_DialogClick(frame, kIdOk);
    });
  });
  ASSERT_EQ(Zintor_SetImageDlg(h, nullptr), 1);
  user.join();
  EXPECT_TRUE(measured) << "Once counts itself down after a frame";
  EXPECT_NE(shown, 7);
  EXPECT_EQ(shown, Get(camera, Field::GrayGainR));
}

}  // namespace
