/*
 * Computes the light of the default chart from coordinates alone; no image is stored, so a site
 * gives the same value on each call. TestChart::Light asks ChartAt for the unfiltered colour of a
 * site. ChartAt picks a horizontal band and passes the patch and detail helpers a row counted from
 * the top of their band. Light then reduces the colour to what the filter lets through.
 */
#include "simcam/scene.h"

#include "protocol/sensor_registers.h"

namespace simcam {
namespace {

struct Rgb {
  uint16_t r, g, b;
};

constexpr uint16_t kWhite = 3600;
constexpr uint16_t kBackground = 400;
constexpr int32_t kPatchColumns = 6;
constexpr int32_t kPatchMargin = 24;
constexpr int32_t kMarkerSize = 96;
constexpr int32_t kCheckerSize = 8;

constexpr Rgb kPatches[2][kPatchColumns] = {
    {{3200, 300, 300}, {300, 3200, 300}, {300, 300, 3200}, {300, 3000, 3000}, {3000, 300, 3000}, {3200, 3200, 300}},
    {{kWhite, kWhite, kWhite},
     {2700, 2700, 2700},
     {1800, 1800, 1800},
     {900, 900, 900},
     {100, 100, 100},
     {2800, 2000, 1600}},
};

Rgb Gray(uint16_t value) { return {value, value, value}; }

Rgb PatchAt(int32_t column, int32_t row, int32_t bandHeight) {
  const int32_t patchWidth = sensor::kWidth / kPatchColumns;
  const int32_t patchHeight = bandHeight / 2;
  const int32_t px = column % patchWidth;
  const int32_t py = row % patchHeight;
  // This test must stay ahead of the table lookup. In a band of 921 rows a patch is 460 high, so
  // row 920 would index a third table row; its py is 0, so it returns here as background.
  if (px < kPatchMargin || py < kPatchMargin || px >= patchWidth - kPatchMargin || py >= patchHeight - kPatchMargin) {
    return Gray(kBackground);
  }
  const int32_t index = column / patchWidth;
  return kPatches[row / patchHeight][index < kPatchColumns ? index : kPatchColumns - 1];
}

// Line pairs whose period doubles from segment to segment, then a checkerboard.
Rgb DetailAt(int32_t column, int32_t row, int32_t bandHeight) {
  const int32_t segment = column * 5 / sensor::kWidth;
  bool bright = false;
  if (row < bandHeight / 2 && segment < 4) {
    // Segments 0 to 3 give bars 1, 2, 4 and 8 columns wide.
    const int32_t halfPeriod = 1 << segment;
    bright = (column / halfPeriod) % 2 == 0;
  } else if (row < bandHeight / 2) {
    bright = (row / 2) % 2 == 0;
  } else {
    bright = ((column / kCheckerSize) + (row / kCheckerSize)) % 2 == 0;
  }
  return Gray(bright ? kWhite : kBackground / 4);
}

Rgb ChartAt(int32_t column, int32_t row) {
  if (column < kMarkerSize && row < kMarkerSize) return Gray(kWhite);
  const int32_t bandHeight = sensor::kHeight / 3;
  if (row < bandHeight) return PatchAt(column, row, bandHeight);
  // Dividing by the width minus one makes the ramp reach exactly kWhite in the last column.
  if (row < 2 * bandHeight) return Gray(static_cast<uint16_t>(column * kWhite / (sensor::kWidth - 1)));
  return DetailAt(column, row - 2 * bandHeight, bandHeight);
}

}  // namespace

FilterColour BayerFilterAt(int32_t column, int32_t row) {
  if (row % 2 == 0) return column % 2 == 0 ? FilterColour::Green : FilterColour::Red;
  return column % 2 == 0 ? FilterColour::Blue : FilterColour::Green;
}

uint16_t TestChart::Light(int32_t column, int32_t row, FilterColour filter) const {
  const Rgb rgb = ChartAt(column, row);
  switch (filter) {
    case FilterColour::Red:
      return rgb.r;
    case FilterColour::Green:
      return rgb.g;
    case FilterColour::Blue:
      return rgb.b;
    case FilterColour::Clear:
      break;
  }
  // The weights add up to 1000, so a gray site keeps its value: 3600 stays 3600.
  return static_cast<uint16_t>((rgb.r * 299 + rgb.g * 587 + rgb.b * 114) / 1000);
}

}  // namespace simcam
