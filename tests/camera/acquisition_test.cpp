// Snapshots, capture mode, image retrieval and the mode rules between them.
#include <cstring>

#include "acquisition_fixture.h"
#include "simcam/packet_log.h"
#include "simcam/scene.h"

namespace {

using Acquisition = AcquisitionFixture;

// Sensor window programmings in the camera's traffic since the last ClearLog.
int32_t WindowProgrammings() {
  // Counts writes to the output width register alone, so programming a whole window, however many
  // registers that takes, adds one.
  int32_t count = 0;
  for (const auto& write : simcam::SensorWrites(simcam::Simulator::Instance().Camera(0).Log()))
    count += write.address == sensor::kRegOutputWidth;
  return count;
}

// A null buffer with size 0 is valid for a snapshot: the frame stays in the instance's output
// image, frameReady is set, and a later GetImage copies it. The run mode is back at 0 by the time
// the snapshot returns.
TEST_F(Acquisition, SnapShotWithoutBufferLeavesTheFrameForGetImage) {
  const int32_t h = OpenWith(640, 480);
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 1), 1);
  EXPECT_EQ(Camera(h).runMode.load(), 0);
  EXPECT_EQ(Camera(h).frameReady.load(), 1);
  EXPECT_EQ(Sim(0).OpenHandles(), 0) << "a snapshot from idle closes its frame handle";

  const CDibImage& output = *Camera(h).image24;
  ASSERT_EQ(output.width, 640);
  ASSERT_EQ(output.height, 480);
  std::vector<uint8_t> buffer(output.ImageBytes());
  ASSERT_EQ(Zintor_GetImage(h, buffer.data(), static_cast<int32_t>(buffer.size()), 1), 1);
  EXPECT_EQ(buffer, Pixels(output));
  // Two all-black images would also compare equal, so at least one byte must differ from zero.
  EXPECT_NE(std::count(buffer.begin(), buffer.end(), 0), static_cast<ptrdiff_t>(buffer.size())) << "a real frame";
  EXPECT_TRUE(Errors(h).empty());
}

// The vector holds the full 640 * 3 * 480 = 921600 bytes and only the size passed is one short. A
// short size leaves two memory codes, from SnapShot and GetImage alike; a null pointer with enough
// size leaves one. Errors empties the stack, so each comparison sees its own call's codes.
TEST_F(Acquisition, BufferOneByteShortFailsWithMemoryTwice) {
  const int32_t h = OpenWith(640, 480);
  const int32_t exact = 640 * 3 * 480;
  std::vector<uint8_t> buffer(exact);
  EXPECT_EQ(Zintor_SnapShot(h, buffer.data(), exact - 1, 1), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{ZINTOR_ERR_MEMORY, ZINTOR_ERR_MEMORY}));
  EXPECT_EQ(Zintor_GetImage(h, buffer.data(), exact - 1, 0), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{ZINTOR_ERR_MEMORY, ZINTOR_ERR_MEMORY}));
  EXPECT_EQ(Zintor_GetImage(h, nullptr, exact, 0), 0);
  EXPECT_EQ(Errors(h), (std::vector<int32_t>{ZINTOR_ERR_MEMORY}));
  EXPECT_EQ(Zintor_SnapShot(h, buffer.data(), exact, 1), 1);
}

// A window handed to a preview also receives errors: the failed snapshot posts a message with
// wParam 0 and the code in lParam.
TEST_F(Acquisition, ShortBufferIsPostedToTheCallbackWindow) {
  const int32_t h = OpenWith(640, 480);
  platform::WindowHandle target = platform::CreateMessageWindow();
  std::vector<uint8_t> buffer(640 * 3 * 480);
  // The callback window stays set after the preview that stored it stopped.
  ASSERT_TRUE(PreviewInto(h, target, buffer, 1));
  ASSERT_EQ(Zintor_StopPreview(h), 1);
  // Frame messages the preview left in the queue would otherwise be read in place of the error
  // below.
  while (NextFrameMessage(target, 0)) {
  }
  EXPECT_EQ(Zintor_SnapShot(h, buffer.data(), static_cast<int32_t>(buffer.size()) - 1, 1), 0);
  const auto message = NextFrameMessage(target, 0);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->wParam, 0u);
  EXPECT_EQ(message->lParam, ZINTOR_ERR_MEMORY);
  platform::DestroyPlatformWindow(target);
}

// The log is cleared after OpenWith, so the one programming counted belongs to the first Capture;
// the second returns 1 without programming again. StopPreview ends capture mode as well, and after
// Close no frame handle is left.
TEST_F(Acquisition, CaptureTwicePreparesOnceAndKeepsTheHandleOpen) {
  const int32_t h = OpenWith(320, 240);
  Sim(0).ClearLog();
  EXPECT_EQ(Zintor_Capture(h), 1);
  EXPECT_EQ(Zintor_Capture(h), 1);
  EXPECT_EQ(WindowProgrammings(), 1);
  EXPECT_EQ(Camera(h).runMode.load(), 2);

  std::vector<uint8_t> buffer(320 * 3 * 240);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Zintor_SnapShot(h, buffer.data(), static_cast<int32_t>(buffer.size()), 0), 1);
  EXPECT_EQ(WindowProgrammings(), 1) << "snapshots in capture mode only capture";
  EXPECT_EQ(Sim(0).OpenHandles(), 1) << "the frame handle stays open in capture mode";
  EXPECT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_EQ(Camera(h).runMode.load(), 0);
  EXPECT_EQ(Zintor_Close(h), 1);
  EXPECT_EQ(Sim(0).OpenHandles(), 0);
  EXPECT_TRUE(Errors(h).empty());
}

// Each mode is entered from idle, tried against the others, then ended with StopPreview, which
// serves all three. Entering preview or capture again succeeds; a second Trigger is refused even
// in trigger mode.
TEST_F(Acquisition, OperationsOfAnotherModeAreRefused) {
  const int32_t h = OpenWith(320, 240);
  ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
  uint8_t buffer[16];
  struct Case {
    const char* mode;
    int32_t (*enter)(int32_t);
    int32_t runMode;
  };
  const Case cases[] = {
      {"preview", [](int32_t c) { return Zintor_StartPreview(c); }, 1},
      {"capture", [](int32_t c) { return Zintor_Capture(c); }, 2},
      {"trigger", [](int32_t c) { return Zintor_Trigger(c, nullptr, nullptr, 0, 0); }, 3},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.enter(h), 1) << c.mode;
    EXPECT_EQ(Errors(h), std::vector<int32_t>{}) << c.mode;
    const bool preview = c.runMode == 1, capture = c.runMode == 2;
    EXPECT_EQ(Zintor_Capture(h), capture ? 1 : 0) << c.mode;
    EXPECT_EQ(Zintor_Trigger(h, nullptr, nullptr, 0, 0), 0) << c.mode;
    EXPECT_EQ(Zintor_StartPreview(h), preview ? 1 : 0) << c.mode;
    EXPECT_EQ(Zintor_Preview(h), preview ? 1 : 0) << c.mode;
    if (!capture) {
      EXPECT_EQ(Zintor_SnapShot(h, buffer, 0, 0), 0) << c.mode;
    }
    // One code per refused call: in preview Capture, Trigger and SnapShot; in capture Trigger,
    // StartPreview and Preview; in trigger mode all five.
    const std::vector<int32_t> expected(capture ? 3 : preview ? 3 : 5, ZINTOR_ERR_NOT_READY);
    EXPECT_EQ(Errors(h), expected) << c.mode;
    EXPECT_EQ(Camera(h).runMode.load(), c.runMode) << c.mode << ": the refusals change nothing";
    // Window and mode changes wait for the mode to end.
    EXPECT_EQ(Zintor_SetCaptureWindowEx(h, sensor::kWidth, 0, 640, sensor::kHeight, 0, 480), 0) << c.mode;
    EXPECT_EQ(Zintor_SetDeviceNumber(h, 0), 0) << c.mode;
    // Drops the codes of the two refused setters, or the next round's check for an empty stack
    // after entry would fail.
    Errors(h);
    EXPECT_EQ(Zintor_StopPreview(h), 1) << c.mode;
    EXPECT_EQ(Camera(h).runMode.load(), 0) << c.mode;
  }
}

// A row takes 3856 * 3 = 11568 bytes, a multiple of four and so without padding, and 2764 rows
// make 31973952 bytes.
TEST_F(Acquisition, FullColourFrameFillsItsBufferInBothRowOrders) {
  const int32_t h = OpenWith(sensor::kWidth, sensor::kHeight);
  constexpr int32_t kStride = 11568;
  constexpr int32_t kBytes = 31973952;
  static_assert(kStride * sensor::kHeight == kBytes);
  std::vector<uint8_t> memoryOrder(kBytes), shownOrder(kBytes);
  ASSERT_EQ(Zintor_Capture(h), 1);
  // One byte short is refused in capture mode too, and the mode survives it: the next snapshot
  // succeeds without another Capture.
  EXPECT_EQ(Zintor_SnapShot(h, shownOrder.data(), kBytes - 1, 0), 0);
  ASSERT_EQ(Zintor_SnapShot(h, memoryOrder.data(), kBytes, 1), 1);
  // Copies the same frame again with the last argument 0, which gives the rows bottom up; 1 gives
  // them in memory order.
  ASSERT_EQ(Zintor_GetImage(h, shownOrder.data(), kBytes, 0), 1);
  const CDibImage& output = *Camera(h).image24;
  EXPECT_EQ(output.stride, kStride);
  EXPECT_EQ(memoryOrder, Pixels(output));
  EXPECT_EQ(shownOrder, BottomUp(output));
  EXPECT_NE(memoryOrder, shownOrder) << "the chart is not symmetric top to bottom";
}

// Mode 2 divides both sides by four: 3856 / 4 = 964 and 2764 / 4 = 691. The window is left as Open
// gives it, the whole sensor. The raw 8-bit image shrinks along with the output.
TEST_F(Acquisition, SubSamplingDividesTheFrame) {
  const int32_t h = Open();
  ASSERT_EQ(Zintor_SetColorMode(h, 24), 1);
  ASSERT_EQ(Zintor_SetSubSample(h, 2), 1);
  ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1);
  const CDibImage& output = *Camera(h).image24;
  EXPECT_EQ(output.width, 964);
  EXPECT_EQ(output.height, 691);
  EXPECT_EQ(Camera(h).image8->width, 964);
  std::vector<uint8_t> buffer(964 * 3 * 691);
  EXPECT_EQ(Zintor_GetImage(h, buffer.data(), static_cast<int32_t>(buffer.size()), 1), 1);
}

// Sensor lines longer than width / d (the output width rounds up) must not
// shear the frame: with light that depends on the column only, every row of
// an unsheared frame is the same.
TEST_F(Acquisition, OddWindowWidthsComeOutUnsheared) {
  // Modes 1 and 17 halve the width, 2 and 18 quarter it: 1002 / 2 = 501 and 1004 / 4 = 251. None
  // of the resulting widths is a multiple of four.
  const struct {
    int32_t width, height, subSample, frameWidth;
  } cases[] = {{1002, 600, 1, 501}, {1000, 600, 2, 250}, {1002, 602, 17, 501}, {1004, 600, 18, 251}};
  for (const auto& c : cases) {
    const int32_t h = OpenWith(c.width, c.height, 8);
    Sim(0).SetScene(std::make_shared<simcam::FunctionScene>(
        [](int32_t column, int32_t, simcam::FilterColour) { return static_cast<uint16_t>(256 + column); }));
    ASSERT_EQ(Zintor_SetSubSample(h, c.subSample), 1);
    ASSERT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1) << c.width;
    const CDibImage& frame = *Camera(h).image8;
    ASSERT_EQ(frame.width, c.frameWidth) << c.width;
    int32_t sheared = 0;
    // Compares frame.width bytes, one per 8-bit pixel, which leaves out any padding at the end of
    // a row.
    for (int32_t row = 1; row < frame.height; ++row)
      sheared += std::memcmp(frame.Row(row), frame.Row(0), static_cast<size_t>(frame.width)) != 0;
    EXPECT_EQ(sheared, 0) << c.width << " in mode " << c.subSample;
    // A uniform frame would pass the row comparison too, so the ramp must be visible from left to
    // right.
    EXPECT_LT(frame.Row(0)[0], frame.Row(0)[frame.width - 1]) << "the ramp arrived";
    Release(h);
  }
}

// Each colour mode has its raw and output image at the frame size.
TEST_F(Acquisition, EachColourModeMakesItsImages) {
  // The 8, 24 and 32-bit modes start from the 8-bit raw image, the 16, 48 and 64-bit modes from
  // the 16-bit one. At 8 and 16 bits raw and output are the same image, so both members are equal
  // there.
  const struct {
    int32_t bits;
    std::unique_ptr<CDibImage> CZintor::*raw;
    std::unique_ptr<CDibImage> CZintor::*output;
  } cases[] = {{8, &CZintor::image8, &CZintor::image8},    {16, &CZintor::image16, &CZintor::image16},
               {24, &CZintor::image8, &CZintor::image24},  {32, &CZintor::image8, &CZintor::image32},
               {48, &CZintor::image16, &CZintor::image48}, {64, &CZintor::image16, &CZintor::image64}};
  const int32_t h = OpenWith(200, 100);
  for (const auto& c : cases) {
    ASSERT_EQ(Zintor_SetColorMode(h, c.bits), 1);
    std::vector<uint8_t> buffer(200 * (c.bits / 8) * 100);
    ASSERT_EQ(Zintor_SnapShot(h, buffer.data(), static_cast<int32_t>(buffer.size()), 1), 1) << c.bits;
    CZintor& camera = Camera(h);
    EXPECT_EQ((camera.*c.raw)->width, 200) << c.bits;
    EXPECT_EQ((camera.*c.raw)->bitCount, c.bits == 8 || c.bits == 24 || c.bits == 32 ? 8 : 16) << c.bits;
    EXPECT_EQ((camera.*c.output)->bitCount, c.bits) << c.bits;
    EXPECT_EQ(camera.sharpenSource->bitCount, c.bits) << c.bits;
    EXPECT_EQ(buffer, Pixels(*(camera.*c.output))) << c.bits;
  }
}

TEST_F(Acquisition, FailedCaptureAndCopyReportFrameErrors) {
  const int32_t h = OpenWith(320, 240);
  Sim(0).FailNextTransfers(1);
  EXPECT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 0);
  EXPECT_EQ(Errors(h), std::vector<int32_t>{ZINTOR_ERR_ACQUISITION});
  EXPECT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1) << "the next capture reopens the device";
}

TEST_F(Acquisition, PreparationRefusals) {
  const int32_t h = OpenWith(320, 240);
  platform::WindowHandle other = platform::CreateMessageWindow();
  const int32_t second = Zintor_Initialize(other);
  handles_.push_back(second);
  while (Zintor_GetLastError(second) != 0) {
  }
  ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(Zintor_StartPreview(h), 1);
  EXPECT_EQ(Zintor_SnapShot(second, nullptr, 0, 0), 0) << "the camera is previewed by the first instance";
  // The same pair comes back below when the slot holds no camera, so the codes do not tell the two
  // cases apart.
  EXPECT_EQ(Errors(second), (std::vector<int32_t>{ZINTOR_ERR_NOT_READY, ZINTOR_ERR_NOT_AVAILABLE}));
  Release(h);  // releasing the previewing instance frees the camera
  EXPECT_EQ(Zintor_SnapShot(second, nullptr, 0, 0), 1);
  Release(second);
  platform::DestroyPlatformWindow(other);

  // Without a camera in the selected slot.
  ConfigureSimulator({3});
  const int32_t lonely = Open();
  EXPECT_EQ(Zintor_Capture(lonely), 0);
  EXPECT_EQ(Errors(lonely), (std::vector<int32_t>{ZINTOR_ERR_NOT_READY, ZINTOR_ERR_NOT_AVAILABLE}));
}

// Uses a bare object that never went through Zintor_Initialize. Six calls leave six codes in
// total, Close returns 1 even so, and the seventh PopError gives 0 for an empty stack.
TEST(AcquisitionWithoutDevice, EveryOperationReportsNotReady) {
  CZintor camera;
  uint8_t buffer[4];
  EXPECT_EQ(camera.Capture(), 0);
  EXPECT_EQ(camera.SnapShot(buffer, 4, 0), 0);
  EXPECT_EQ(camera.GetImage(buffer, 4, 0), 0);
  EXPECT_EQ(camera.Trigger(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(camera.StopPreview(), 0);
  EXPECT_EQ(camera.Close(), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(camera.PopError(), ZINTOR_ERR_NOT_READY) << i;
  EXPECT_EQ(camera.PopError(), 0);
}

}  // namespace
