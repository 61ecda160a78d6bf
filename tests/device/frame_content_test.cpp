/*
 * Compares captured frames sample by sample with a separate calculation of what the sensor should
 * read out. The scene gives each site a value derived from its column and row, so a wrong offset,
 * step or direction changes the numbers. A Case holds the settings, Capture programs them and
 * decodes the frame, and Reference predicts each sample from the same Case. The last test swaps in
 * a scene that depends on the filter colour alone, to check the Bayer phase under mirroring.
 */
#include <gtest/gtest.h>

#include "device_test_support.h"

namespace {

// Every sample tells where it came from: f(column, row) of the active array.
uint16_t Light(int32_t column, int32_t row) { return static_cast<uint16_t>((column * 5 + row * 3) & 0xFFF); }

struct Case {
  const char* name;
  int32_t x, y, width, height;
  // 0 reads all sites, 1 and 2 skip to 1/2 and 1/4, 17 and 18 bin to 1/2 and 1/4. The window above
  // is given in sites of the full array, before this reduction.
  uint32_t mode;
  int32_t mirrorH, mirrorV, sixteenBit;
};

// Plain restatement of the read-out: pairs of sites, every step-th pair,
// walked backwards from the window's end when mirrored; binning averages the
// same-colour sites the step covers.
struct Reference {
  explicit Reference(const Case& c) : c(c) {
    // Skipping and binning advance by the same step; they differ in how many sites are averaged,
    // which stays at one for skipping.
    step = c.mode == 1 || c.mode == 17 ? 2 : c.mode == 2 || c.mode == 18 ? 4 : 1;
    taps = c.mode == 17 || c.mode == 18 ? step : 1;
  }
  int32_t Along(int32_t start, int32_t size, int32_t index, bool mirror) const {
    // Whole pairs are stepped over so that the colour pattern survives. With step 2, indices 0, 1,
    // 2, 3 land on offsets 0, 1, 4, 5.
    const int32_t offset = index / 2 * 2 * step + index % 2;
    // Mirrored reading starts at the last site: for start 100 and size 800, index 0 is site 899.
    return mirror ? start + size - 1 - offset : start + offset;
  }
  uint16_t Sample(int32_t i, int32_t j) const {
    const int32_t column = Along(c.x, c.width, j, c.mirrorH == 1);
    const int32_t row = Along(c.y, c.height, i, c.mirrorV == 1);
    uint32_t sum = 0;
    for (int32_t t = 0; t < taps; ++t) {
      for (int32_t u = 0; u < taps; ++u) {
        // Sites of the same colour lie two apart in a Bayer pattern, and a mirrored axis collects
        // them in its own reading direction.
        sum += Light(column + (c.mirrorH == 1 ? -2 : 2) * u, row + (c.mirrorV == 1 ? -2 : 2) * t);
      }
    }
    // The average is truncated, not rounded.
    const uint16_t value = static_cast<uint16_t>(sum / (taps * taps));
    // Scene values have 12 bits, so 8-bit output drops the low four: 0xFFF becomes 255.
    return c.sixteenBit ? value : value >> 4;
  }
  Case c;
  int32_t step = 1;
  int32_t taps = 1;
};

class FrameContentTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    camera().SetScene(std::make_shared<simcam::FunctionScene>(
        [](int32_t column, int32_t row, simcam::FilterColour) { return Light(column, row); }));
  }
  std::vector<uint16_t> Capture(const Case& c) {
    // The width goes first because SetWindow sizes the transfer by it.
    device->SetPixelWidth(c.sixteenBit);
    EXPECT_EQ(device->SetWindow(c.x, c.y, c.width, c.height, c.mode), kDeviceOk);
    device->SetMirrorV(c.mirrorV);
    device->SetMirrorH(c.mirrorH);
    EXPECT_EQ(device->CaptureFrame(), kDeviceOk);
    std::vector<uint8_t> bytes(device->EffectiveFrameBytes());
    EXPECT_EQ(device->CopyCapturedFrame(bytes.data(), bytes.size()), kDeviceOk);
    std::vector<uint16_t> samples(bytes.size() / device->BytesPerSample());
    for (size_t k = 0; k < samples.size(); ++k) {
      // 16-bit samples arrive low byte first.
      samples[k] = c.sixteenBit ? static_cast<uint16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8) : bytes[k];
    }
    return samples;
  }
};

TEST_F(FrameContentTest, FramesShowTheProgrammedWindow) {
  const Case cases[] = {
      {"full frame", 0, 0, 3856, 2764, 0, 0, 0, 1},
      {"window mirrored horizontally", 100, 50, 800, 600, 0, 1, 0, 1},
      {"window mirrored vertically", 100, 50, 800, 600, 0, 0, 1, 1},
      {"1/2 skip", 0, 0, 3856, 2764, 1, 0, 0, 1},
      {"1/4 skip mirrored both ways", 8, 4, 1600, 1200, 2, 1, 1, 1},
      {"1/2 bin", 40, 20, 1200, 800, 17, 0, 0, 1},
      {"1/4 bin mirrored", 40, 20, 1200, 800, 18, 1, 0, 1},
      {"8-bit window", 40, 20, 640, 480, 0, 0, 0, 0},
      {"8-bit full 1/4 skip", 0, 0, 3856, 2764, 2, 0, 0, 0},
      // Widths whose sensor lines are longer than width / d.
      {"1/2 skip odd half width", 0, 0, 1002, 600, 1, 0, 0, 0},
      {"1/4 skip width 1000", 0, 0, 1000, 600, 2, 0, 0, 0},
      {"1/4 skip width 1002 16-bit", 4, 2, 1002, 603, 2, 0, 0, 1},
      {"1/2 bin odd half width mirrored", 10, 6, 1002, 602, 17, 1, 0, 1},
      {"1/4 bin width 1000", 20, 8, 1000, 600, 18, 0, 1, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> samples = Capture(c);
    const Reference reference(c);
    // Taken from the device, as the line length is not simply the window width divided by the
    // step. The reference covers the extra samples too, since it works from indices.
    const int32_t width = device->lineEffective;
    const int32_t lines = device->frameLinesEffective;
    // Fatal, because the loops below index the samples by these dimensions.
    ASSERT_EQ(samples.size(), static_cast<size_t>(width) * lines) << c.name;
    int32_t mismatches = 0;
    // Stops after five mismatches per case, so a shifted frame does not report millions of
    // failures.
    for (int32_t i = 0; i < lines && mismatches < 5; ++i) {
      for (int32_t j = 0; j < width && mismatches < 5; ++j) {
        const uint16_t expected = reference.Sample(i, j);
        if (samples[static_cast<size_t>(i) * width + j] == expected) continue;
        ++mismatches;
        ADD_FAILURE() << c.name << ": sample " << i << "," << j << " is " << samples[i * width + j] << ", expected "
                      << expected;
      }
    }
  }
}

TEST_F(FrameContentTest, MirrorsShiftTheBayerPhase) {
  camera().SetScene(std::make_shared<simcam::FunctionScene>(
      [](int32_t, int32_t, simcam::FilterColour filter) { return static_cast<uint16_t>(1000 * (int(filter) + 1)); }));
  // The colours of the first two rows' first two samples for each phase.
  const char* kPhases[] = {"GBRG", "RGGB", "BGGR", "GRBG"};
  // The phase is 3 - 2 * mirrorH - mirrorV, an index into kPhases; without mirroring it is 3,
  // GRBG.
  const struct { int32_t mirrorH, mirrorV, phase; } cases[] = {{0, 0, 3}, {0, 1, 2}, {1, 0, 1}, {1, 1, 0}};
  for (const auto& m : cases) {
    // An even start column and row keep the unmirrored phase of the full array, and the width of
    // 64 puts the second row at index 64.
    const Case c{"phase", 200, 100, 64, 48, 0, m.mirrorH, m.mirrorV, 1};
    const std::vector<uint16_t> samples = Capture(c);
    std::string colours;
    for (size_t index : {size_t{0}, size_t{1}, size_t{64}, size_t{65}}) {
      // The scene gives 1000, 2000 or 3000 by colour, so 2000 / 1000 - 1 = 1 picks G.
      colours += "RGB"[samples[index] / 1000 - 1];
    }
    EXPECT_EQ(colours, kPhases[m.phase]) << "mirror H " << m.mirrorH << " V " << m.mirrorV;
  }
}

}  // namespace
