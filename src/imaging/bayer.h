// Bayer mosaic layout and the scalar demosaic of one output pixel.
//
// Phase table (colour by row and column parity of the frame):
//   phase 0: even rows G B, odd rows R G      phase 1: even rows R G, odd rows G B
//   phase 2: even rows B G, odd rows G R      phase 3: even rows G R, odd rows B G
#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/force_inline.h"

inline constexpr int32_t kBayerPhases = 4;
inline constexpr int32_t kMaxBayerGain = 400;  // percent, what white balance measures at most
inline constexpr int32_t kDemosaicShift = 11;  // weights sum to 16, unity multiplier is 128

enum class BayerColor { kRed, kGreen, kBlue };

// Parity of the rows and of the columns that hold red samples; blue has the
// opposite parities.
struct BayerLayout {
  int32_t redRowParity;
  int32_t redColParity;

  static BayerLayout Of(int32_t phase) {
    phase &= kBayerPhases - 1;
    return BayerLayout{(phase == 0 || phase == 2) ? 1 : 0, phase >= 2 ? 1 : 0};
  }
  BayerColor ColorAt(int32_t row, int32_t col) const {
    const bool redRow = (row & 1) == redRowParity, redCol = (col & 1) == redColParity;
    if (redRow == redCol) return redRow ? BayerColor::kRed : BayerColor::kBlue;
    return BayerColor::kGreen;
  }
};

// Phase after the sensor's mirrors: a vertical mirror changes the row parity,
// a horizontal one the column parity.
inline int32_t MirroredPhase(int32_t bayerMode, bool mirrorH, bool mirrorV) {
  int32_t phase = bayerMode & (kBayerPhases - 1);
  if (mirrorV) phase ^= 1;
  if (mirrorH) phase ^= 2;
  return phase;
}

// Demosaic multiplier of a white-balance gain: trunc(gain x 1.28), a
// negative gain counting as 0. A stored gain may lie beyond the setters'
// range; it is used as it is, and the products are formed in 64 bits.
inline uint32_t GainMultiplier(int32_t gainPercent) {
  return static_cast<uint32_t>(std::max(gainPercent, 0) * 1.28);
}

// Position outside the frame replaced by the one four rows or columns
// further inside (same colour). Frames under four samples wide keep the
// parity by stepping in twos and, at one sample, take the only one.
inline int32_t BorderPosition(int32_t p, int32_t size) {
  if (p < 0)
    p += 4;
  else if (p >= size)
    p -= 4;
  while (p >= size) p -= 2;
  while (p < 0) p += 2;
  return p < size ? p : size - 1;
}

template <typename Sample>
struct BgrValue {
  Sample blue, green, red;
};

// The 4 x 4 raw samples around the corner point of output pixel (r, c):
// rows r-2 .. r+1 and columns c-2 .. c+1 (substituted at the frame border).
template <typename Sample>
struct DemosaicWindow {
  const Sample* rows[4];
  int32_t cols[4];
  Sample At(int i, int j) const { return rows[i][cols[j]]; }
};

// Window index (1 or 2) of the block's red row / column for output (r, c).
inline int32_t NearIndex(int32_t position, int32_t redParity) { return ((position - 1) & 1) == redParity ? 1 : 2; }

// Red and blue take the four nearest samples of their colour weighted
// 9, 3, 3, 1; green averages the block's two greens.
template <typename Sample>
ZINTOR_ALWAYS_INLINE BgrValue<Sample> DemosaicPoint(const DemosaicWindow<Sample>& w, int32_t redRow, int32_t redCol,
                                                    uint32_t mRed, uint32_t mBlue, uint32_t maxValue) {
  const int32_t farRow = redRow == 1 ? 3 : 0, farCol = redCol == 1 ? 3 : 0;
  const int32_t blueRow = 3 - redRow, blueCol = 3 - redCol, blueFarRow = 3 - farRow, blueFarCol = 3 - farCol;
  const uint32_t redSum =
      9u * w.At(redRow, redCol) + 3u * w.At(redRow, farCol) + 3u * w.At(farRow, redCol) + w.At(farRow, farCol);
  const uint32_t blueSum = 9u * w.At(blueRow, blueCol) + 3u * w.At(blueRow, blueFarCol) +
                           3u * w.At(blueFarRow, blueCol) + w.At(blueFarRow, blueFarCol);
  const uint32_t green = (static_cast<uint32_t>(w.At(redRow, blueCol)) + w.At(blueRow, redCol)) >> 1;
  const auto scaled = [maxValue](uint64_t m, uint64_t sum) {
    return static_cast<Sample>(std::min<uint64_t>((m * sum) >> kDemosaicShift, maxValue));
  };
  return BgrValue<Sample>{scaled(mBlue, blueSum), static_cast<Sample>(green), scaled(mRed, redSum)};
}
