// The video format dialog: the registry's format values and size entries.
#include "dialog_fixture.h"
#include "dialogs/camera_fields.h"
#include "dialogs/control_ids.h"
#include "settings/registry_layout.h"

namespace {

using namespace dialogs;
using VideoFormatDialog = DialogFixture;

// Every field starts at -1, a value no test here expects, so a field that the read leaves alone
// fails a comparison instead of passing as 0.
settings::FormatValues StoredFormat() {
  settings::FormatValues values{-1, -1, -1, -1, -1};
  settings::ReadFormatValues(0, values);
  return values;
}

// A list that cannot be read comes back as an empty vector. Callers therefore check the size
// before indexing, or use at(), which throws.
std::vector<settings::SizeEntry> StoredSizes() {
  return settings::ReadSizeList(settings::CameraKeyPath(0)).value_or(std::vector<settings::SizeEntry>{});
}

TEST_F(VideoFormatDialog, EnglishListsAndTheStoredSelection) {
  const int32_t h = Open();  // first run: one size entry, colour 2, clock 2
  // The script has to exist before Zintor_SetCameraDlg is called, because its lambda works on the
  // dialog that call opens. The closing click at its end dismisses the dialog.
  DialogScript script([](ZintorHostDialog* dialog) {
    EXPECT_EQ(Text(dialog, 0), "Property");
    EXPECT_EQ(Text(dialog, kIdTab, 0), "Stream Format");
    EXPECT_EQ(Items(dialog, kColorList),
              (std::vector<std::string>{"Monochrome 8bit", "Monochrome 12bit *", "Color 24bit", "Color 32bit",
                                        "Color 48bit *", "Color 64bit *"}));
    EXPECT_EQ(Items(dialog, kClockList), (std::vector<std::string>{"Nomal(24MHz)", "Half(12MHz)", "High(48MHz)"}));
    EXPECT_EQ(Items(dialog, kSubSampleList),
              (std::vector<std::string>{"1/1", "1/2 Skip", "1/4 Skip", "1/2 Bin", "1/4 Bin"}));
    EXPECT_EQ(Items(dialog, kSizeList), (std::vector<std::string>{"3856 x 2764", "Custom"}));
    // The stored colour 2 and clock 2 are positions counted from 0, so each selects the third item
    // of its list.
    EXPECT_EQ(Text(dialog, kColorList), "Color 24bit");
    EXPECT_EQ(Text(dialog, kClockList), "High(48MHz)");
    EXPECT_EQ(Text(dialog, kHEffectiveEdit), "3856");
    EXPECT_EQ(Text(dialog, kVTotalEdit), "2764");
    EXPECT_EQ(Text(dialog, kWaitTimeEdit), "1");
    EXPECT_EQ(State(dialog, kApplyButton).enabled, 0);
    EXPECT_FALSE(ZintorHost_DialogSetText(dialog, kHTotalEdit, "100")) << "read-only";
    ZintorHost_DialogClick(dialog, kIdCancel);
  });
  // The result is 1 after Cancel as well as after OK, so it does not tell whether anything was
  // stored.
  EXPECT_EQ(Zintor_SetCameraDlg(h, nullptr), 1);
  EXPECT_EQ(script.opened, (std::vector<int32_t>{kVideoFormatEn}));
}

TEST_F(VideoFormatDialog, CustomSizeWithApplyIsAddedBeforeCustomAndStored) {
  const int32_t h = Open();
  DialogScript script([](ZintorHostDialog* dialog) {
    // "Custom" follows the stored sizes, so with one entry it sits at index 1. Selecting it is
    // enough to enable Apply, before any edit changes.
    ASSERT_TRUE(ZintorHost_DialogSelect(dialog, kSizeList, 1));
    EXPECT_EQ(State(dialog, kApplyButton).enabled, 1);
    ZintorHost_DialogSetText(dialog, kHEffectiveEdit, "2000");
    ZintorHost_DialogSetText(dialog, kVEffectiveEdit, "1500");
    ASSERT_TRUE(ZintorHost_DialogClick(dialog, kApplyButton));
    // The new entry takes index 1 and pushes "Custom" to 2. The selection stays at 1, which now
    // means the stored 2000 x 1500.
    EXPECT_EQ(Items(dialog, kSizeList), (std::vector<std::string>{"3856 x 2764", "2000 x 1500", "Custom"}));
    EXPECT_EQ(State(dialog, kSizeList).selection, 1);
    EXPECT_EQ(State(dialog, kApplyButton).enabled, 0);
    // Read while the dialog is still open: Apply itself writes the entry, and the Cancel that
    // follows does not take it back.
    EXPECT_EQ(StoredSizes().size(), 2u);
    ZintorHost_DialogClick(dialog, kIdCancel);
  });
  Zintor_SetCameraDlg(h, nullptr);
  const auto sizes = StoredSizes();
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[1].captureWidth, 2000);
  EXPECT_EQ(sizes[1].captureHeight, 1500);
  // The total width was not edited, so the new entry carries over the 3856 shown for the first
  // size.
  EXPECT_EQ(sizes[1].totalWidth, 3856);
  // The stored size is an index into the size list, here the entry just added.
  EXPECT_EQ(StoredFormat().size, 1);
  // Apply then Cancel: stored, but the camera keeps what it runs with.
  int32_t width = 0;
  Zintor_GetCaptureWindowEx(h, nullptr, nullptr, &width, nullptr, nullptr, nullptr);
  EXPECT_EQ(width, 3856);
}

TEST_F(VideoFormatDialog, OkStoresTheChoicesAndTheCameraTakesThemOver) {
  const int32_t h = Open();
  DialogScript script([](ZintorHostDialog* dialog) {
    ZintorHost_DialogSelect(dialog, kSubSampleList, 3);  // "1/2 Bin"
    ZintorHost_DialogSelect(dialog, kColorList, 1);
    ZintorHost_DialogSelect(dialog, kClockList, 1);
    ZintorHost_DialogSetText(dialog, kWaitTimeEdit, "25");
    ZintorHost_DialogSetText(dialog, kHStartEdit, "16");
    ZintorHost_DialogSetText(dialog, kHEffectiveEdit, "3000");
    ZintorHost_DialogClick(dialog, kIdOk);
  });
  // Unlike Apply followed by Cancel, OK has to reach both places: the registry, read back first,
  // and the running camera, asked afterwards.
  EXPECT_EQ(Zintor_SetCameraDlg(h, nullptr), 1);
  const settings::FormatValues stored = StoredFormat();
  // Sub-sampling is stored as a code, not as its list position: item 3 becomes 17. Colour and
  // clock store the position itself, so item 1 stays 1.
  EXPECT_EQ(stored.subSample, 17);
  EXPECT_EQ(stored.color, 1);
  EXPECT_EQ(stored.clock, 1);
  EXPECT_EQ(stored.waitTime, 25);
  // The size selection was left on the stored entry, so the edited width replaces that entry's
  // value and no new entry is needed.
  EXPECT_EQ(StoredSizes().at(0).captureWidth, 3000);
  CZintor& camera = Camera(h);
  EXPECT_EQ(camera.GetSubSample(), 17);
  EXPECT_EQ(Get(camera, Field::ColorMode), 1);
  EXPECT_EQ(camera.GetWaitTime(), 25);
  int32_t x = 0, width = 0;
  Zintor_GetCaptureWindowEx(h, nullptr, &x, &width, nullptr, nullptr, nullptr);
  EXPECT_EQ(width, 3000);
  EXPECT_EQ(x, 16);
}

TEST_F(VideoFormatDialog, UnknownStoredSubSampleShowsFullAndOkStoresZero) {
  const int32_t h = Open();
  settings::FormatValues values = StoredFormat();
  // 3 would be a valid list position, but the stored value is a code and 3 matches none, so the
  // list falls back to "1/1".
  values.subSample = 3;
  values.color = 9;  // no such colour format: the first item
  // The write comes after Open(), whose first run sets up the values read back here, and before
  // the dialog call, which has to pick up the altered ones.
  ASSERT_TRUE(settings::WriteVideoFormat(0, StoredSizes(), values));
  DialogScript script([](ZintorHostDialog* dialog) {
    EXPECT_EQ(Text(dialog, kSubSampleList), "1/1");
    EXPECT_EQ(Text(dialog, kColorList), "Monochrome 8bit");
    // OK is clicked without touching a list, so what gets stored is what the fallback shows: 3 and
    // 9 both become 0.
    ZintorHost_DialogClick(dialog, kIdOk);
  });
  Zintor_SetCameraDlg(h, nullptr);
  EXPECT_EQ(StoredFormat().subSample, 0);
  EXPECT_EQ(StoredFormat().color, 0);
}

TEST_F(VideoFormatDialog, ChoosingAStoredSizeShowsItsValues) {
  const int32_t h = Open();
  // Only the second entry gets values of its own, so the 1024 and 8 seen later can only come from
  // choosing index 1.
  std::vector<settings::SizeEntry> sizes(2);
  sizes[1].captureWidth = 1024;
  sizes[1].captureHeight = 768;
  sizes[1].captureX = 8;
  ASSERT_TRUE(settings::WriteVideoFormat(0, sizes, StoredFormat()));
  DialogScript script([](ZintorHostDialog* dialog) {
    ZintorHost_DialogSelect(dialog, kSizeList, 1);
    EXPECT_EQ(Text(dialog, kHEffectiveEdit), "1024");
    EXPECT_EQ(Text(dialog, kHStartEdit), "8");
    ZintorHost_DialogSelect(dialog, kSizeList, 2);  // "Custom" keeps the edits
    EXPECT_EQ(Text(dialog, kVEffectiveEdit), "768");
    ZintorHost_DialogClick(dialog, kIdCancel);
  });
  Zintor_SetCameraDlg(h, nullptr);
  EXPECT_EQ(StoredFormat().size, 0) << "Cancel writes nothing";
}

TEST_F(VideoFormatDialog, CustomSizeIsRefusedWhenTheTableIsFull) {
  const int32_t h = Open();
  std::vector<settings::SizeEntry> sizes(settings::kMaxSizeEntries);
  ASSERT_TRUE(settings::WriteVideoFormat(0, sizes, StoredFormat()));
  DialogScript script([](ZintorHostDialog* dialog) {
    // One item more than the table holds, because "Custom" is listed even when no entry can be
    // added.
    EXPECT_EQ(State(dialog, kSizeList).itemCount, settings::kMaxSizeEntries + 1);
    ZintorHost_DialogSelect(dialog, kSizeList, settings::kMaxSizeEntries);
    ZintorHost_DialogSetText(dialog, kHEffectiveEdit, "640");
    ZintorHost_DialogClick(dialog, kApplyButton);
    // Apply goes grey after a successful store, so a button that is still enabled shows that the
    // change is pending.
    EXPECT_EQ(State(dialog, kApplyButton).enabled, 1);
    EXPECT_EQ(State(dialog, kSizeList).itemCount, settings::kMaxSizeEntries + 1);
    ZintorHost_DialogClick(dialog, kIdOk);  // refused as well: the dialog stays open
    EXPECT_NE(ZintorHost_DialogTemplate(dialog), 0);
    // Choosing an existing entry is the way out of the refusal, since it needs no free place. The
    // width is typed again because selecting a stored size reloads the edits.
    ZintorHost_DialogSelect(dialog, kSizeList, 0);
    ZintorHost_DialogSetText(dialog, kHEffectiveEdit, "640");
    ZintorHost_DialogClick(dialog, kIdOk);
  });
  Zintor_SetCameraDlg(h, nullptr);
  const auto stored = StoredSizes();
  EXPECT_EQ(stored.size(), static_cast<size_t>(settings::kMaxSizeEntries));
  EXPECT_FALSE(settings::ReadSizeList(settings::CameraKeyPath(0) + "\\" + settings::SizeEntryName(100)));
  EXPECT_EQ(stored[0].captureWidth, 640) << "the edits went into the chosen entry";
}

}  // namespace

namespace {

// In trigger mode the dialog pauses the acquisition thread rather than stopping it.
TEST_F(VideoFormatDialog, TriggerModeIsPausedWhileOpenAndRunsAgainAfterwards) {
  const int32_t h = Open();
  CZintor& camera = Camera(h);
  Set(camera, Field::RunMode, 3);
  Set(camera, Field::RunFlag, 1);
  // Starts at -1 so that a script that never ran cannot pass for a paused thread.
  int32_t flagWhileOpen = -1;
  DialogScript script([&](ZintorHostDialog* dialog) {
    flagWhileOpen = Get(camera, Field::RunFlag);
    ZintorHost_DialogClick(dialog, kIdCancel);
  });
  EXPECT_EQ(Zintor_SetCameraDlg(h, nullptr), 1);
  EXPECT_EQ(flagWhileOpen, 2);
  EXPECT_EQ(Get(camera, Field::RunFlag), 1);
  // The mode and flag were set by hand, so they are put back by hand before the fixture takes the
  // camera down.
  Set(camera, Field::RunMode, 0);
  Set(camera, Field::RunFlag, 0);
}

}  // namespace
