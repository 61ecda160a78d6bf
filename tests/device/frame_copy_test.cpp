#include <gtest/gtest.h>

#include <numeric>

#include "device/ztr_sdk_lib.h"
#include "simcam/sim_test_support.h"

namespace {

// Frames with blanking around the effective window, which this camera never
// sends but the copies of the generic device handle.
class FrameCopyTest : public simtest::SimulatedCameraTest {
 protected:
  void SetUp() override {
    SimulatedCameraTest::SetUp();
    // 8 samples a line, 2 of them before the 5 effective ones; 1 blank line, then 4.
    ASSERT_EQ(device.SetupBuffers(8, 2, 5, 6, 1, 4, 2), kDeviceOk);
    source.resize(kFrameHeaderBytes + 2 * 8 * 6);
    std::iota(source.begin(), source.end(), 0);
  }
  // Byte b of sample `column` on source line `line`, for b bytes per sample.
  uint8_t Source(size_t line, size_t column, size_t byte = 0, const uint8_t* frame = nullptr) const {
    const size_t b = device.BytesPerSample();
    return (frame != nullptr ? frame : source.data())[(line * 8 + column) * b + byte];
  }
  CZTRSdkLib device;
  std::vector<uint8_t> source;
};

TEST_F(FrameCopyTest, EffectiveWindowIsCutOutOfTheFrame) {
  for (int32_t sixteenBit : {0, 1}) {
    device.sixteenBit = sixteenBit;
    const size_t b = device.BytesPerSample();
    std::vector<uint8_t> image(device.EffectiveFrameBytes());
    ASSERT_EQ(image.size(), 5 * 4 * b);
    ASSERT_EQ(device.CopyFrame(image.data(), source.data(), image.size(), 0), kDeviceOk);
    for (size_t i = 0; i < 4; ++i) {
      for (size_t j = 0; j < 5 * b; ++j) {
        EXPECT_EQ(image[i * 5 * b + j], Source(i + 1, 2 + j / b, j % b)) << sixteenBit << " " << i << "," << j;
      }
    }
  }
}

TEST_F(FrameCopyTest, RowsLandAtTheStrideAndGapsStayUntouched) {
  std::vector<uint8_t> image(7 * 3 + 5, 0xEE);
  ASSERT_EQ(device.CopyFrame(image.data(), source.data(), image.size(), 7), kDeviceOk);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(image[i * 7], Source(i + 1, 2));
    EXPECT_EQ(image[i * 7 + 4], Source(i + 1, 6));
    if (i < 3) {
      EXPECT_EQ(image[i * 7 + 5], 0xEE);
    }
  }
  EXPECT_EQ(device.CopyFrame(image.data(), source.data(), image.size(), 4), kDeviceNullDestination);
  EXPECT_EQ(device.CopyFrame(image.data(), source.data(), image.size() - 1, 7), kDeviceNullDestination);
}

TEST_F(FrameCopyTest, FrameFormatsSelectTheCopy) {
  std::vector<uint8_t> image(5 * 4);
  device.frameFormat = kFrameFormatInterlaced;
  std::copy(source.begin(), source.begin() + 8 * 6, device.frameBuffer);
  ASSERT_EQ(device.CopyCapturedFrame(image.data(), image.size()), kDeviceOk);
  // Lines 0 and 1 of the first field, then of the second, interleaved.
  const size_t order[] = {0, 2, 1, 3};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(image[i * 5], Source(order[i] + 1, 2)) << i;
  EXPECT_EQ(device.FetchFrame(image.data(), image.size()), kDeviceNullDestination) << "no stream ring yet";
}

TEST_F(FrameCopyTest, HeaderFormatSkipsTheHeaderWhenTheBufferHoldsIt) {
  std::vector<uint8_t> image(5 * 4);
  device.frameFormat = kFrameFormatHeader;
  // The 1024-pixel buffer cannot hold a header in front of the frame.
  EXPECT_EQ(device.CopyCapturedFrame(image.data(), image.size()), -1);
  // 4300 blank lines make the buffer large enough: 34816 pixels, 69632 bytes.
  ASSERT_EQ(device.SetupBuffers(8, 2, 5, 5000, 4300, 4, 2), kDeviceOk);
  ASSERT_GE(static_cast<size_t>(device.bufferBytes), kFrameHeaderBytes + 4304 * 8);
  for (int32_t k = 0; k < device.bufferBytes; ++k) device.frameBuffer[k] = static_cast<uint8_t>(k * 7);
  ASSERT_EQ(device.CopyCapturedFrame(image.data(), image.size()), kDeviceOk);
  EXPECT_EQ(image[0], static_cast<uint8_t>((kFrameHeaderBytes + 4300 * 8 + 2) * 7));
  device.sixteenBit = 1;
  EXPECT_EQ(device.CopyCapturedFrame(image.data(), image.size()), -1);
}

// Runs the lines one by one from the last, as no pool would: a copy whose
// lines depended on each other's order would come out different.
class ReversedLines : public LineRunner {
 public:
  void Run(size_t lines, const LineBody& body) override {
    ++runs;
    for (size_t i = lines; i > 0; --i) body(i - 1, i);
  }
  int runs = 0;
};

TEST_F(FrameCopyTest, CopiesSpreadOverALineRunnerMatchTheInlineCopy) {
  std::copy(source.begin(), source.begin() + 8 * 6, device.frameBuffer);
  for (int32_t format : {kFrameFormatProgressive, kFrameFormatInterlaced}) {
    device.frameFormat = format;
    std::vector<uint8_t> inline_(7 * 4, 0xEE), spread(7 * 4, 0xEE);
    device.SetLineRunner(nullptr);
    ASSERT_EQ(device.CopyCapturedFrame(inline_.data(), inline_.size(), 7), kDeviceOk);
    ReversedLines runner;
    device.SetLineRunner(&runner);
    ASSERT_EQ(device.CopyCapturedFrame(spread.data(), spread.size(), 7), kDeviceOk);
    EXPECT_EQ(runner.runs, 1) << format;
    EXPECT_EQ(spread, inline_) << format;
  }
  device.SetLineRunner(nullptr);
}

}  // namespace
