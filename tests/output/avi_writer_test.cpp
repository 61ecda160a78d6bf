/*
 * Records generated frames with CAviWriter into a temporary folder, then reads the finished file
 * back to check its layout, indexes and timing. A test goes through Begin, AddFrame and Finish,
 * after which Load parses the chunk tree and the frame lookups lead to the stored pixels. Since a
 * frame's pattern depends on its number, lost or swapped frames show up. Small RIFF limits bring
 * on the OpenDML form after a few frames, and a file size limit plays the full disk. Where ffprobe
 * is installed, some files are also checked with it.
 */
#include "output/avi_writer.h"

#include "output/avi_reader.h"
#include "output/frame_convert.h"
#include "output/pixel_rows.h"
#include "output/record_timing.h"
#include "output/output_test_support.h"

namespace {

using avi_test::AviFile;
using avi_test::Code;
using avi_test::FrameRef;

class AviWriter : public output_test::TempFolder {
 protected:
  // Frame i filled with a pattern of its own.
  static std::vector<uint8_t> Frame(uint32_t frameBytes, uint32_t i) {
    std::vector<uint8_t> pixels(frameBytes);
    // 31 is odd, so the first byte, i * 31 modulo 256, differs between any two frame numbers below
    // 256.
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(i * 31 + k * 7);
    return pixels;
  }
  // Adds up the results of AddFrame, so the sum is the number of frames taken. It carries on after
  // a refusal, which lets the full-disk tests see that later frames are refused too.
  static int Record(CAviWriter& writer, uint32_t from, uint32_t count) {
    int written = 0;
    for (uint32_t i = from; i < from + count; ++i) written += writer.AddFrame(Frame(writer.FrameBytes(), i).data());
    return written;
  }
  // A damaged tree is reported but the file is still returned: ASSERT needs a function that
  // returns void.
  AviFile Load(const std::string& path) {
    AviFile file(output_test::ReadBytes(path));
    const std::string error = file.Parse();
    EXPECT_EQ(error, "");
    return file;
  }
  // Each frame reached through `frames` holds the pattern of its number.
  static void ExpectFramesInOrder(const AviFile& file, const std::vector<FrameRef>& frames, uint32_t frameBytes) {
    // An empty or shortened list passes, so callers check the error text or the count as well. The
    // size is compared first to keep memcmp within the frame.
    for (uint32_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(frames[i].size, frameBytes);
      const auto expected = Frame(frameBytes, i);
      ASSERT_EQ(0, std::memcmp(file.At(frames[i].dataPos), expected.data(), expected.size())) << "frame " << i;
    }
  }
};

TEST_F(AviWriter, FinishedFileHasTheClassicLayout) {
  CAviWriter writer;
  const std::string path = Path("r.avi");
  ASSERT_EQ(writer.Begin(path.c_str(), 5, 4), 1);
  EXPECT_FALSE(platform::FileExists(path));  // only at Finish
  // Five pixels take 15 bytes, padded to a stride of 16, so a frame has 64 bytes and its chunk,
  // with the 8-byte header, 72.
  const uint32_t F = 16 * 4, C = F + 8;
  ASSERT_EQ(writer.FrameBytes(), F);
  ASSERT_EQ(Record(writer, 0, 3), 3);
  // The rate is in hundredths of a frame per second: 1500 is 15 frames, giving 100,000,000 / 1500
  // = 66,666 microseconds per frame in the main header.
  ASSERT_EQ(writer.Finish(1500), 1);
  EXPECT_EQ(Entries().size(), 1u);

  AviFile avi = Load(path);
  const uint32_t n = 3;
  // 232 bytes of headers, three chunks of 72 and an index of 8 + 48 make 504.
  ASSERT_EQ(avi.Length(), 232 + n * C + 8 + 16 * n);
  // Pairs of file offset and expected 32-bit word. The stream's rate is the fraction 10,000,000 /
  // 666,666, about 15, while the bytes per second at offset 36 stay at 30 chunks whatever rate was
  // measured. The header list's 200 bytes from offset 20 end at 220, where the movi list begins.
  const std::pair<uint32_t, uint32_t> words[] = {
      {0, Code("RIFF")}, {4, static_cast<uint32_t>(avi.Length() - 8)}, {8, Code("AVI ")}, {12, Code("LIST")},
      {16, 200}, {20, Code("hdrl")}, {24, Code("avih")}, {28, 56}, {32, 66'666}, {36, C * 30}, {40, 0},
      {44, 0x00010010}, {48, n}, {52, 0}, {56, 1}, {60, C}, {64, 5}, {68, 4}, {72, 0}, {84, 0}, {88, Code("LIST")},
      {92, 124}, {96, Code("strl")}, {100, Code("strh")}, {104, 64}, {108, Code("vids")}, {112, Code("DIB ")},
      {116, 0}, {120, 0}, {124, 0}, {128, 666'666}, {132, 10'000'000}, {136, 0}, {140, n}, {144, C}, {148, 0},
      {152, 0}, {156, 0}, {168, 0}, {172, Code("strf")}, {176, 40}, {180, 40}, {184, 5}, {188, 4},
      {192, 1 | 24 << 16}, {196, 0}, {200, 0}, {216, 0}, {220, Code("LIST")}, {224, 4 + n * C}, {228, Code("movi")},
      {232, Code("00db")}, {236, F}, {232 + n * C, Code("idx1")}, {236 + n * C, 16 * n},
  };
  for (const auto& [offset, value] : words) EXPECT_EQ(avi.U32(offset), value) << "offset " << offset;
  for (uint32_t i = 0; i < n; ++i) {
    // The entries begin behind the idx1 header, which itself sits at 232 + n * C.
    const uint64_t e = 240 + n * C + 16 * i;
    EXPECT_EQ(avi.U32(e), Code("00db"));
    // The flag marks a key frame; uncompressed frames can all be decoded on their own.
    EXPECT_EQ(avi.U32(e + 4), 0x10u);
    EXPECT_EQ(avi.U32(e + 8), 4 + i * C);
    EXPECT_EQ(avi.U32(e + 12), F);
  }
  std::string error;
  ExpectFramesInOrder(avi, avi.LegacyFrames(&error), F);
  EXPECT_EQ(error, "");
  if (avi_test::HaveProbe()) {
    const auto probe = avi_test::Probe(path);
    EXPECT_EQ(probe.frames, 3);
    EXPECT_EQ(probe.width, 5);
    EXPECT_EQ(probe.height, 4);
    // Packets carry no chunk header, so F is counted here and not C.
    EXPECT_EQ(probe.streamBytes, 3u * F);
  }
}

TEST_F(AviWriter, FrameSizesFollowTheStride) {
  CAviWriter writer;
  ASSERT_EQ(writer.Begin(Path("a.avi").c_str(), 482, 3), 1);
  // 482 * 3 = 1446 bytes are padded to 1448.
  EXPECT_EQ(writer.FrameBytes(), 1448u * 3);
  // Full sensor size: the header numbers without writing any frame.
  ASSERT_EQ(writer.Begin(Path("b.avi").c_str(), 3856, 2764), 1);
  // 3856 * 3 = 11,568 is already a multiple of four, so no padding is added: 11,568 * 2764 =
  // 31,973,952.
  EXPECT_EQ(writer.FrameBytes(), 31'973'952u);
  ASSERT_EQ(writer.Finish(0), 1);
  AviFile avi = Load(Path("b.avi"));
  EXPECT_EQ(avi.U32(60), 31'973'960u);   // suggested buffer of the main header
  EXPECT_EQ(avi.U32(144), 31'973'960u);  // and of the stream header
  // 30 chunks of 31,973,960 bytes, which still fits into 32 bits.
  EXPECT_EQ(avi.U32(36), 959'218'800u);
  EXPECT_EQ(Entries().size(), 1u);  // the reset of the second Begin removed the first file
}

TEST_F(AviWriter, EarlyOrEmptyFinishGivesACompleteFile) {
  CAviWriter writer;
  const std::string path = Path("e.avi");
  ASSERT_EQ(writer.Begin(path.c_str(), 8, 8), 1);
  ASSERT_EQ(writer.Finish(0), 1);
  AviFile avi = Load(path);
  // The 232 header bytes and the 8-byte header of an empty idx1. The RIFF size leaves out its own
  // 8 bytes, and the movi list holds just its type code.
  EXPECT_EQ(avi.Length(), 240u);
  EXPECT_EQ(avi.U32(4), 232u);
  EXPECT_EQ(avi.U32(224), 4u);
  EXPECT_EQ(avi.U32(232), Code("idx1"));
  EXPECT_EQ(avi.U32(236), 0u);
  // No measured rate keeps the nominal timing.
  EXPECT_EQ(avi.U32(32), 33'333u);
  EXPECT_EQ(avi.U32(128), 333'333u);
  EXPECT_EQ(writer.AddFrame(Frame(writer.FrameBytes(), 0).data()), 0);  // closed
  EXPECT_EQ(writer.Finish(0), 0);

  // A writer destroyed while recording finalises what it has.
  {
    // The inner scope ends the writer's life before the file is loaded; the destructor is what
    // completes it.
    CAviWriter dropped;
    ASSERT_EQ(dropped.Begin(Path("d.avi").c_str(), 8, 8), 1);
    ASSERT_EQ(Record(dropped, 0, 2), 2);
  }
  EXPECT_EQ(Load(Path("d.avi")).U32(48), 2u);
  // Reset abandons the recording and leaves no file.
  ASSERT_EQ(writer.Begin(Path("x.avi").c_str(), 8, 8), 1);
  ASSERT_EQ(Record(writer, 0, 1), 1);
  writer.Reset();
  EXPECT_FALSE(platform::FileExists(Path("x.avi")));
  // The two finished recordings, e.avi and d.avi, remain.
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(AviWriter, BadPathsFailAtBegin) {
  CAviWriter writer;
  // A failed Begin must leave the writer closed and the folder empty. The cases are an empty path,
  // a null path, a missing folder and a width of zero.
  EXPECT_EQ(writer.Begin("", 8, 8), 0);
  EXPECT_EQ(writer.Begin(nullptr, 8, 8), 0);
  EXPECT_EQ(writer.Begin(Path("missing/r.avi").c_str(), 8, 8), 0);
  EXPECT_EQ(writer.Begin(Path("r.avi").c_str(), 0, 8), 0);
  EXPECT_FALSE(writer.IsOpen());
  // An 8 x 8 frame needs 24 * 8 = 192 bytes, so the buffer is large enough and the refusal comes
  // from the closed writer.
  EXPECT_EQ(writer.AddFrame(std::vector<uint8_t>(256).data()), 0);
  EXPECT_TRUE(Entries().empty());
}

// The record thread's road: 16-bit output images converted, appended and
// timed; 0x0FFF arrives as 0xFF in all three channels, bottom-up.
TEST_F(AviWriter, RecordedTwelveBitFramesThroughTheConverter) {
  CDibImage output, frame;
  ASSERT_EQ(output.Create(6, 2, 16), 1);
  ASSERT_EQ(frame.Create(6, 2, 24), 1);
  // The 12-bit values lose their low four bits on the way to 8 bits: 0x0FFF becomes 0xFF and
  // 0x0120 becomes 0x12.
  output::PutWord(output.Row(0), 0x0FFF);   // first sensor row
  output::PutWord(output.Row(1), 0x0120);
  const std::string path = Path("rec.avi");
  CAviWriter writer;
  ASSERT_EQ(writer.Begin(path.c_str(), 6, 2), 1);
  CRecordTiming timing(0);
  uint32_t now = 1000;
  bool done = false;
  // The timing decides when to stop, not a fixed count; with 40 ms between frames the file ends up
  // with two.
  while (!done) {
    ASSERT_EQ(ConvertFrameTo24(output, &frame), 1);
    ASSERT_EQ(writer.AddFrame(frame.bits), 1);
    done = timing.FrameWritten(now += 40);
  }
  ASSERT_EQ(writer.Finish(timing.Rate()), 1);
  AviFile avi = Load(path);
  EXPECT_EQ(avi.U32(48), 2u);
  // The expected rate is 2 * 100,000 / 40 = 5000 hundredths, or 20,000 microseconds per frame.
  EXPECT_EQ(avi.U32(32), 100'000'000u / (2 * 100'000 / 40));
  std::string error;
  const auto frames = avi.LegacyFrames(&error);
  ASSERT_EQ(frames.size(), 2u);
  const uint8_t* data = avi.At(frames[1].dataPos);
  // Six pixels take 18 bytes, padded to 20.
  const uint32_t stride = 20;
  EXPECT_EQ(data[stride], 0xFF);  // memory row 1 of the file is the first sensor row
  EXPECT_EQ(data[stride + 1], 0xFF);
  EXPECT_EQ(data[stride + 2], 0xFF);
  // Memory row 0 is the bottom of the picture and comes from the last sensor row, 0x0120.
  EXPECT_EQ(data[0], 0x12);
}

TEST(AviRate, MeasuredRateIsNeverADivisorOfZero) {
  // Arguments are frames and milliseconds: 150 frames in 10 seconds are 15 per second, or 1500
  // hundredths.
  EXPECT_EQ(CAviWriter::MeasuredRate(150, 10'000), 1500u);
  // Without frames or without elapsed time the result is 0, which Finish takes as "not measured"
  // and answers with the nominal timing.
  EXPECT_EQ(CAviWriter::MeasuredRate(0, 10'000), 0u);
  EXPECT_EQ(CAviWriter::MeasuredRate(5, 0), 0u);
  // 100,000 / 2,000,000 would round down to 0 and be mistaken for "not measured", so the smallest
  // measured rate is 1.
  EXPECT_EQ(CAviWriter::MeasuredRate(1, 2'000'000), 1u);  // slower than 0.01 per second
  // The product 100,000 * 100,000 is 10,000,000,000 and needs 64 bits before the division by 1000.
  EXPECT_EQ(CAviWriter::MeasuredRate(100'000, 1000), 10'000'000u);  // no 32-bit overflow
}

// A disk that fills up: the frame that did not fit is cut off, the complete
// ones are finalised, and when even the index does not fit the last frames
// make room for it.
TEST_F(AviWriter, FullDiskKeepsTheCompleteFrames) {
  struct Case {
    uint64_t extraBytes;  // room beyond three frames
    uint32_t framesKept;
  };
  // The index of three frames takes 8 + 48 = 56 bytes. 4000 bytes hold it, though not a fourth
  // chunk of 12,296; 20 bytes do not, so the third frame gives way.
  for (const Case& c : {Case{4000, 3}, Case{20, 2}}) {
    SCOPED_TRACE(c.extraBytes);
    const std::string path = Path("full.avi");
    const uint32_t C = 64 * 3 * 64 + 8;
    const int status = output_test::RunWithFileSizeLimit(232 + 3 * C + c.extraBytes, [&] {
      CAviWriter writer;
      if (!writer.Begin(path.c_str(), 64, 64)) return 100;
      const int written = Record(writer, 0, 5);
      // One more attempt after the failure; it has to be refused as well.
      const int again = writer.AddFrame(Frame(writer.FrameBytes(), 9).data());
      // Packs three results into one number: 3 frames * 10, 0 for the extra attempt and 1 for
      // Finish give 31. A failed Begin gives 100 instead.
      return written * 10 + again * 100 + writer.Finish(3000);
    });
    EXPECT_EQ(status, 31);  // three frames written, the rest refused, finished
    AviFile avi = Load(path);
    // The main header and the stream header must both be lowered to the frames that were kept.
    EXPECT_EQ(avi.U32(48), c.framesKept);
    EXPECT_EQ(avi.U32(140), c.framesKept);
    std::string error;
    const auto frames = avi.LegacyFrames(&error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(frames.size(), c.framesKept);
  }
}

TEST_F(AviWriter, LongRecordingContinuesInOpenDml) {
  const uint64_t limit = 2048;
  const std::string path = Path("long.avi");
  // Four chunks of 392 bytes make a file of 232 + 1568 + 72 = 1872 bytes, within 2048. A fifth
  // would add 392 + 16 and reach 2280.
  const uint32_t C = 48 * 8 + 8;
  // 16 x 8 frames; whether the writer went on in OpenDML.
  const auto record = [&](uint64_t riffLimit, uint32_t frames) {
    CAviWriter writer(riffLimit);
    EXPECT_EQ(writer.Begin(path.c_str(), 16, 8), 1);
    EXPECT_EQ(Record(writer, 0, frames), static_cast<int>(frames));
    EXPECT_EQ(writer.Finish(3000), 1);
    return writer.Extended();
  };
  // Exactly what fits the limit stays classic, byte for byte.
  EXPECT_FALSE(record(limit, 4));
  const auto atLimit = output_test::ReadBytes(path);
  EXPECT_EQ(atLimit.size(), 232 + 4 * C + 8 + 64);
  EXPECT_FALSE(record(CAviWriter::kDefaultRiffLimit, 4));
  // The limit itself leaves no trace in a file that stays below it.
  EXPECT_TRUE(output_test::ReadBytes(path) == atLimit);

  EXPECT_TRUE(record(limit, 21));
  AviFile avi = Load(path);
  // Four frames sit in the first RIFF. The other 17 need at least four more, since no more than
  // five chunks, 1960 bytes, fit under 2048.
  ASSERT_GE(avi.riffs.size(), 5u);
  for (size_t i = 0; i < avi.riffs.size(); ++i) {
    EXPECT_EQ(avi.riffs[i].type, Code(i == 0 ? "AVI " : "AVIX"));
    // The stored size leaves out the RIFF header, hence the + 8. The first RIFF may go 65,536
    // bytes over the limit, the later ones not at all.
    EXPECT_LE(avi.riffs[i].size + 8u, limit + (i == 0 ? 65536 : 0));
  }
  std::string error;
  const auto legacy = avi.LegacyFrames(&error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(legacy.size(), 4u);  // idx1 covers the first RIFF
  ExpectFramesInOrder(avi, legacy, C - 8);
  // error can be reused because a lookup writes to it only on failure.
  const auto all = avi.OpenDmlFrames(&error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(all.size(), 21u);
  ExpectFramesInOrder(avi, all, C - 8);
  const avi_test::Chunk* dmlh = avi.Find("LIST:hdrl/LIST:odml/dmlh");
  ASSERT_NE(dmlh, nullptr);
  // The total over all RIFFs stands here and in the stream header; the main header counts the
  // first RIFF alone.
  EXPECT_EQ(avi.U32(dmlh->Data()), 21u);
  const avi_test::Chunk* avih = avi.Find("LIST:hdrl/avih");
  const avi_test::Chunk* strh = avi.Find("LIST:hdrl/LIST:strl/strh");
  EXPECT_EQ(avi.U32(avih->Data() + 16), 4u);  // frames of the first RIFF
  EXPECT_EQ(avi.U32(strh->Data() + 32), 21u);
  EXPECT_EQ(avi.U32(avih->Data()), 33'333u);
  if (avi_test::HaveProbe()) {
    const auto probe = avi_test::Probe(path);
    EXPECT_EQ(probe.frames, 21);
    EXPECT_EQ(probe.streamBytes, 21u * (C - 8));
    // Played in order: frame i top-down is its pattern with the rows reversed.
    const auto played = avi_test::DecodeBgr(path);
    // A row of 16 pixels has 48 bytes and no padding, so decoded and stored frames are equally
    // long. The size must hold before the comparisons below read that far.
    ASSERT_EQ(played.size(), 21u * (C - 8));
    for (uint32_t i = 0; i < 21; ++i) {
      const auto expected = Frame(C - 8, i);
      for (uint32_t row = 0; row < 8; ++row)
        ASSERT_EQ(0, std::memcmp(played.data() + i * (C - 8) + row * 48, expected.data() + (7 - row) * 48, 48))
            << "frame " << i << " row " << row;
    }
  }
}

// A limit below one frame still puts one frame into every RIFF.
TEST_F(AviWriter, LimitBelowAFrameGivesOneFramePerRiff) {
  const std::string path = Path("tiny.avi");
  // 100 bytes are less than the 232 of the headers alone, so the limit is exceeded from the first
  // frame on.
  CAviWriter writer(100);
  ASSERT_EQ(writer.Begin(path.c_str(), 16, 8), 1);
  ASSERT_EQ(Record(writer, 0, 3), 3);
  ASSERT_EQ(writer.Finish(0), 1);
  AviFile avi = Load(path);
  EXPECT_EQ(avi.riffs.size(), 3u);
  std::string error;
  const auto all = avi.OpenDmlFrames(&error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(all.size(), 3u);
  ExpectFramesInOrder(avi, all, 48 * 8);
}

TEST_F(AviWriter, FullDiskDuringOpenDmlKeepsTheCompleteFrames) {
  const std::string path = Path("full.avi");
  // The 71,536 bytes cannot take 40 chunks of 392 bytes on top of the OpenDML header, but they
  // leave room to get beyond the first RIFF.
  const int status = output_test::RunWithFileSizeLimit(65536 + 6000, [&] {
    CAviWriter writer(2048);
    if (!writer.Begin(path.c_str(), 16, 8)) return 100;
    const int written = Record(writer, 0, 40);
    // The codes 100 and 101 for a failed Begin or Finish lie above the 40 frames, so the upper
    // bound below catches them.
    return writer.Finish(3000) ? written : 101;
  });
  // Four frames fill the first RIFF; a fifth shows that the disk filled up after the change to
  // OpenDML.
  ASSERT_GT(status, 4);
  ASSERT_LT(status, 40);
  AviFile avi = Load(path);
  std::string error;
  const auto all = avi.OpenDmlFrames(&error);
  EXPECT_EQ(error, "");
  EXPECT_GE(all.size(), 4u);
  // Frames that were written may still be given up to make room for the index, so fewer can remain
  // than AddFrame accepted.
  EXPECT_LE(all.size(), static_cast<size_t>(status));
  ExpectFramesInOrder(avi, all, 48 * 8);
  EXPECT_EQ(avi.U32(avi.Find("LIST:hdrl/LIST:odml/dmlh")->Data()), all.size());
  if (avi_test::HaveProbe()) {
    EXPECT_EQ(avi_test::Probe(path).frames, static_cast<int>(all.size()));
  }
}

}  // namespace
