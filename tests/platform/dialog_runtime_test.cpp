// The dialog runtime: control state, what the user's operations notify, the
// modal loop and calls from other threads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_front_end.h"
#include "platform/dialog_language.h"

namespace {

using namespace platform;

// The order matters: the Static between buttons 21 and 22 splits the radio buttons into two
// groups. Edit 10 takes digits only, while edit 11 takes free text and serves as the buddy of
// up-down 13.
constexpr ControlTemplate kControls[] = {
    {10, ControlKind::Edit, "", kStyleNumber, 0, 0, 40, 12},
    {11, ControlKind::Edit, "", 0, 0, 20, 40, 12},
    {12, ControlKind::Trackbar, "", 0, 0, 40, 90, 10},
    {13, ControlKind::UpDown, "", 0, 50, 0, 10, 12},
    {20, ControlKind::RadioButton, "a", kStyleAuto, 0, 60, 10, 10},
    {21, ControlKind::RadioButton, "b", kStyleAuto, 20, 60, 10, 10},
    {kStaticId, ControlKind::Static, "-", 0, 0, 70, 10, 8},
    {22, ControlKind::RadioButton, "c", kStyleAuto, 40, 60, 10, 10},
    {30, ControlKind::ComboBox, "", 0, 0, 80, 80, 100},
    {kIdOk, ControlKind::PushButton, "OK", kStyleDefaultButton, 0, 100, 60, 13},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 70, 100, 60, 13},
};
constexpr DialogTemplate kTemplate = {900, 0x0409, false, "Test", 200, 120, kControls, std::size(kControls)};

// What the procedure was told, in order.
struct Heard {
  uint32_t message;
  int32_t id;
  uint16_t code;
};
// Recorder is a plain function without state of its own, so its notes go into this shared list,
// which SetUp empties for each test.
std::vector<Heard> heard;

// Notes commands and trackbar scrolls and ignores other messages. OK and Cancel also end the
// dialog with their own id, which is the value the modal tests get back from DialogBoxParam.
intptr_t Recorder(Dialog* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == kWmCommand) {
    heard.push_back({message, CommandId(wParam), CommandCode(wParam)});
    if (CommandId(wParam) == kIdOk || CommandId(wParam) == kIdCancel) EndDialog(dialog, CommandId(wParam));
  } else if (message == kWmHScroll) {
    // For a scroll the control id travels in lParam and the new position in the upper 16 bits of
    // wParam.
    heard.push_back({message, static_cast<int32_t>(lParam), static_cast<uint16_t>(wParam >> 16)});
  }
  return 0;
}

class DialogRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's dialog is constructed before SetUp runs, so this also drops anything noted
    // during its construction.
    heard.clear();
    setenv("ZINTOR_DISPLAY", "headless", 1);
  }
  void TearDown() override {
    // The script outlives the test that set it. If it stayed, the test that expects DialogBoxParam
    // to fail without a script could depend on test order.
    SetDialogScript(nullptr);
    unsetenv("ZINTOR_DISPLAY");
  }
  // Used directly, without a modal loop: the tests call its operations and look at the result
  // straight away.
  Dialog dialog_{kTemplate, &Recorder, nullptr, 0};
};

TEST_F(DialogRuntime, IntegersAreReadAsTheSystemReadsThem) {
  struct Case {
    const char* text;
    bool isSigned;
    bool ok;
    int32_t value;
  };
  // Leading blanks are skipped and reading stops at the first character that is not a digit, so
  // "12ab" gives 12. A failure gives 0. The largest unsigned value, 4294967295, succeeds and comes
  // back as the same 32 bits, -1.
  const Case cases[] = {{"  42", true, true, 42},       {"-17", true, true, -17},   {"-17", false, false, 0},
                        {"12ab", true, true, 12},       {"", true, false, 0},       {"abc", false, false, 0},
                        {"2147483648", true, false, 0}, {"-2147483648", true, true, INT32_MIN},
                        {"4294967295", false, true, -1}, {"4294967296", false, false, 0}};
  for (const Case& c : cases) {
    dialog_.SetItemText(11, c.text);
    // Starts as the opposite of the expected result, so the check fails if ItemInt does not write
    // it.
    bool ok = !c.ok;
    EXPECT_EQ(dialog_.ItemInt(11, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST_F(DialogRuntime, TextSetOnAnEditReportsAChangeOtherProgramChangesDoNot) {
  dialog_.SetItemInt(11, 5, true);
  dialog_.TrackbarSetPos(12, 3);
  dialog_.CheckButton(20, 1);
  dialog_.ListInsertString(30, -1, "x");
  dialog_.ListSetCurSel(30, 0);
  // Five changes were made but one was reported: only the edit's text change calls the procedure.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].id, 11);
  EXPECT_EQ(heard[0].code, kEnChange);
}

TEST_F(DialogRuntime, UserOperationsNotifyAndRespectTheControlsState) {
  EXPECT_FALSE(dialog_.UserType(10, "1a")) << "digits only";
  EXPECT_TRUE(dialog_.UserType(10, "15"));
  dialog_.TrackbarSetRangeMax(12, 50);
  dialog_.TrackbarSetRangeMin(12, -50);
  // The request for 80 is clamped to the range's upper end, and the notification carries the
  // clamped 50, not the 80.
  EXPECT_TRUE(dialog_.UserMoveTrackbar(12, 80));
  EXPECT_EQ(dialog_.TrackbarGetPos(12), 50);
  dialog_.EnableItem(11, false);
  EXPECT_FALSE(dialog_.UserType(11, "1"));
  EXPECT_FALSE(dialog_.UserClick(999));
  // The accepted typing and the trackbar move give two entries. The refused operations on 10, 11
  // and the unknown id 999 add none.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].message, kWmHScroll);
  EXPECT_EQ(heard[1].id, 12);
  EXPECT_EQ(heard[1].code, 50);
}

TEST_F(DialogRuntime, RadioButtonsNextToEachOtherFormAGroup) {
  // Button 22 is checked first so that the clicks on 20 and 21 would clear it if they wrongly
  // shared its group.
  dialog_.CheckButton(22, 1);
  dialog_.UserClick(20);
  dialog_.UserClick(21);
  EXPECT_EQ(dialog_.IsButtonChecked(20), 0);
  EXPECT_EQ(dialog_.IsButtonChecked(21), 1);
  EXPECT_EQ(dialog_.IsButtonChecked(22), 1) << "a label between them separates the groups";
}

TEST_F(DialogRuntime, UpDownStepsFromItsBuddysNumberWithinItsRange) {
  dialog_.UpDownSetRange32(13, 0, 10);
  ASSERT_TRUE(dialog_.UpDownSetBuddy(13, 11));
  dialog_.SetItemText(11, "8");
  // 8 + 5 = 13 is cut to the upper limit 10, and the next step starts from that text: 10 - 3 = 7.
  dialog_.UserStepUpDown(13, 5);
  EXPECT_EQ(dialog_.ItemText(11), "10");
  dialog_.UserStepUpDown(13, -3);
  EXPECT_EQ(dialog_.ItemText(11), "7");
}

TEST_F(DialogRuntime, ListsInsertSelectAndDelete) {
  // Inserting at 0, 0 and 1 gives the order Mono, Color 32bit, Color 24bit, so the first match for
  // "color" has index 1.
  dialog_.ListInsertString(30, 0, "Color 24bit");
  dialog_.ListInsertString(30, 0, "Mono");
  dialog_.ListInsertString(30, 1, "Color 32bit");
  EXPECT_EQ(dialog_.ListSelectString(30, "color"), 1) << "first item starting with it, any case";
  EXPECT_EQ(dialog_.ItemText(30), "Color 32bit");
  EXPECT_EQ(dialog_.ListSelectString(30, "none"), -1);
  EXPECT_TRUE(dialog_.ListDeleteString(30, 0));
  // The failed search left Color 32bit selected. Deleting the item before it moves the selection
  // from 1 to 0, so it stays on the same item.
  EXPECT_EQ(dialog_.ListGetCurSel(30), 0);
  // An index past the end fails and also clears the selection.
  EXPECT_FALSE(dialog_.ListSetCurSel(30, 7));
  EXPECT_EQ(dialog_.ListGetCurSel(30), -1);
}

TEST_F(DialogRuntime, WithoutDisplayOrScriptADialogCannotBeCreated) {
  EXPECT_EQ(DialogBoxParam(&kTemplate, nullptr, &Recorder, 0), -1);
  EXPECT_EQ(DialogBoxParam(nullptr, nullptr, &Recorder, 0), -1);
}

TEST_F(DialogRuntime, ScriptedDialogEndsWithTheValueGivenToEndDialog) {
  // The script stands in for the user: it runs against the open dialog, and its Enter reaches
  // Recorder as the OK command.
  SetDialogScript([](Dialog& dialog) { dialog.UserEnter(); });
  EXPECT_EQ(DialogBoxParam(&kTemplate, nullptr, &Recorder, 0), kIdOk);
  SetDialogScript([](Dialog& dialog) { dialog.UserCancel(); });
  EXPECT_EQ(DialogBoxParam(&kTemplate, nullptr, &Recorder, 0), kIdCancel);
}

TEST_F(DialogRuntime, CallsFromOtherThreadsRunOnTheDialogsThreadAndFailOnceItEnds) {
  Dialog* open = nullptr;
  std::thread::id dialogThread;
  std::atomic<bool> ranOnDialogThread{false};
  bool afterClose = true;
  std::thread worker;
  SetDialogScript([&](Dialog& dialog) {
    open = &dialog;
    dialogThread = std::this_thread::get_id();
    worker = std::thread([&] {
      // The worker's three calls run in order: the first notes its thread, the second cancels the
      // dialog, and the third must be refused because the dialog has ended.
      WithLiveDialog(open, [&](Dialog&) { ranOnDialogThread = std::this_thread::get_id() == dialogThread; });
      WithLiveDialog(open, [](Dialog& d) { d.UserCancel(); });
      afterClose = WithLiveDialog(open, [](Dialog&) {});
    });
  });
  EXPECT_EQ(DialogBoxParam(&kTemplate, nullptr, &Recorder, 0), kIdCancel);
  // afterClose is a plain bool written by the worker, so it may be read only after the join.
  worker.join();
  EXPECT_TRUE(ranOnDialogThread);
  EXPECT_FALSE(afterClose);
}

TEST(DialogChannelTest, AWaitingCallerIsReleasedWhenTheDialogEnds) {
  DialogChannel channel;
  std::atomic<int> result{-1};
  // The result stays -1 until Invoke returns, then tells a call that ran (1) from one that was
  // refused (0).
  std::thread sender([&] { result = channel.Invoke([] {}) ? 1 : 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely waiting by now
  // If the sender has not reached Invoke by now, it finds the channel closed and gets false as
  // well, so the outcome does not depend on the sleep.
  channel.Close();  // the loop ended without running the call
  sender.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(channel.Invoke([] {}));
}

struct LocaleCase {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  uint16_t expected;
};

TEST(DialogLanguageTest, FirstSetLocaleVariableDecides) {
  // LC_ALL is asked before LC_MESSAGES and LANG, and an empty value counts as not set. "C" in
  // LC_ALL therefore hides a Japanese LC_MESSAGES, and "jam" shows that the language code must be
  // exactly "ja", not merely begin with it.
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, kLangEnglishUs},  {nullptr, nullptr, "ja_JP.UTF-8", kLangJapanese},
      {nullptr, nullptr, "ja", kLangJapanese},      {"en_GB", nullptr, "ja_JP", kLangEnglishUs},
      {nullptr, "ja_JP", "en_US", kLangJapanese},   {"C", "ja_JP", nullptr, kLangEnglishUs},
      {nullptr, nullptr, "jam", kLangEnglishUs},    {"", nullptr, "ja_JP", kLangJapanese},
  };
  for (const LocaleCase& c : cases) {
    auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    put("LC_ALL", c.lcAll);
    put("LC_MESSAGES", c.lcMessages);
    put("LANG", c.lang);
    EXPECT_EQ(GetSystemDefaultLangID(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

}  // namespace
