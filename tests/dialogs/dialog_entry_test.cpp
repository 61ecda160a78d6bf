// What the three dialogs share: no device, language, one of a kind.
#include <thread>

#include "dialog_fixture.h"
#include "dialogs/camera_fields.h"
#include "dialogs/control_ids.h"

namespace {

using namespace dialogs;
using DialogEntry = DialogFixture;

using Entry = int32_t (*)(int32_t, ZintorWindow);
// Image, analog and camera dialogs share one signature, so a test can loop over this table and
// hold each of them to the same rule.
constexpr Entry kEntries[] = {&Zintor_SetAnalogDlg, &Zintor_SetImageDlg, &Zintor_SetCameraDlg};

// The variable is set after the base SetUp but before the test body calls Zintor_Initialize, which
// is when the missing section has to take effect.
class NoDevice : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    setenv("ZINTOR_SHARED_SECTION", std::string(400, 'n').c_str(), 1);  // no such section: no device object
  }
};

TEST_F(NoDevice, EveryDialogReturnsZeroWithCodeOneAndShowsNothing) {
  const int32_t h = Zintor_Initialize(window_);
  handles_.push_back(h);
  // Reading the errors here discards whatever the failed initialization reported. The loop below
  // expects exactly one code per entry, so a leftover would break its first comparison.
  Errors(h);
  // No dialog should open. If one does, this script cancels it, so the test fails on `opened`
  // instead of waiting in a modal dialog.
  DialogScript script([](ZintorHostDialog* dialog) { ZintorHost_DialogClick(dialog, kIdCancel); });
  for (Entry entry : kEntries) {
    EXPECT_EQ(entry(h, nullptr), 0);
    EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_NOT_READY});
  }
  EXPECT_TRUE(script.opened.empty());
}

struct LanguageCase {
  const char* variable;
  const char* value;
  // The ids stand in the order the script meets them: image frame with its two pages, analog frame
  // with its page, then the video format dialog.
  std::vector<int32_t> templates;  // frame, first page, second page
};

TEST_F(DialogEntry, LocaleChoosesTheTemplateSet) {
  const int32_t h = Open();
  // At 8 bits the image dialog has its gray page as well, which the third expected id relies on.
  Zintor_SetColorMode(h, 8);
  // "ja" without a region must still choose Japanese, while "jam_JM" must not, so comparing just
  // the first two letters would fail the last case.
  const std::vector<LanguageCase> cases = {
      {"LC_ALL", "ja_JP.UTF-8", {kImageFrameJa, kImagePageJa, kGrayPageJa, kAnalogFrameJa, kAnalogPageJa, kVideoFormatJa}},
      {"LANG", "ja", {kImageFrameJa, kImagePageJa, kGrayPageJa, kAnalogFrameJa, kAnalogPageJa, kVideoFormatJa}},
      {"LC_ALL", "en_US.UTF-8", {kImageFrameEn, kImagePageEn, kGrayPageEn, kAnalogFrameEn, kAnalogPageEn, kVideoFormatEn}},
      {"LANG", "jam_JM", {kImageFrameEn, kImagePageEn, kGrayPageEn, kAnalogFrameEn, kAnalogPageEn, kVideoFormatEn}},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    // LC_ALL takes precedence over LANG, and the fixture sets it to "C". Without this the LANG
    // cases would be decided by that value.
    unsetenv("LC_ALL");
    setenv(c.variable, c.value, 1);
    std::vector<int32_t> seen;
    std::string caption, cancel, tab;
    DialogScript script([&](ZintorHostDialog* dialog) {
      seen.push_back(ZintorHost_DialogTemplate(dialog));
      // The loop ends at the first index without a page. The ids add up to 3 for the image dialog,
      // 2 for the analog one and 1 for the camera one.
      for (int32_t i = 0; ZintorHostDialog* page = ZintorHost_DialogPage(dialog, i); ++i)
        seen.push_back(ZintorHost_DialogTemplate(page));
      // The script runs once per dialog and overwrites these texts, so the checks below see those
      // of the camera dialog, opened last.
      caption = Text(dialog, 0);
      cancel = Text(dialog, kIdCancel);
      tab = Text(dialog, kIdTab, 0);
      ZintorHost_DialogClick(dialog, kIdCancel);
    });
    Zintor_SetImageDlg(h, nullptr);
    Zintor_SetAnalogDlg(h, nullptr);
    Zintor_SetCameraDlg(h, nullptr);
    EXPECT_EQ(seen, c.templates);
    const bool japanese = c.templates[0] == kImageFrameJa;
    EXPECT_EQ(caption, japanese ? "プロパティ" : "Property");
    EXPECT_EQ(cancel, japanese ? "キャンセル" : "Cancel");
    EXPECT_EQ(tab, japanese ? "ストリーム形式" : "Stream Format");
    // Line by line the cases use different variables, and the reset at the top of the loop covers
    // LC_ALL alone, so LANG has to be removed here.
    unsetenv(c.variable);
  }
}

TEST_F(DialogEntry, JapaneseListTexts) {
  const int32_t h = Open();
  setenv("LC_ALL", "ja_JP", 1);
  DialogScript script([](ZintorHostDialog* dialog) {
    EXPECT_EQ(Text(dialog, kColorList, 1), "白黒 12bit ※");
    EXPECT_EQ(Text(dialog, kClockList, 2), "高速(48MHz)");
    EXPECT_EQ(Text(dialog, kSizeList, 1), "カスタム");
    ZintorHost_DialogClick(dialog, kIdCancel);
  });
  Zintor_SetCameraDlg(h, nullptr);
}

TEST_F(DialogEntry, CameraPointsAtTheOpenDialogOnlyWhileItIsOpen) {
  const int32_t h = Open();
  CZintor& camera = Camera(h);
  std::vector<bool> open;
  DialogScript script([&](ZintorHostDialog* dialog) {
    open.push_back(ImageDialogOf(camera) != nullptr);
    open.push_back(AnalogDialogOf(camera) != nullptr);
    ZintorHost_DialogClick(dialog, kIdOk);
  });
  Zintor_SetImageDlg(h, nullptr);
  Zintor_SetAnalogDlg(h, nullptr);
  // The image dialog contributes {true, false} and the analog dialog {false, true}: each sets its
  // own pointer and leaves the other null.
  EXPECT_EQ(open, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(ImageDialogOf(camera), nullptr);
  EXPECT_EQ(AnalogDialogOf(camera), nullptr);
}

// One open dialog of a kind per process: a second one, from another thread
// on another camera, is refused and leaves the first one working.
TEST_F(DialogEntry, SecondDialogOfAKindIsRefusedWithCodeOne) {
  const int32_t first = Open();
  const int32_t second = Open();
  for (Entry entry : kEntries) {
    int32_t refused = -1;
    std::vector<int32_t> secondErrors;
    std::string stillThere;
    DialogScript script([&](ZintorHostDialog* dialog) {
      // Joining inside the callback keeps the first dialog open during the whole second call. The
      // refused entry must therefore return without waiting for the first dialog to close.
      std::thread other([&] {
        refused = entry(second, nullptr);
        secondErrors = Errors(second);
      });
      other.join();
      stillThere = Text(dialog, kIdCancel);
      ZintorHost_DialogClick(dialog, kIdCancel);
    });
    // Cancel still gives 1: the result tells that the call was accepted, not that the user
    // confirmed.
    EXPECT_EQ(entry(first, nullptr), 1);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(secondErrors, std::vector<int32_t>{ZINTOR_ERR_NOT_READY});
    EXPECT_EQ(stillThere, "Cancel");
    EXPECT_EQ(script.opened.size(), 1u);
  }
  // Closed: the next one opens again.
  DialogScript script([](ZintorHostDialog* dialog) { ZintorHost_DialogClick(dialog, kIdCancel); });
  EXPECT_EQ(Zintor_SetAnalogDlg(second, nullptr), 1);
  EXPECT_EQ(script.opened.size(), 1u);
}

}  // namespace
