#include "imaging/dot_filter.h"

#include <cstdlib>
#include <cstring>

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
    for (int32_t c = kMargin; c < raw.width - kMargin; ++c) {
      const int32_t p = image.At(r, c);
      const int32_t mean = (image.At(r, c - 1) + image.At(r, c + 1) + image.At(r - 1, c) + image.At(r + 1, c)) / 4;
      const bool known = (hot && hotPlane.At(r, c) != 0) || (dead && deadPlane.At(r, c) != 0);
      if (known || std::abs(p - mean) >= threshold) marks.At(r, c) = 1;
    }
  }
}

template <typename Sample>
void Repair(CDibImage& raw, const CDibImage& work, int32_t first, int32_t end) {
  const Plane<Sample> image{raw.bits, raw.stride}, marks{work.bits, raw.stride};
  const int32_t w = raw.width, h = raw.height;
  for (int32_t r = first; r < end; ++r) {
    for (int32_t c = kMargin; c < w - kMargin; ++c) {
      if (marks.At(r, c) == 0) continue;
      int64_t sum = 0;
      int32_t found = 0;
      const auto take = [&](int32_t y, int32_t x) {
        if (marks.At(y, x) != 0) return false;
        sum += image.At(y, x), ++found;
        return true;
      };
      for (int32_t x = c - 1; x >= 0 && !take(r, x); --x) {
      }
      for (int32_t x = c + 1; x < w && !take(r, x); ++x) {
      }
      for (int32_t y = r - 1; y >= 0 && !take(y, c); --y) {
      }
      for (int32_t y = r + 1; y < h && !take(y, c); ++y) {
      }
      if (found) image.At(r, c) = static_cast<Sample>(sum / found);
    }
  }
}

template <typename Sample>
void Run(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work, int32_t threshold,
         BandPool* pool) {
  std::memset(work.bits, 0, raw.ImageBytes());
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
