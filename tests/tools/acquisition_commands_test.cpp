// snapshot, record, preview, dialog and mask: what they produce when the SDK
// delivers, and a clear failure naming the export and its code when it does not.
#include <regex>

#include "camera/owner_table.h"
#include "camera/zintor.h"
#include "cli_runner.h"
#include "platform/shared_memory.h"

namespace {

// A failure message of the program: the export that failed and the SDK's code with its meaning.
void ExpectNamedFailure(const CliResult& result, const std::string& call) {
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(std::regex_search(result.err, std::regex("zintor: .*" + call + " failed: code [0-9]+ \\([a-z]")))
      << result.err;
}

bool StartsWith(const std::string& path, const std::string& magic) {
  return Slurp(path).compare(0, magic.size(), magic) == 0;
}

struct Shot {
  const char* file;
  std::vector<std::string> extra;
  const char* magic;
};

using AcquisitionTest = CliTest;

TEST_F(AcquisitionTest, SnapshotWritesTheTypeOfTheExtensionOrFailsNamingTheCall) {
  const Shot shots[] = {
      {"a.bmp", {}, "BM"},
      {"a.png", {}, "\x89PNG"},
      {"a.jpg", {}, "\xFF\xD8"},
      {"a.tif", {}, "II*"},
      {"a.img", {"--type", "jpeg20"}, "\xFF\xD8"},
  };
  for (const Shot& shot : shots) {
    std::vector<std::string> args{"snapshot", "-o", Path(shot.file), "-s", "window=0,0,64,32"};
    args.insert(args.end(), shot.extra.begin(), shot.extra.end());
    const CliResult result = Run(args);
    if (result.status == 0) {
      EXPECT_TRUE(StartsWith(Path(shot.file), shot.magic)) << shot.file;
      EXPECT_NE(result.out.find(Path(shot.file)), std::string::npos);
    } else {
      ExpectNamedFailure(result, "Zintor_SnapShot");
    }
  }
}

TEST_F(AcquisitionTest, SnapshotSeriesNumbersTheFiles) {
  const CliResult result = Run({"snapshot", "-o", Path("s.bmp"), "--count", "2", "-s", "window=0,0,64,32"});
  if (result.status == 0) {
    EXPECT_TRUE(StartsWith(Path("s-0001.bmp"), "BM"));
    EXPECT_TRUE(StartsWith(Path("s-0002.bmp"), "BM"));
  } else {
    ExpectNamedFailure(result, "Zintor_Capture");
  }
}

TEST_F(AcquisitionTest, SnapshotTypeProblemsAreUsageErrors) {
  const CliResult unknownExtension = Run({"snapshot", "-o", Path("a.gif")});
  EXPECT_EQ(unknownExtension.status, 2);
  EXPECT_NE(unknownExtension.err.find("give --type"), std::string::npos) << unknownExtension.err;
  const CliResult unknownType = Run({"snapshot", "-o", Path("a.bmp"), "--type", "gif"});
  EXPECT_EQ(unknownType.status, 2);
  EXPECT_NE(unknownType.err.find("unknown image type 'gif'"), std::string::npos) << unknownType.err;
  EXPECT_NE(Run({"snapshot"}).status, 0) << "the output file is required";
}

TEST_F(AcquisitionTest, RecordWritesAFinishedAviOrFailsNamingTheCall) {
  const CliResult result = Run({"record", "-o", Path("r.avi"), "--seconds", "0.3", "-s", "window=0,0,64,32"});
  if (result.status == 0) {
    EXPECT_TRUE(StartsWith(Path("r.avi"), "RIFF"));
    // Not a terminal: one summary line and no progress lines.
    EXPECT_TRUE(std::regex_match(result.out, std::regex("recorded [0-9]+ frames of 64 x 32 in .*\n"))) << result.out;
  } else {
    ExpectNamedFailure(result, "Zintor_Record");
  }
}

TEST_F(AcquisitionTest, PreviewRunsForItsTimeOrFailsNamingTheCall) {
  const CliResult result = Run({"preview", "--seconds", "0.3", "-s", "window=0,0,64,32"});
  if (result.status == 0)
    EXPECT_TRUE(std::regex_match(result.out, std::regex("preview done: [0-9]+ frames in .*\n"))) << result.out;
  else
    ExpectNamedFailure(result, "Zintor_(SetPreviewWindow|CallBackPreview)");
}

TEST_F(AcquisitionTest, DialogsAndMaskFilesReportTheirCalls) {
  const CliResult dialog = Run({"dialog", "format"});
  if (dialog.status != 0) ExpectNamedFailure(dialog, "Zintor_SetCameraDlg");
  EXPECT_NE(Run({"dialog", "colour"}).status, 0);

  const CliResult save = Run({"mask", "save", Path("m.mask")});
  if (save.status == 0) {
    EXPECT_TRUE(StartsWith(Path("m.mask"), std::string("QORMEX MASK7200\0", 16)));
    EXPECT_EQ(Run({"mask", "load", Path("m.mask")}).status, 0);
  } else {
    ExpectNamedFailure(save, "Zintor_SaveMaskFile");
  }
  const CliResult dark = Run({"mask", "dark", "-f", Path("d.mask")});
  if (dark.status != 0) ExpectNamedFailure(dark, "Zintor_SnapShot");
}

TEST_F(AcquisitionTest, MaskReferencesNeedFullFrames) {
  const CliResult result = Run({"mask", "white", "-f", Path("w.mask"), "-s", "subsample=2"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("mask references need full 3856 x 2764 frames; this camera delivers 964 x 691"),
            std::string::npos)
      << result.err;
}

// Another process holds camera 0: this test process claims it in the shared table the program uses.
TEST_F(AcquisitionTest, BusyCameraIsRefused) {
  ::setenv("ZINTOR_SHARED_SECTION", env_["ZINTOR_SHARED_SECTION"].c_str(), 1);
  const std::string section = platform::SharedSectionName(kSharedSectionName);
  platform::SharedMemory memory;
  ASSERT_TRUE(memory.OpenOrCreate(section, kSharedSectionSize));
  OwnerTable(memory).Claim(0, 0x5EED);

  const CliResult result = Run({"snapshot", "-o", Path("busy.bmp")});
  EXPECT_NE(result.status, 0);
  if (result.err.find("code 2") != std::string::npos)
    EXPECT_NE(result.err.find("camera 0 is in use by another process"), std::string::npos) << result.err;
  else
    ExpectNamedFailure(result, "Zintor_SnapShot");
  EXPECT_FALSE(std::filesystem::exists(Path("busy.bmp")));

  const CliResult list = Run({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(std::regex_search(list.out, std::regex("\n0 +Zintor7200KV-NXR_01 .*(in use by another process|unknown)")))
      << list.out;
  OwnerTable(memory).Release(0, 0x5EED);
  platform::SharedMemory::Remove(section);
}

}  // namespace
