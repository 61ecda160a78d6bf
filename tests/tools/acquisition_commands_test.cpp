// snapshot, record, preview, dialog and mask: what they produce when the SDK
// delivers, and a clear failure naming the export and its code when it does not.
#include <cctype>

#include "camera/owner_table.h"
#include "camera/zintor.h"
#include "cli_runner.h"
#include "output/avi_reader.h"
#include "output/image_decoders.h"
#include "platform/shared_memory.h"

namespace {

// A failure message of the program: one of `calls` failed, with the SDK's code and its meaning.
void ExpectNamedFailure(const CliResult& result, std::initializer_list<const char*> calls) {
  EXPECT_NE(result.status, 0);
  // All eight characters of the "zintor: " prefix must open the error text, so output printed
  // ahead of it fails the check.
  EXPECT_EQ(result.err.compare(0, 8, "zintor: "), 0) << result.err;
  bool named = false;
  // A call that the text does not mention is skipped, so one match among the candidates is enough.
  // Only the first mention of each call is examined.
  for (const char* call : calls) {
    const std::string lead = std::string(call) + " failed: code ";
    const size_t at = result.err.find(lead);
    if (at == std::string::npos) continue;
    size_t digits = at + lead.size();
    while (digits < result.err.size() && std::isdigit(static_cast<unsigned char>(result.err[digits]))) ++digits;
    // At least one digit must follow the lead, and then " (" opens the meaning: "failed: code 12
    // (" passes, while "failed: code (" does not.
    named = digits > at + lead.size() && result.err.compare(digits, 2, " (") == 0;
  }
  EXPECT_TRUE(named) << result.err;
}

// The whole output is one line beginning with `start` and holding `part`.
void ExpectOneLine(const std::string& out, const std::string& start, const std::string& part) {
  // Lines() drops line ends, so a closing newline does not count as a second line, and empty
  // output counts as zero lines.
  EXPECT_EQ(Lines(out).size(), 1u) << out;
  EXPECT_EQ(out.compare(0, start.size(), start), 0) << out;
  EXPECT_NE(out.find(part), std::string::npos) << out;
}

bool StartsWith(const std::string& path, const std::string& magic) {
  // A missing file reads as an empty string and so compares unequal instead of raising an error.
  return Slurp(path).compare(0, magic.size(), magic) == 0;
}

uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Goes from the highest byte down, so the bytes 40 00 00 00 (hex) give 64. The caller makes sure
  // that four bytes exist at `at`.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Width and height the file's own decoder reads; 0 x 0 when it does not decode.
std::pair<int, int> DecodedSize(const std::string& path, const std::string& magic) {
  output_test::DecodedImage image;
  uint16_t photometric = 0;
  uint32_t strips = 0;
  uint64_t stripBytes = 0;
  int colourType = 0;
  bool extraChunks = false, decoded = false;
  if (magic == "BM") {
    const std::string bytes = Slurp(path);
    // The two headers of a BMP take 14 + 40 = 54 bytes, which also makes the reads at 18 and 22
    // safe to index. The size stored at offset 2 must equal the real length, so a truncated file
    // counts as undecodable.
    if (bytes.size() < 54 || Le32At(bytes, 2) != bytes.size()) return {0, 0};
    return {static_cast<int>(Le32At(bytes, 18)), static_cast<int>(Le32At(bytes, 22))};
  }
  // The magic picks the decoder. One that matches no branch leaves `decoded` false and yields 0 x
  // 0, which no expected size equals.
  if (magic == "\xFF\xD8") decoded = output_test::DecodeJpeg(path, &image);
  if (magic == "\x89PNG") decoded = output_test::DecodePng(path, &image, &colourType, &extraChunks);
  if (magic == "II*") decoded = output_test::DecodeTiff(path, &image, &photometric, &strips, &stripBytes);
  return decoded ? std::pair{image.width, image.height} : std::pair{0, 0};
}

// One snapshot case. `extra` is appended to the common arguments, and `magic` serves twice: as the
// expected first bytes and as the key that selects the decoder in DecodedSize.
struct Shot {
  const char* file;
  std::vector<std::string> extra;
  const char* magic;
};

using AcquisitionTest = CliTest;

TEST_F(AcquisitionTest, SnapshotWritesTheTypeOfTheExtensionAtTheWindowSize) {
  // The first four cases take the type from the extension. The last has an extension that names no
  // type, so the JPEG bytes can only come from --type.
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
    // Stops at the first failed run, since the checks below need the file it should have written.
    ASSERT_EQ(result.status, 0) << shot.file << ": " << result.err;
    EXPECT_TRUE(StartsWith(Path(shot.file), shot.magic)) << shot.file;
    EXPECT_NE(result.out.find(Path(shot.file)), std::string::npos);
    EXPECT_EQ(DecodedSize(Path(shot.file), shot.magic), std::pair(64, 32)) << shot.file;
  }
}

TEST_F(AcquisitionTest, SnapshotSeriesNumbersTheFiles) {
  // The number goes between the stem and the extension, with four digits and counting from 1:
  // s.bmp becomes s-0001.bmp and s-0002.bmp. The check for a third file catches a series that runs
  // one too far.
  const CliResult result = Run({"snapshot", "-o", Path("s.bmp"), "--count", "2", "-s", "window=0,0,64,32"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(DecodedSize(Path("s-0001.bmp"), "BM"), std::pair(64, 32));
  EXPECT_EQ(DecodedSize(Path("s-0002.bmp"), "BM"), std::pair(64, 32));
  EXPECT_FALSE(std::filesystem::exists(Path("s-0003.bmp")));
}

TEST_F(AcquisitionTest, SnapshotTypeProblemsAreUsageErrors) {
  const CliResult unknownExtension = Run({"snapshot", "-o", Path("a.gif")});
  EXPECT_EQ(unknownExtension.status, 2);
  EXPECT_NE(unknownExtension.err.find("give --type"), std::string::npos) << unknownExtension.err;
  // The extension is a valid one here, so the refusal shows that an explicit --type is judged even
  // when the path alone would do.
  const CliResult unknownType = Run({"snapshot", "-o", Path("a.bmp"), "--type", "gif"});
  EXPECT_EQ(unknownType.status, 2);
  EXPECT_NE(unknownType.err.find("unknown image type 'gif'"), std::string::npos) << unknownType.err;
  EXPECT_NE(Run({"snapshot"}).status, 0) << "the output file is required";
}

// The recorded file parses as an AVI and holds the frames the summary names.
void ExpectRecording(const std::string& path, const std::string& summary) {
  // The ASSERTs below leave only this helper, not the test that called it.
  const std::string bytes = Slurp(path);
  avi_test::AviFile avi(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_EQ(avi.Parse(), "") << path;
  std::string error;
  const std::vector<avi_test::FrameRef> frames = avi.LegacyFrames(&error);
  ASSERT_EQ(error, "");
  const size_t at = summary.find("recorded ");
  ASSERT_NE(at, std::string::npos) << summary;
  // Skips the nine characters of "recorded " and reads up to the next blank: "recorded 12 frames"
  // gives 12. Searching instead of assuming position 0 also serves the interrupted summary, where
  // other words come first.
  EXPECT_EQ(std::stoul(summary.substr(at + 9)), frames.size()) << summary;
  const avi_test::Chunk* avih = avi.Find("LIST:hdrl/avih");
  ASSERT_NE(avih, nullptr);
  // The total follows four 32-bit fields in the main header, hence offset 16. It must agree with
  // the frames actually found.
  EXPECT_EQ(avi.U32(avih->Data() + 16), frames.size()) << "total frames in the main header";
  // Three bytes a pixel: 64 * 3 = 192 bytes a row, already a multiple of four and so without
  // padding, times 32 rows is 6144.
  for (const avi_test::FrameRef& frame : frames) EXPECT_EQ(frame.size, 64u * 3 * 32);
}

TEST_F(AcquisitionTest, RecordWritesAFinishedAviWithTheFramesItReports) {
  const CliResult result = Run({"record", "-o", Path("r.avi"), "--seconds", "0.3", "-s", "window=0,0,64,32"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Not a terminal: one summary line and no progress lines.
  ExpectOneLine(result.out, "recorded ", " frames of 64 x 32 in ");
  ExpectRecording(Path("r.avi"), result.out);
  EXPECT_EQ(result.out.find("recorded 0 frames"), std::string::npos) << result.out;
}

// The simulator renders its chart at full sensor size before the first
// frame: most of a second under ThreadSanitizer, and under the other
// sanitizers too while the whole suite keeps every core busy.
#if defined(ZINTOR_SANITIZED)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif
constexpr int kInterruptAfterMs = kSlowBuild ? 4000 : 700;

TEST_F(AcquisitionTest, InterruptedRecordFinishesTheFileWithTheFramesSoFar) {
  // An old file at the path is replaced only by the finished recording.
  { std::ofstream(Path("i.avi")) << "old"; }
  const CliResult result = Run({"record", "-o", Path("i.avi"), "--seconds", "30", "-s", "window=0,0,64,32"}, {},
                               std::chrono::milliseconds(kInterruptAfterMs));
  // Status 0 shows that the program handled SIGINT and exited by itself. Death by the signal would
  // give -1.
  ASSERT_EQ(result.status, 0) << result.err;
  ExpectOneLine(result.out, "recording stopped early: recorded ", " frames of 64 x 32 in ");
  // The old content does not parse as an AVI, so this also proves that the file was replaced.
  ExpectRecording(Path("i.avi"), result.out);
}

TEST_F(AcquisitionTest, PreviewRunsForItsTimeAndCountsFrames) {
  // The longer run leaves a slow build time to deliver a first frame, as the count below must be
  // above zero.
  const char* seconds = kSlowBuild ? "3" : "0.3";
  const CliResult result = Run({"preview", "--seconds", seconds, "-s", "window=0,0,64,32"});
  ASSERT_EQ(result.status, 0) << result.err;
  ExpectOneLine(result.out, "preview done: ", " frames in ");
  EXPECT_GT(std::stol(result.out.substr(std::string("preview done: ").size())), 0) << result.out;
  // The leading comma and blank matter: without them "10 frames failed" would match too.
  EXPECT_NE(result.out.find(", 0 frames failed"), std::string::npos) << result.out;
}

// Without a display the dialogs have nothing to show: each returns at once, successfully.
TEST_F(AcquisitionTest, DialogsEndCleanlyWithoutADisplay) {
  for (const char* page : {"analog", "image", "format"}) {
    const CliResult dialog = Run({"dialog", page});
    EXPECT_EQ(dialog.status, 0) << page << ": " << dialog.err;
    EXPECT_EQ(dialog.err, "") << page;
  }
  // An unknown page is a usage error, so success above is not simply what any page name gets.
  EXPECT_EQ(Run({"dialog", "colour"}).status, 2);
}

// Each reference lands in the file beside the other, and the file loads again.
TEST_F(AcquisitionTest, MaskReferencesRoundTripThroughTheFile) {
  const CliResult save = Run({"mask", "save", Path("m.mask")});
  ASSERT_EQ(save.status, 0) << save.err;
  const std::string neutral = Slurp(Path("m.mask"));
  // The explicit length keeps the closing NUL in the expected header; a plain literal would stop
  // at 15 characters.
  EXPECT_EQ(neutral.compare(0, 16, std::string("QORMEX MASK7200\0", 16)), 0);

  // Dark and white go into the same file one after the other. Each must change its content but not
  // its size.
  ASSERT_EQ(Run({"mask", "dark", "-f", Path("m.mask")}).status, 0);
  const std::string dark = Slurp(Path("m.mask"));
  EXPECT_EQ(dark.size(), neutral.size());
  EXPECT_NE(dark, neutral) << "the dark reference is in the file";

  ASSERT_EQ(Run({"mask", "white", "-f", Path("m.mask")}).status, 0);
  const std::string both = Slurp(Path("m.mask"));
  EXPECT_EQ(both.size(), neutral.size());
  EXPECT_NE(both, dark) << "the white reference is in the file";

  const CliResult load = Run({"mask", "load", Path("m.mask")});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_NE(load.out.find("is valid"), std::string::npos) << load.out;

  // Half a file must be refused by the load that has just accepted the whole one.
  std::filesystem::resize_file(Path("m.mask"), neutral.size() / 2);
  ExpectNamedFailure(Run({"mask", "load", Path("m.mask")}), {"Zintor_LoadMaskFile"});
}

TEST_F(AcquisitionTest, MaskReferencesNeedFullFrames) {
  // With this setting each side shrinks to a quarter: 3856 / 4 = 964 and 2764 / 4 = 691.
  const CliResult result = Run({"mask", "white", "-f", Path("w.mask"), "-s", "subsample=2"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("mask references need full 3856 x 2764 frames; this camera delivers 964 x 691"),
            std::string::npos)
      << result.err;
}

// Another process holds camera 0: this test process claims it in the shared table the program uses.
TEST_F(AcquisitionTest, BusyCameraIsRefused) {
  ::setenv("ZINTOR_SHARED_SECTION", env_["ZINTOR_SHARED_SECTION"].c_str(), 1);
  // The variable is set to the value Run() hands the child before the name is asked for, so both
  // processes meet in one section.
  const std::string section = platform::SharedSectionName(kSharedSectionName);
  platform::SharedMemory memory;
  ASSERT_TRUE(memory.OpenOrCreate(section, kSharedSectionSize));
  // The claim has to stand before the program starts. The same owner value is needed again for the
  // release.
  OwnerTable(memory).Claim(0, 0x5EED);

  const CliResult result = Run({"snapshot", "-o", Path("busy.bmp")});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("camera 0 is in use by another process"), std::string::npos) << result.err;
  // The refusal must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("busy.bmp")));

  const CliResult list = Run({"list"});
  EXPECT_EQ(list.status, 0);
  // The blank after the 0 ties the match to the whole first column.
  const std::string row = LineStarting(list.out, "0 ");
  EXPECT_NE(row.find("in use by another process"), std::string::npos) << list.out;
  // TearDown deletes only the directory, so the claim and the section are cleared here.
  OwnerTable(memory).Release(0, 0x5EED);
  platform::SharedMemory::Remove(section);
}

}  // namespace
