// Timed AVI recordings through the exports: the file as a reader sees it,
// recordings that end early, full disks, and changes while recording.
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <thread>

#include "acquisition_fixture.h"
#include "output/avi_reader.h"
#include "output/image_decoders.h"
#include "output/output_test_support.h"

namespace {

constexpr uint32_t kHeaderBytes = 232;
constexpr uint32_t kWaitMs = 20000;

uint32_t FrameBytes(int32_t width, int32_t height) { return ((width * 3 + 3) & ~3) * height; }

bool WaitUntil(const std::function<bool()>& done, uint32_t timeoutMs = kWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A finished file: sound chunk tree, idx1 pointing at every frame, header
// counts and sizes that agree with it.
struct Recorded {
  std::string error;
  std::vector<avi_test::FrameRef> frames;
  uint32_t microSecPerFrame = 0;
};

Recorded ReadRecording(const std::string& path, uint32_t frameBytes) {
  Recorded r;
  avi_test::AviFile avi(output_test::ReadBytes(path));
  if (avi.Length() < kHeaderBytes) return r.error = "no file", r;
  if (!(r.error = avi.Parse()).empty()) return r;
  r.frames = avi.LegacyFrames(&r.error);
  if (!r.error.empty()) return r;
  const auto n = static_cast<uint32_t>(r.frames.size());
  if (avi.U32(4) != avi.Length() - 8) r.error = "RIFF size";
  if (avi.U32(48) != n || avi.U32(140) != n) r.error = "frame counts";
  if (avi.U32(224) != 4 + n * (frameBytes + 8)) r.error = "movi size";
  for (const auto& f : r.frames)
    if (f.size != frameBytes) r.error = "frame size";
  r.microSecPerFrame = avi.U32(32);
  return r;
}

class Record : public AcquisitionFixture {
 protected:
  bool Recording(int32_t h) { return Camera(h).RecordingRuns(); }
  // Waits until the staging file in `folder` holds `frames` frames.
  static bool WaitForFrames(const output_test::ScratchFolder& folder, uint32_t frames, uint32_t frameBytes) {
    return WaitUntil([&] { return folder.Bytes() >= kHeaderBytes + uint64_t{frames} * (frameBytes + 8); });
  }
  static std::vector<uint8_t> FrameAt(const std::string& path, const avi_test::FrameRef& f) {
    const auto bytes = output_test::ReadBytes(path);
    return std::vector<uint8_t>(bytes.begin() + f.dataPos, bytes.begin() + f.dataPos + f.size);
  }
  // The 24-bit bottom-up frame the current output image should give.
  static std::vector<uint8_t> ExpectedFrame(CZintor& camera, const CDibImage& output) {
    platform::CriticalSectionGuard frame(camera.frameLock);
    const int32_t stride = (output.width * 3 + 3) & ~3;
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * output.height);
    for (int32_t r = 0; r < output.height; ++r)
      for (int32_t c = 0; c < output.width; ++c)
        output_test::ExpectedBgr8(output, output.height - 1 - r, c, &bytes[size_t(r) * stride + 3 * c]);
    return bytes;
  }

  output_test::ScratchFolder folder_;
};

TEST_F(Record, TwoSecondRecordingIsACompleteFileAtItsMeasuredRate) {
  const int32_t h = OpenWith(64, 48, 24);
  const std::string path = folder_.Path("two.avi");
  ASSERT_EQ(Zintor_Record(h, path.c_str(), 2000, 0), 1);
  EXPECT_EQ(Camera(h).runMode.load(), kRunPreview);
  ASSERT_TRUE(WaitUntil([&] { return !Recording(h); }));
  const uint32_t f = FrameBytes(64, 48);
  const Recorded r = ReadRecording(path, f);
  ASSERT_EQ(r.error, "");
  const auto n = static_cast<uint32_t>(r.frames.size());
  ASSERT_GE(n, 2u);
  // The frames span a little over the two seconds asked for.
  EXPECT_GE(uint64_t{n} * r.microSecPerFrame, 2'000'000u - n);
  EXPECT_LT(uint64_t{n} * r.microSecPerFrame, 10'000'000u);
  // A still scene: every frame is the output image, rows bottom-up.
  const auto expected = ExpectedFrame(Camera(h), *Camera(h).image24);
  EXPECT_EQ(FrameAt(path, r.frames.front()), expected);
  EXPECT_EQ(FrameAt(path, r.frames.back()), expected);
  if (avi_test::HaveProbe()) {
    const avi_test::ProbeResult probe = avi_test::Probe(path);
    EXPECT_EQ(probe.frames, static_cast<int>(n));
    EXPECT_EQ(probe.width, 64);
    EXPECT_EQ(probe.height, 48);
  }
  // The preview goes on after the recording.
  EXPECT_EQ(Camera(h).runMode.load(), kRunPreview);
  EXPECT_TRUE(Errors(h).empty());
}

// Duration 0: the first frame sets the end, the next one is past it.
TEST_F(Record, EveryDepthRecordsTwentyFourBitFrames) {
  for (int32_t bits : output_test::kAllDepths) {
    SCOPED_TRACE(bits);
    const int32_t h = OpenWith(41, 30, bits);
    const std::string path = folder_.Path("d" + std::to_string(bits) + ".avi");
    ASSERT_EQ(Zintor_Record(h, path.c_str(), 0, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return !Recording(h); }));
    const Recorded r = ReadRecording(path, FrameBytes(41, 30));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.frames.size(), 2u);
    CZintor& camera = Camera(h);
    const CDibImage* outputs[] = {camera.image8.get(),  camera.image16.get(), camera.image24.get(),
                                  camera.image32.get(), camera.image48.get(), camera.image64.get()};
    const CDibImage& output = *outputs[bits / 8 - 1 - (bits > 32) - (bits > 48)];
    ASSERT_EQ(output.bitCount, bits);
    EXPECT_EQ(FrameAt(path, r.frames[0]), ExpectedFrame(camera, output));
    Release(h);
  }
}

// Stopping the preview, closing or releasing before the time is up keeps
// the frames written so far in a complete file.
TEST_F(Record, RecordingStoppedEarlyIsFinalised) {
  const uint32_t f = FrameBytes(64, 48);
  for (const std::string stop : {"StopPreview", "Close", "Release"}) {
    SCOPED_TRACE(stop);
    const output_test::ScratchFolder folder;
    const int32_t h = OpenWith(64, 48, 24);
    const std::string path = folder.Path(stop + ".avi");
    ASSERT_EQ(Zintor_Record(h, path.c_str(), 600000, 0), 1);
    ASSERT_TRUE(WaitForFrames(folder, 3, f));
    if (stop == "StopPreview") {
      EXPECT_EQ(Zintor_StopPreview(h), 1);
    } else if (stop == "Close") {
      EXPECT_EQ(Zintor_Close(h), 1);
    } else {
      Release(h);
    }
    const Recorded r = ReadRecording(path, f);
    ASSERT_EQ(r.error, "");
    EXPECT_GE(r.frames.size(), 3u);
    // Fewer than two frames' time is not measured; more keep a real rate.
    EXPECT_GT(r.microSecPerFrame, 0u);
    if (stop != "Release") {
      EXPECT_FALSE(Recording(h));
      EXPECT_EQ(Camera(h).runMode.load(), kRunIdle);
      Release(h);
    }
  }
}

TEST_F(Record, SecondRecordingWhileOneRunsIsRefused) {
  const int32_t h = OpenWith(64, 48, 24);
  const std::string first = folder_.Path("first.avi"), second = folder_.Path("second.avi");
  ASSERT_EQ(Zintor_Record(h, first.c_str(), 600000, 0), 1);
  EXPECT_EQ(Zintor_Record(h, second.c_str(), 1000, 0), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_FILE});
  EXPECT_TRUE(Recording(h));
  ASSERT_TRUE(WaitForFrames(folder_, 2, FrameBytes(64, 48)));
  EXPECT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_EQ(ReadRecording(first, FrameBytes(64, 48)).error, "");
  EXPECT_FALSE(std::filesystem::exists(second));
  // Once it has ended, the next one starts.
  EXPECT_EQ(Zintor_Record(h, second.c_str(), 0, 0), 1);
  ASSERT_TRUE(WaitUntil([&] { return !Recording(h); }));
  EXPECT_EQ(ReadRecording(second, FrameBytes(64, 48)).error, "");
}

TEST_F(Record, BadPathsAndPreviewStateAreReported) {
  const int32_t h = OpenWith(64, 48, 24);
  EXPECT_EQ(Zintor_Record(h, "", 100, 0), 0);
  EXPECT_EQ(Zintor_Record(h, nullptr, 100, 0), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{ZINTOR_ERR_ARGUMENT, ZINTOR_ERR_ARGUMENT}));
  // A missing folder stops a preview that ran before.
  ASSERT_EQ(Zintor_StartPreview(h), 1);
  EXPECT_EQ(Zintor_Record(h, folder_.Path("none/x.avi").c_str(), 100, 0), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_FILE});
  EXPECT_EQ(Camera(h).runMode.load(), kRunIdle);
  // Capture mode refuses the preview and stays.
  ASSERT_EQ(Zintor_Capture(h), 1);
  EXPECT_EQ(Zintor_Record(h, folder_.Path("c.avi").c_str(), 100, 0), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{ZINTOR_ERR_FILE, ZINTOR_ERR_NOT_READY}));
  EXPECT_EQ(Camera(h).runMode.load(), kRunCapture);
}

// A full disk ends the recording: the complete frames are finalised, code 12
// is pushed and posted.
TEST_F(Record, WriteErrorEndsTheRecordingWithTheCompleteFrames) {
  const uint32_t f = FrameBytes(64, 48);
  const int32_t h = OpenWith(64, 48, 24);
  const std::string path = folder_.Path("full.avi");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = kHeaderBytes + 3 * (f + 8) + 8 + 3 * 16 + f / 2;  // three frames and their index
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool started = Zintor_Record(h, path.c_str(), 600000, 0) == 1;
  const bool ended = started && WaitUntil([&] { return !Recording(h); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  ASSERT_TRUE(started);
  ASSERT_TRUE(ended);
  const Recorded r = ReadRecording(path, f);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.frames.size(), 3u);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_FILE});
  const auto posted = DrainMessages();
  EXPECT_NE(std::find(posted.begin(), posted.end(), ZINTOR_ERR_FILE), posted.end());
  EXPECT_EQ(Camera(h).runMode.load(), kRunPreview);
}

// A change of colour mode while recording is followed at the same size; a
// change to an image of another size ends the recording cleanly.
TEST_F(Record, ColourModeChangesNeverCorruptTheFile) {
  const uint32_t f = FrameBytes(64, 48);
  {
    const output_test::ScratchFolder folder;
    const int32_t h = OpenWith(64, 48, 32);
    ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);  // a 32-bit output of the same size
    ASSERT_EQ(Zintor_SetColorMode(h, 24), 1);
    const std::string path = folder.Path("same.avi");
    ASSERT_EQ(Zintor_Record(h, path.c_str(), 600000, 0), 1);
    ASSERT_TRUE(WaitForFrames(folder, 2, f));
    ASSERT_EQ(Zintor_SetColorMode(h, 32), 1);
    ASSERT_TRUE(WaitForFrames(folder, 5, f));
    EXPECT_TRUE(Recording(h));
    EXPECT_EQ(Zintor_StopPreview(h), 1);
    const Recorded r = ReadRecording(path, f);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(FrameAt(path, r.frames.back()), ExpectedFrame(Camera(h), *Camera(h).image32));
    Release(h);
  }
  {
    const output_test::ScratchFolder folder;
    const int32_t h = OpenWith(32, 24, 32);
    ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);  // a 32-bit output of another size
    ASSERT_EQ(Zintor_SetCaptureWindowEx(h, sensor::kWidth, 0, 64, sensor::kHeight, 0, 48), 1);
    ASSERT_EQ(Zintor_SetColorMode(h, 24), 1);
    const std::string path = folder.Path("other.avi");
    ASSERT_EQ(Zintor_Record(h, path.c_str(), 600000, 0), 1);
    ASSERT_TRUE(WaitForFrames(folder, 2, f));
    ASSERT_EQ(Zintor_SetColorMode(h, 32), 1);
    ASSERT_TRUE(WaitUntil([&] { return !Recording(h); }));
    const Recorded r = ReadRecording(path, f);
    ASSERT_EQ(r.error, "");
    EXPECT_GE(r.frames.size(), 2u);
    const auto codes = Errors(h);
    EXPECT_NE(std::find(codes.begin(), codes.end(), ZINTOR_ERR_FILE), codes.end());
  }
}

}  // namespace
