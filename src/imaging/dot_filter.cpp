#include "imaging/dot_filter.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/band_pool.h"
#include "imaging/pixel_op.h"

namespace {

constexpr int32_t kMargin = 4;

template <typename Sample>
struct Plane {
  uint8_t* bits;
  int32_t stride;
  Sample& At(int32_t r, int32_t c) const {
    return reinterpret_cast<Sample*>(bits + static_cast<ptrdiff_t>(r) * stride)[c];
  }
};

bool Covers(const CDibImage& map, const CDibImage& raw) {
  return map.bitCount == raw.bitCount && map.ImageBytes() >= raw.ImageBytes() && !map.Empty();
}

template <typename Sample>
void Mark(const CDibImage& raw, const CDibImage* hot, const CDibImage* dead, CDibImage& work, int32_t threshold,
          int32_t first, int32_t end) {
  const Plane<Sample> image{raw.bits, raw.stride}, marks{work.bits, raw.stride};
  const Plane<Sample> hotPlane{hot ? hot->bits : nullptr, raw.stride},
      deadPlane{dead ? dead->bits : nullptr, raw.stride};
  for (int32_t r = first; r < end; ++r) {
    std::memset(work.bits + static_cast<ptrdiff_t>(r) * raw.stride, 0, static_cast<size_t>(raw.stride));
    for (int32_t c = kMargin; c < raw.width - kMargin; ++c) {
      const int32_t p = image.At(r, c);
      const int32_t mean = (image.At(r, c - 1) + image.At(r, c + 1) + image.At(r - 1, c) + image.At(r + 1, c)) / 4;
      const bool known = (hot && hotPlane.At(r, c) != 0) || (dead && deadPlane.At(r, c) != 0);
      if (known || std::abs(p - mean) >= threshold) marks.At(r, c) = 1;
    }
  }
}

// Nearest unmarked rows above and below each column, kept from row to row
// of a band: a search starts only where the last answer ran out, so dense
// marks cost a walk down each column once instead of once per pixel. One
// set per thread, grown on first use and reused by every frame after.
struct ColumnSearch {
  std::vector<int32_t> up, down;            // rows of the nearest unmarked pixels
  std::vector<uint32_t> upValue, downValue;  // their samples, which never change
  void Reset(int32_t width) {
    up.assign(static_cast<size_t>(width), kUnknown);
    down.assign(static_cast<size_t>(width), kUnknown);
    upValue.resize(static_cast<size_t>(width));
    downValue.resize(static_cast<size_t>(width));
  }
  static constexpr int32_t kUnknown = std::numeric_limits<int32_t>::min();
};

// sum / found for found 1..4 and sums of up to four 16-bit samples, as a
// multiply by 2^32 / found rounded up: exact in that range, where a
// division would cost more than the rest of the repair.
constexpr uint64_t kReciprocals[5] = {0, uint64_t{1} << 32, uint64_t{1} << 31, 0x55555556, uint64_t{1} << 30};

template <typename Sample>
void Repair(CDibImage& raw, const CDibImage& work, int32_t first, int32_t end) {
  const Plane<Sample> image{raw.bits, raw.stride}, marks{work.bits, raw.stride};
  const int32_t w = raw.width, h = raw.height;
  thread_local ColumnSearch search;
  search.Reset(w);
  int32_t* const up = search.up.data();
  int32_t* const down = search.down.data();
  uint32_t* const upValue = search.upValue.data();
  uint32_t* const downValue = search.downValue.data();
  for (int32_t r = first; r < end; ++r) {
    int32_t left = -1;   // last unmarked column before c
    int32_t right = -1;  // first unmarked column after the last one looked for (w: none)
    for (int32_t c = 0; c < w - kMargin; ++c) {
      if (marks.At(r, c) == 0) {
        left = c;
        continue;
      }
      if (c < kMargin) continue;
      if (right <= c) {
        right = c + 1;
        while (right < w && marks.At(r, right) != 0) ++right;
      }
      if (up[c] == ColumnSearch::kUnknown) {
        int32_t y = r - 1;
        while (y >= 0 && marks.At(y, c) != 0) --y;
        up[c] = y;
        if (y >= 0) upValue[c] = image.At(y, c);
      }
      if (down[c] == ColumnSearch::kUnknown || (down[c] <= r && down[c] < h)) {
        int32_t y = r + 1;
        while (y < h && marks.At(y, c) != 0) ++y;
        down[c] = y;
        if (y < h) downValue[c] = image.At(y, c);
      }
      uint32_t sum = 0;
      int32_t found = 0;
      const auto take = [&](bool inside, uint32_t value) {
        if (inside) sum += value, ++found;
      };
      take(left >= 0, left >= 0 ? image.At(r, left) : 0);
      take(right < w, right < w ? image.At(r, right) : 0);
      take(up[c] >= 0, upValue[c]);
      take(down[c] < h, downValue[c]);
      if (found) image.At(r, c) = static_cast<Sample>((uint64_t{sum} * kReciprocals[found]) >> 32);
    }
    for (int32_t c = kMargin; c < w - kMargin; ++c)
      if (marks.At(r, c) == 0) up[c] = r, upValue[c] = image.At(r, c);
  }
}

template <typename Sample>
void Run(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work, int32_t threshold,
         BandPool* pool) {
  // The work map is cleared whole: the margin rows here, the others by the
  // bands that mark them.
  const size_t marginBytes = static_cast<size_t>(kMargin) * raw.stride;
  std::memset(work.bits, 0, marginBytes);
  std::memset(work.bits + raw.ImageBytes() - marginBytes, 0, marginBytes);
  const CDibImage* hot = Covers(hotMap, raw) ? &hotMap : nullptr;
  const CDibImage* dead = Covers(deadMap, raw) ? &deadMap : nullptr;
  const int32_t end = raw.height - kMargin;
  ForEachBand(pool, kMargin, end, kMinBandRows,
              [&](int32_t first, int32_t last) { Mark<Sample>(raw, hot, dead, work, threshold, first, last); });
  // Only unmarked pixels are read and only marked ones written, so bands
  // cannot see each other's repairs.
  ForEachBand(pool, kMargin, end, kMinBandRows,
              [&](int32_t first, int32_t last) { Repair<Sample>(raw, work, first, last); });
}

}  // namespace

void DotFilter(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work, int32_t threshold,
               BandPool* pool) {
  if (raw.Empty() || !Covers(work, raw) || raw.width <= 2 * kMargin || raw.height <= 2 * kMargin) return;
  if (raw.bitCount == 8)
    Run<uint8_t>(raw, hotMap, deadMap, work, threshold, pool);
  else if (raw.bitCount == 16)
    Run<uint16_t>(raw, hotMap, deadMap, work, threshold, pool);
}
