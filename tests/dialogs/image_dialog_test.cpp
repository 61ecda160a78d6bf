// The image dialog: image filter and gray filter pages over the settings the
// frame pipeline reads.
#include <thread>

#include "dialog_fixture.h"
#include "dialogs/camera_fields.h"
#include "dialogs/control_ids.h"
#include "imaging/frame_pipeline.h"

namespace {

using namespace dialogs;
using ImageDialog = DialogFixture;

constexpr int32_t kBrightnessTrackbar = 2001, kBrightnessEdit = 2002;
constexpr int32_t kContrastTrackbar = 2011;
constexpr int32_t kHueEdit = 2022, kSaturationTrackbar = 2031, kGammaTrackbar = 2081;
constexpr int32_t kGrayGainGreen1Edit = 2104, kGrayOffsetBlueTrackbar = 2121;

TEST_F(ImageDialog, TypedValueCountsOnOk) {
  // Setting the edit text moves the trackbar at once, before anything is confirmed. Return then
  // closes the frame as OK would, and -42 stays in the camera.
  const int32_t h = Open();
  Zintor_SetColorMode(h, 24);
  DialogScript script([](ZintorHostDialog* frame) {
    ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
    ASSERT_TRUE(ZintorHost_DialogSetText(page, kBrightnessEdit, "-42"));
    EXPECT_EQ(State(page, kBrightnessTrackbar).position, -42);
    ZintorHost_DialogPressKey(frame, ZINTOR_HOST_KEY_RETURN);
  });
  EXPECT_EQ(Zintor_SetImageDlg(h, nullptr), 1);
  // The callback reports the frame alone; its pages are reached through ZintorHost_DialogPage.
  EXPECT_EQ(script.opened, (std::vector<int32_t>{kImageFrameEn}));
  EXPECT_EQ(Get(Camera(h), Field::Brightness), -42);
}

TEST_F(ImageDialog, SlidersChangeTheSettingsAtOnceAndEscapePutsAllBack) {
  const int32_t h = Open();
  Zintor_SetColorMode(h, 24);
  CZintor& camera = Camera(h);
  // These starting values differ from what the script sets later, so a control that failed to
  // restore its setting shows up in the comparison.
  Set(camera, Field::Brightness, 5);
  Set(camera, Field::BayerMode, 1);
  Set(camera, Field::Gamma, 120);
  // The order of the fields must match `after` below, since the two vectors are compared element
  // by element. The automatic white balance flags are included because the script arms them
  // through the Once button.
  const std::vector<int32_t> before = {Get(camera, Field::Brightness), Get(camera, Field::Contrast),     Get(camera, Field::Saturation),    Get(camera, Field::Gamma),
                                       Get(camera, Field::BayerGainBlue), Get(camera, Field::BayerMode), Get(camera, Field::BayerGainAuto),
                                       Get(camera, Field::BayerGainOnce)};
  DialogScript script([&](ZintorHostDialog* frame) {
    ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
    // Moving a trackbar writes the setting and the matching edit while the dialog is still open.
    // Escape therefore has to write the old values back; merely dropping the controls' contents
    // would leave -100 in the camera.
    ZintorHost_DialogMoveTrackbar(page, kBrightnessTrackbar, -100);
    EXPECT_EQ(Get(camera, Field::Brightness), -100);
    EXPECT_EQ(EditValue(page, kBrightnessEdit), -100);
    ZintorHost_DialogMoveTrackbar(page, kContrastTrackbar, 50);
    ZintorHost_DialogMoveTrackbar(page, kSaturationTrackbar, -255);
    ZintorHost_DialogMoveTrackbar(page, kGammaTrackbar, 999);  // kept within 0..200
    ZintorHost_DialogMoveTrackbar(page, kBlueGainTrackbar, 300);
    // The mode is the offset from the first radio button, so kBayerMode0 + 2 gives BayerMode 2.
    ZintorHost_DialogClick(page, kBayerMode0 + 2);
    ZintorHost_DialogClick(page, kOnceButton);
    EXPECT_EQ(Get(camera, Field::Gamma), 200);
    EXPECT_EQ(Get(camera, Field::BayerMode), 2);
    EXPECT_EQ(Get(camera, Field::BayerGainOnce), 1);
    ZintorHost_DialogPressKey(frame, ZINTOR_HOST_KEY_ESCAPE);
  });
  EXPECT_EQ(Zintor_SetImageDlg(h, nullptr), 1);
  const std::vector<int32_t> after = {Get(camera, Field::Brightness), Get(camera, Field::Contrast),     Get(camera, Field::Saturation),    Get(camera, Field::Gamma),
                                      Get(camera, Field::BayerGainBlue), Get(camera, Field::BayerMode), Get(camera, Field::BayerGainAuto),
                                      Get(camera, Field::BayerGainOnce)};
  EXPECT_EQ(after, before);
}

// One colour mode with the number of tabs the frame should have and whether the colour controls
// accept input.
struct EnableCase {
  int32_t bits;
  size_t tabs;
  bool colorControls;
};

TEST_F(ImageDialog, ColourModeDecidesTabsAndEnabledControls) {
  const int32_t h = Open();
  // The 8 and 16 bit modes bring the second tab and disable the colour controls; 24 and 64 bits do
  // the reverse.
  for (const EnableCase& c : {EnableCase{8, 2, false}, EnableCase{16, 2, false}, EnableCase{24, 1, true},
                              EnableCase{64, 1, true}}) {
    SCOPED_TRACE(c.bits);
    Zintor_SetColorMode(h, c.bits);
    DialogScript script([&](ZintorHostDialog* frame) {
      EXPECT_EQ(static_cast<size_t>(State(frame, kIdTab).itemCount), c.tabs);
      EXPECT_EQ(Text(frame, kIdTab, 0), "Image Filter");
      if (c.tabs == 2) {
        EXPECT_EQ(Text(frame, kIdTab, 1), "Gray Filter");
      }
      ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
      // Id 0 addresses the page itself. Its position of 30, 25 is the same pixel offset the
      // on-screen tests add when they aim a click at a page control.
      EXPECT_EQ(State(page, 0).x, 30);
      EXPECT_EQ(State(page, 0).y, 25);
      for (int32_t id : {kHueEdit, kSaturationTrackbar, kRedGainEdit, kBlueGainTrackbar, kOnceButton,
                         kAllFramesCheck, kBayerMode0, kBayerMode0 + 3})
        EXPECT_EQ(State(page, id).enabled, c.colorControls) << id;
      // Brightness and gamma stay usable in every mode tried here, unlike the colour controls
      // above.
      EXPECT_EQ(State(page, kBrightnessEdit).enabled, 1);
      EXPECT_EQ(State(page, kGammaTrackbar).enabled, 1);
      // A click on a disabled control is refused with 0. With colour on, the click is taken, and
      // the Cancel that follows closes the dialog.
      EXPECT_EQ(ZintorHost_DialogClick(page, kOnceButton), c.colorControls ? 1 : 0);
      ZintorHost_DialogClick(frame, kIdCancel);
    });
    Zintor_SetImageDlg(h, nullptr);
  }
}

TEST_F(ImageDialog, OnceArmsWhiteBalanceAndTheFrameThreadRefreshesTheGains) {
  const int32_t h = Open();
  Zintor_SetColorMode(h, 32);
  CZintor& camera = Camera(h);
  // Declared outside the callback because the thread outlives it: the callback has to return while
  // the thread goes on working with the open dialog. It is joined once the entry has returned.
  std::thread frameThread;
  DialogScript script([&](ZintorHostDialog* frame) {
    ZintorHostDialog* page = ZintorHost_DialogPage(frame, 0);
    ZintorHost_DialogClick(page, kAllFramesCheck);
    EXPECT_EQ(Get(camera, Field::BayerGainAuto), 1);
    ZintorHost_DialogClick(page, kOnceButton);
    // Once clears the box for all frames, yet the automatic flag stays set along with the two Once
    // flags. The sum is 3 when each of them is 1.
    EXPECT_EQ(State(page, kAllFramesCheck).checked, 0);
    EXPECT_EQ(Get(camera, Field::BayerGainAuto) + Get(camera, Field::BayerGainOnce) + Get(camera, Field::BayerGainOnceArmed), 3);
    // `frame` and `page` are captured by value, as the callback's own variables may be gone before
    // the thread reads them.
    frameThread = std::thread([&, frame, page] {
      // What automatic white balance does after measuring a frame.
      Set(camera, Field::BayerGainRed, 180);
      // The edit is read right after this call, so the refresh has to be complete when
      // NotifyImageDialog returns, although it comes from another thread.
      Pipeline(camera).NotifyImageDialog();
      EXPECT_EQ(EditValue(page, kRedGainEdit), 180);
      ZintorHost_DialogClick(frame, kIdOk);
    });
  });
  Zintor_SetImageDlg(h, nullptr);
  frameThread.join();
  // OK must keep the measured 180 and not write back an older gain.
  EXPECT_EQ(Get(camera, Field::BayerGainRed), 180);
}

TEST_F(ImageDialog, GrayPageModesAutoGainAndDefault) {
  const int32_t h = Open();
  Zintor_SetColorMode(h, 16);
  CZintor& camera = Camera(h);
  Set(camera, Field::GrayMode, 1);
  Set(camera, Field::GrayGainAuto, 0);
  std::vector<int32_t> autoSeen;
  DialogScript script([&](ZintorHostDialog* frame) {
    // Page 1 exists only in the modes with a gray tab, hence the 16 bit mode above. It starts
    // hidden, and selecting its tab swaps the visibility of the two pages.
    ZintorHostDialog* gray = ZintorHost_DialogPage(frame, 1);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(ZintorHost_DialogTemplate(gray), kGrayPageEn);
    EXPECT_EQ(State(gray, 0).visible, 0);
    EXPECT_EQ(ZintorHost_DialogClick(gray, kAllFramesCheck), 0) << "a hidden page takes no clicks";
    ASSERT_TRUE(ZintorHost_DialogSelect(frame, kIdTab, 1));
    EXPECT_EQ(State(gray, 0).visible, 1);
    EXPECT_EQ(State(ZintorHost_DialogPage(frame, 0), 0).visible, 0);
    EXPECT_EQ(State(gray, kGrayModeBayer + 1).checked, 1);
    ZintorHost_DialogClick(gray, kAllFramesCheck);
    // The field is more than a switch: -1 stands for all frames, 0 for off, and Once sets 1, a
    // count that runs out after a frame.
    autoSeen.push_back(Get(camera, Field::GrayGainAuto));
    ZintorHost_DialogClick(gray, kAllFramesCheck);
    autoSeen.push_back(Get(camera, Field::GrayGainAuto));
    ZintorHost_DialogClick(gray, kOnceButton);
    autoSeen.push_back(Get(camera, Field::GrayGainAuto));
    // The three-way choice is exclusive: picking the button at offset 2 clears the one at offset 1
    // and makes GrayMode 2.
    ZintorHost_DialogClick(gray, kGrayModeBayer + 2);
    EXPECT_EQ(State(gray, kGrayModeBayer + 1).checked, 0);
    ZintorHost_DialogSetText(gray, kGrayGainGreen1Edit, "300");
    ZintorHost_DialogMoveTrackbar(gray, kGrayOffsetBlueTrackbar, 400);
    EXPECT_EQ(Get(camera, Field::GrayGainG1), 300);
    EXPECT_EQ(Get(camera, Field::GrayOffsetB), 400);
    // Default acts at once on the open page: the gain goes from 300 to 128 and the blue offset
    // from 400 to 0. OK then keeps these values, as the checks after the dialog show.
    ZintorHost_DialogClick(frame, kIdDefault);
    EXPECT_EQ(EditValue(gray, kGrayGainGreen1Edit), 128);
    ZintorHost_DialogClick(frame, kIdOk);
  });
  Zintor_SetImageDlg(h, nullptr);
  EXPECT_EQ(autoSeen, (std::vector<int32_t>{-1, 0, 1}));
  EXPECT_EQ(Get(camera, Field::GrayGainG1), 128);
  EXPECT_EQ(Get(camera, Field::GrayGainB), 128);
  EXPECT_EQ(Get(camera, Field::GrayOffsetB), 0);
  EXPECT_EQ(Get(camera, Field::GrayMode), 2) << "Default leaves the filter mode";
  EXPECT_EQ(Get(camera, Field::GrayGainAuto), 1) << "and the automatic flags";
  EXPECT_EQ(Get(camera, Field::Gamma), 100);
  EXPECT_EQ(Get(camera, Field::BayerMode), 3);
}

TEST_F(ImageDialog, TabLabelIsPaintedCentredOnTheButtonFace) {
  const int32_t h = Open();
  Zintor_SetColorMode(h, 8);
  DialogScript script([](ZintorHostDialog* frame) {
    for (int32_t index : {0, 1}) {
      ZintorHostTabPaint paint{};
      ASSERT_TRUE(ZintorHost_DialogPaintTab(frame, kIdTab, index, &paint));
      // Fill and text background have to be equal, or the label would stand in a box of another
      // colour.
      EXPECT_EQ(paint.fillColor, 0xF0F0F0u);
      EXPECT_EQ(paint.textBackground, 0xF0F0F0u);
      EXPECT_EQ(paint.text, Text(frame, kIdTab, index));
      // Each half is rounded down on its own. With left 10, right 90 and a text width of 31 this
      // gives 10 + 40 - 15 = 35, while halving the difference in one step would give 34.
      EXPECT_EQ(paint.textX, paint.left + (paint.right - paint.left) / 2 - paint.textWidth / 2);
      EXPECT_EQ(paint.textY, paint.top + (paint.bottom - paint.top) / 2 - paint.textHeight / 2);
      EXPECT_GT(paint.textX, paint.left);
    }
    ZintorHost_DialogClick(frame, kIdCancel);
  });
  Zintor_SetImageDlg(h, nullptr);
}

TEST_F(ImageDialog, WithoutDisplayOrScriptTheDialogCannotOpenAndNothingChanges) {
  const int32_t h = Open();
  Set(Camera(h), Field::Brightness, 17);
  // With no script set and the display headless, nothing can show the dialog. The entries still
  // return 1 and record no error, so 1 is no proof that a dialog appeared; a refused call returns
  // 0 with an error code.
  EXPECT_EQ(Zintor_SetImageDlg(h, nullptr), 1);
  EXPECT_EQ(Zintor_SetAnalogDlg(h, nullptr), 1);
  EXPECT_EQ(Zintor_SetCameraDlg(h, nullptr), 1);
  EXPECT_EQ(Get(Camera(h), Field::Brightness), 17);
  EXPECT_TRUE(Errors(h).empty());
}

}  // namespace
