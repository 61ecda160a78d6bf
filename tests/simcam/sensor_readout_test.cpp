/*
 * Checks the sample values the simulated sensor puts into a frame: exposure, gains, colour filter,
 * noise and motion. The fixture programs a small window through real register writes, and the
 * tests pick a scene on the camera, read a frame through the driver and compare single samples
 * with computed ones. Window, pixel width and transfer size are separate settings that must fit
 * together, since the transfer size alone decides how many samples arrive. Most comparisons use
 * 16-bit samples, which carry the full twelve bits.
 */
#include <gtest/gtest.h>

#include "protocol/sensor_registers.h"
#include "raw_device.h"
#include "sim_test_support.h"

namespace {

using simtest::RawDevice;

// Frames straight from the driver for a small programmed window.
class SensorReadoutTest : public simtest::SimulatedCameraTest {
 protected:
  static constexpr int32_t kWidth = 16;
  static constexpr int32_t kLines = 8;

  void SetUp() override {
    SimulatedCameraTest::SetUp();
    ASSERT_TRUE(device.IsOpen());
    Write(sensor::kRegReset, 0x10DC);
    Window(100, 200, kWidth, kLines);
    ASSERT_TRUE(device.SetTransferPixels(1024));
  }
  // The assertion leaves this helper but not the test that called it; the failure is recorded and
  // the test runs on.
  void Write(uint16_t address, uint16_t value) { ASSERT_TRUE(device.WriteRegister(address, value)); }
  // The registers count from an origin 32 columns and 8 rows before the picture, and their end
  // values are inclusive. Column 100 with width 16 gives 132 to 147; row 200 with 8 lines gives
  // 208 to 215.
  void Window(int32_t x, int32_t y, int32_t width, int32_t lines) {
    Write(sensor::kRegColumnStart, static_cast<uint16_t>(x + 32));
    Write(sensor::kRegColumnEnd, static_cast<uint16_t>(x + width + 31));
    Write(sensor::kRegRowStart, static_cast<uint16_t>(y + 8));
    Write(sensor::kRegRowEnd, static_cast<uint16_t>(y + lines + 7));
    Write(sensor::kRegOutputWidth, static_cast<uint16_t>(width));
    Write(sensor::kRegOutputHeight, static_cast<uint16_t>(lines));
  }
  void SixteenBit() {
    ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaPixelWidth, driver::kFpgaPixelWidth16}));
  }
  // Samples of one 16-bit frame of `pixels` transfer pixels.
  std::vector<uint16_t> Frame16(uint32_t pixels = 1024) {
    // A 16-bit sample arrives low byte first, so the read takes twice as many bytes as pixels.
    std::vector<uint16_t> samples;
    EXPECT_TRUE(device.ReadFrame(pixels * 2));
    for (uint32_t k = 0; k < pixels; ++k) samples.push_back(device.frame[2 * k] | device.frame[2 * k + 1] << 8);
    return samples;
  }
  RawDevice device;
};

TEST_F(SensorReadoutTest, ExposureAndGainsScaleTheLightAndClip) {
  camera().SetScene(simtest::FlatScene(1000));
  SixteenBit();
  // Exposure 2600 and gain 64 are neutral, so a site expects 1000 * exposure / 2600 * global / 64
  // * colour / 64, cut to whole numbers and limited to 4095. A red gain of 127 gives 1000 * 127 /
  // 64 = 1984.
  const struct {
    const char* name;
    uint16_t exposure, global, green1, red, blue, green2;
    uint16_t sites[4];  // green1, red, blue, green2
  } cases[] = {
      {"unity", 2600, 64, 64, 64, 64, 64, {1000, 1000, 1000, 1000}},
      {"double exposure", 5200, 64, 64, 64, 64, 64, {2000, 2000, 2000, 2000}},
      {"colour gains", 2600, 64, 32, 127, 16, 64, {500, 1984, 250, 1000}},
      {"clipped", 16383, 127, 127, 127, 127, 127, {4095, 4095, 4095, 4095}},
      {"zero gain", 2600, 0, 64, 64, 64, 64, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Write(sensor::kRegExposureLines, c.exposure);
    // The gain sits in the low seven bits; the upper bits repeat those of the power-on value
    // 0x1140, which is gain 64.
    Write(sensor::kRegGlobalGain, static_cast<uint16_t>(0x1100 | c.global));
    Write(sensor::kRegGainGreen1, static_cast<uint16_t>(0x1100 | c.green1));
    Write(sensor::kRegGainRed, static_cast<uint16_t>(0x1100 | c.red));
    Write(sensor::kRegGainBlue, static_cast<uint16_t>(0x1100 | c.blue));
    Write(sensor::kRegGainGreen2, static_cast<uint16_t>(0x1100 | c.green2));
    const auto samples = Frame16();
    // The window starts at an even column and row: green, red / blue, green.
    EXPECT_EQ(samples[0], c.sites[0]) << c.name;
    EXPECT_EQ(samples[1], c.sites[1]) << c.name;
    EXPECT_EQ(samples[kWidth], c.sites[2]) << c.name;
    EXPECT_EQ(samples[kWidth + 1], c.sites[3]) << c.name;
  }
}

TEST_F(SensorReadoutTest, LinesFillTheTransferThenFiller) {
  camera().SetScene(simtest::ColumnScene());
  SixteenBit();
  auto samples = Frame16();
  // The scene's brightness equals the column number, so the first sample shows that the window
  // really starts at column 100, and a line runs from 100 to 115.
  EXPECT_EQ(samples[0], 100);
  EXPECT_EQ(samples[kWidth - 1], 100 + kWidth - 1);
  EXPECT_EQ(samples[kWidth * kLines - 1], 100 + kWidth - 1);
  // The window supplies 16 * 8 = 128 samples; the other 896 of the transfer must be zero.
  for (size_t k = kWidth * kLines; k < samples.size(); ++k) ASSERT_EQ(samples[k], 0) << k;
  // A transfer shorter than the lines ends inside them.
  Window(100, 200, 512, 4);
  // Four lines of 512 would be 2048 samples, but the transfer ends after 1024, so the last sample
  // closes the second line with 100 + 511 = 611.
  samples = Frame16();
  EXPECT_EQ(samples[1023], 100 + 511);
  // 8-bit samples keep the top eight of twelve bits.
  ASSERT_TRUE(device.Send(driver::CMD_WRITE_FPGA, {driver::kFpgaPixelWidth, driver::kFpgaPixelWidth8}));
  ASSERT_TRUE(device.ReadFrame(1024));
  // 611 >> 4 is 38.
  EXPECT_EQ(device.frame[511], (100 + 511) >> 4);
}

TEST_F(SensorReadoutTest, MonochromeCameraHasNoColourFilter) {
  camera().SetModel("7200KV-BW");
  SixteenBit();
  Window(0, 0, kWidth, kLines);  // the white orientation square of the chart
  auto samples = Frame16();
  // Without a filter, neighbouring sites see the same white and must agree exactly.
  for (int k = 0; k < kWidth * kLines; ++k) ASSERT_EQ(samples[k], samples[0]) << k;
  EXPECT_GT(samples[0], 3000);
  // The red patch in colour: red sites bright, the others dark.
  camera().SetModel("");
  Window(300, 300, kWidth, kLines);
  samples = Frame16();
  // The window starts at an even column and row, so sample 1 is a red site, sample 0 a green one
  // and sample kWidth a blue one.
  EXPECT_GT(samples[1], 3000);
  EXPECT_LT(samples[0], 500);
  EXPECT_LT(samples[kWidth], 500);
  // The same patch without a filter shows its brightness on every site.
  camera().SetModel("7200KV-BW");
  samples = Frame16();
  EXPECT_EQ(samples[0], samples[1]);
  // Red alone is neither dark nor white, so its brightness has to lie between the two limits used
  // above.
  EXPECT_GT(samples[0], 1000);
  EXPECT_LT(samples[0], 3000);
}

TEST_F(SensorReadoutTest, NoiseIsSeededAndBounded) {
  camera().SetScene(simtest::FlatScene(2000));
  SixteenBit();
  auto framesWithSeed = [&](uint32_t seed) {
    // 40 is the noise amplitude and seed starts the sequence. Scene, pixel width, window and
    // transfer size are set again after the power-on, so that the three runs differ in the seed
    // alone.
    camera().PowerOn({"", simcam::Timing::Fast, 40, seed, false, 0, {}});
    camera().SetScene(simtest::FlatScene(2000));
    SixteenBit();
    Write(sensor::kRegReset, 0x10DC);
    Window(100, 200, kWidth, kLines);
    device.SetTransferPixels(1024);
    return std::vector<std::vector<uint16_t>>{Frame16(), Frame16()};
  };
  const auto first = framesWithSeed(7);
  const auto again = framesWithSeed(7);
  const auto other = framesWithSeed(8);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_NE(first[0], first[1]) << "noise changes from frame to frame";
  // Only the 128 window samples carry the scene; the filler behind them is zero. At 2000 the noise
  // stays far from both ends of the range, so clipping cannot hide a larger deviation.
  for (int k = 0; k < kWidth * kLines; ++k) {
    EXPECT_LE(std::abs(first[0][k] - 2000), 40) << k;
  }
}

TEST_F(SensorReadoutTest, MovingSquareCrossesTheFrameAcrossTheCounterWrap) {
  camera().SetScene(simtest::FlatScene(0));
  Window(0, 0, 256, 128);
  ASSERT_TRUE(device.SetTransferPixels(256 * 128));
  camera().SetMotion(true);
  EXPECT_EQ(camera().Counters().frameNumber, simcam::kFirstFrameNumber);
  std::vector<uint8_t> previous;
  for (int i = 0; i < 24; ++i) {
    ASSERT_TRUE(device.ReadFrame(256 * 128));
    size_t lit = 0;
    for (uint8_t sample : device.frame) lit += sample != 0 ? 1 : 0;
    // On a black scene the lit samples are the square itself. A constant 4096 means it is never
    // cut off at an edge, whatever the frame number.
    EXPECT_EQ(lit, 64u * 64u) << i;
    // The first comparison is against an empty vector and passes trivially; from the second frame
    // on it proves movement.
    EXPECT_NE(device.frame, previous) << i;
    previous = device.frame;
  }
  EXPECT_EQ(camera().Counters().frameNumber, simcam::kFirstFrameNumber + 24);
}

}  // namespace
