#include "imaging/sharpen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/band_pool.h"
#include "imaging/filter_tables.h"
#include "imaging/sharpen_rows.h"
#include "imaging/simd_path.h"
#include "imaging/stream_rows.h"

namespace {

constexpr int32_t kRingRows = 4;

template <typename Sample, int kChannels, int kStep>
SharpenRowsFunction<Sample> RowsOfPath() {
  if (ActiveSimdPath() >= SimdPath::kAvx512)
    if (const auto rows = SharpenRowsAvx512(static_cast<const Sample*>(nullptr), kChannels, kStep)) return rows;
  if (ActiveSimdPath() >= SimdPath::kAvx2)
    if (const auto rows = SharpenRowsAvx2(static_cast<const Sample*>(nullptr), kChannels, kStep)) return rows;
  return SharpenRows<Sample, kChannels, kStep>;
}

template <typename Sample, int kChannels, int kStep>
SharpenRowKernels<Sample> KernelsOfPath() {
  if (ActiveSimdPath() >= SimdPath::kAvx512)
    if (const auto row = SharpenRowAvx512(static_cast<const Sample*>(nullptr), kChannels, kStep); row.sharpen)
      return row;
  if (ActiveSimdPath() >= SimdPath::kAvx2)
    if (const auto row = SharpenRowAvx2(static_cast<const Sample*>(nullptr), kChannels, kStep); row.sharpen)
      return row;
  return RowKernels<Sample, kChannels, kStep, NarrowLanes>();
}

template <typename Sample>
int32_t TopOf(const ValueBlock& block) {
  // 8-bit samples ignore the block's bits. For 16-bit ones, 12 bits give 4095, and a value of 0 is
  // raised to 8 bits and gives 255.
  return sizeof(Sample) == 1 ? 255 : (1 << LimitSignificantBits(block.bits)) - 1;
}

// Rows [first, end) on the pool; false when the pixel sizes do not fit.
template <typename Sample, int kChannels>
bool SharpenBands(const PixelOpArgs& a, const ValueBlock& block, Brighten brighten, int32_t first, int32_t end) {
  return WithPixelStep<Sample, kChannels>(a, [&]<int kStep>() {
    const SharpenRowsFunction<Sample> rows = RowsOfPath<Sample, kChannels, kStep>();
    const int32_t top = TopOf<Sample>(block);
    ForEachBand(a.Pool(), first, end, kMinBandRows,
                [&](int32_t from, int32_t to) { rows(a, block.value, top, brighten, from, to); });
  });
}

template <typename Sample, int kChannels>
int32_t Sharpen(const PixelOpArgs& a) {
  const ValueBlock* block = a.Params<ValueBlock>();
  if (!block) return 0;
  // An image with no rows or columns inside the margin has nothing to sharpen, which counts as
  // success.
  if (a.Width() <= 2 * kMargin || a.Height() <= 2 * kMargin) return 1;
  return SharpenBands<Sample, kChannels>(a, *block, Brighten{false, 1}, kMargin, a.Height() - kMargin) ? 1 : 0;
}

template <typename Sample>
bool SharpenAndBrighten(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                        const uint8_t* brightness8, BandPool* pool, int32_t first, int32_t end) {
  if (output.Empty() || source.Empty() || output.width != source.width || output.height != source.height)
    return false;
  OpContext context{pool, nullptr};
  const PixelOpArgs a{output.bits, source.bits, DibRect{0, 0, source.width, source.height}, 0, 0,
                      static_cast<uint16_t>(output.BytesPerPixel()), static_cast<uint16_t>(source.BytesPerPixel()),
                      output.stride, source.stride, nullptr, &context};
  const Brighten brighten = BrightenOf(brightness, sizeof(Sample) == 1 ? brightness8 : nullptr);
  const bool gray = output.BytesPerPixel() == static_cast<int32_t>(sizeof(Sample));
  first = std::max(first, 0), end = std::min(end, output.height);
  if (first >= end) return true;
  return gray ? SharpenBands<Sample, 1>(a, block, brighten, first, end)
              : SharpenBands<Sample, 3>(a, block, brighten, first, end);
}

bool SharpenRowsOf(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                   const uint8_t* brightness8, BandPool* pool, int32_t first, int32_t end) {
  switch (output.bitCount) {
    case 8:
    case 24:
    case 32: return SharpenAndBrighten<uint8_t>(output, source, block, brightness, brightness8, pool, first, end);
    case 16:
    case 48:
    case 64: return SharpenAndBrighten<uint16_t>(output, source, block, brightness, nullptr, pool, first, end);
    default: return false;
  }
}

// Each set of work rows starts on a line of its own.
constexpr size_t kSetAlign = 64;

}  // namespace

Brighten BrightenOf(int32_t brightness, const uint8_t* bytes) {
  Brighten b{brightness != 0, BrightnessFactor(brightness), bytes};
  if (!b.on || !bytes) return b;
  // The finest step first. M must put v x M / 2^(16 - shift) in [entry,
  // entry + 1) for every entry below 255, and at 255 or above for the rest.
  for (int32_t shift = 0; shift <= Brighten::kMaxByteShift; ++shift) {
    const int32_t one = 1 << (16 - shift);
    int32_t low = 0, high = 0xFFFF;
    for (int32_t v = 1; v < kByteTableSize; ++v) {
      low = std::max(low, (bytes[v] * one + v - 1) / v);
      if (bytes[v] < 255) high = std::min(high, ((bytes[v] + 1) * one + v - 1) / v - 1);
    }
    for (int32_t v = 0; v < kByteTableSize && low <= high; ++v)
      if (std::min((v * low) >> (16 - shift), 255) != bytes[v]) low = high + 1;
    if (low <= high) {
      b.byteScale = low, b.byteShift = shift;
      break;
    }
  }
  return b;
}

const PixelOp Sharpen8 = AsPixelOp<Sharpen<uint8_t, 1>>;
const PixelOp Sharpen16 = AsPixelOp<Sharpen<uint16_t, 1>>;
const PixelOp Sharpen24 = AsPixelOp<Sharpen<uint8_t, 3>>;
const PixelOp Sharpen48 = AsPixelOp<Sharpen<uint16_t, 3>>;

bool SharpenThenBrighten(CDibImage& output, const CDibImage& source, const ValueBlock& block, int32_t brightness,
                         BandPool* pool) {
  FilterTables tables;
  return SharpenRowsOf(output, source, block, brightness, tables.Brightness8(brightness), pool, 0, output.height);
}

void BandSharpenWork::Sets::Fit(int32_t sets, size_t bytesPerSet) {
  if (sets > count) {
    holders = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(sets));
    count = sets;
  }
  setBytes = std::max(setBytes, (bytesPerSet + kSetAlign - 1) / kSetAlign * kSetAlign);
  if (bytes.size() < static_cast<size_t>(count) * setBytes + kSetAlign)
    bytes.resize(static_cast<size_t>(count) * setBytes + kSetAlign);
  const auto address = reinterpret_cast<uintptr_t>(bytes.data());
  first = bytes.data() + (kSetAlign - address % kSetAlign) % kSetAlign;
}

uint8_t* BandSharpenWork::Sets::Take(int32_t by, bool wait) {
  for (int32_t i = 0;; i = (i + 1) % count) {
    int32_t none = 0;
    if (holders[i].load(std::memory_order_relaxed) == 0 &&
        holders[i].compare_exchange_strong(none, by, std::memory_order_acquire))
      return first + static_cast<size_t>(i) * setBytes;
    if (!wait && i + 1 == count) return nullptr;
  }
}

int32_t BandSharpenWork::Sets::IndexOf(const uint8_t* set) const {
  return static_cast<int32_t>((set - first) / static_cast<ptrdiff_t>(setBytes));
}

void BandSharpenWork::Sets::Give(int32_t index) { holders[index].fetch_sub(1, std::memory_order_release); }

// A foot's set is held by its band and by the band below, each until it
// ends, so with two a band at once and two more, one is most likely free;
// a foot that finds none goes to the edges image. A set a short band left
// held (it gives back none, as the band after it reads the same rows) is
// free again in the next run. A stage is held by its band alone.
void BandSharpenWork::Prepare(int32_t height, int32_t bands, size_t rowBytes, bool staged) {
  stored_.Start(height);
  const auto rows = static_cast<size_t>(height);
  if (wide_.size() < rows) wide_.resize(rows), edges_.resize(rows), footSet_.resize(rows + 1);
  rings_.Fit(bands, kRingRows * rowBytes);
  feet_.Fit(2 * bands + 2, BandSharpener::kEdgeRows * rowBytes);
  for (int32_t i = 0; i < feet_.count; ++i) feet_.holders[i].store(0, std::memory_order_relaxed);
  stageStride_ = (rowBytes + kSetAlign - 1) / kSetAlign * kSetAlign;
  if (staged) stages_.Fit(bands, (kLeadRows + kStageRows + 1) * stageStride_);
}

BandSharpener::BandSharpener(CDibImage& output, CDibImage& edges, BandSharpenWork& work, int32_t bands,
                             const ValueBlock& block, int32_t brightness, const uint8_t* brightness8, bool staged)
    : output_(output), edges_(edges), work_(work), block_(block), brightness_(brightness),
      brightness8_(brightness8) {
  if (output.Empty() || edges.width != output.width || edges.height != output.height ||
      edges.bitCount != output.bitCount)
    return;
  work.Prepare(output.height, std::max(bands, 1), static_cast<size_t>(output.width) * output.BytesPerPixel(),
               staged);
  const auto use = [&]<typename Sample, int kChannels, int kStep>() {
    if constexpr (sizeof(Sample) == 1) {
      const Brighten bytes = BrightenOf(brightness, brightness8);
      byteScale_ = bytes.byteScale, byteShift_ = bytes.byteShift;
    }
    rows_ = SharpenBand<Sample, kChannels, kStep>;
    if (staged) staged_ = SharpenStaged<Sample, kChannels, kStep>;
  };
  switch (output.bitCount) {
    case 8: use.operator()<uint8_t, 1, 1>(); break;
    case 16: use.operator()<uint16_t, 1, 1>(); break;
    case 24: use.operator()<uint8_t, 3, 3>(); break;
    case 32: use.operator()<uint8_t, 3, 4>(); break;
    case 48: use.operator()<uint16_t, 3, 3>(); break;
    case 64: use.operator()<uint16_t, 3, 4>(); break;
    default: break;
  }
}

void BandSharpener::operator()(int32_t first, int32_t end) const {
  if (rows_) rows_(*this, first, end);
}

uint8_t* BandSharpener::TakeStage() const { return staged_ ? work_.stages_.Take(1, true) : nullptr; }

size_t BandSharpener::StageStride() const { return work_.stageStride_; }

bool BandSharpener::Staged(uint8_t* stage, int32_t first, int32_t end) const {
  if (!staged_ || !stage) return false;
  const bool fits = first >= 0 && first < end && end <= output_.height && end - first <= BandSharpenWork::kStageRows;
  if (fits) staged_(*this, stage, first, end);
  work_.stages_.Give(stage);
  return fits;
}

// The filter's settings for a band's rows.
template <typename Sample>
struct BandSharpener::RowFilter {
  int32_t top, strength;
  Brighten brighten;
  bool narrowStrength, filtered;
  explicit RowFilter(const BandSharpener& s)
      : top(TopOf<Sample>(s.block_)),
        strength(s.block_.value),
        brighten{s.brightness_ != 0, BrightnessFactor(s.brightness_), sizeof(Sample) == 1 ? s.brightness8_ : nullptr,
                 s.byteScale_, s.byteShift_},
        narrowStrength(strength >= 0 && strength <= kNarrowMaxStrength),
        filtered(s.output_.width > 2 * kMargin && s.output_.height > 2 * kMargin) {}
  // Rows the filter leaves as they are, but for the brightness.
  bool Edge(int32_t r, int32_t height) const { return !filtered || r < kMargin || r >= height - kMargin; }
};

// Output rows from the band above's last to this band's last but one. A row
// reads the unsharpened rows two above to one below it: the edges above the
// band and at its foot, and between them the ring, which takes each row
// before it is sharpened, from the sharpening of the row above, which reads
// it anyway (the rows at the top of the frame, which nothing sharpens
// before them, take a copy). The foot goes to the edges before anything
// changes, as the band below may be waiting for it; whichever bands above
// hold the rows above, each stored them before it waits.
template <typename Sample, int kChannels, int kStep>
void BandSharpener::SharpenBand(const BandSharpener& s, int32_t first, int32_t end) {
  const CDibImage& output = s.output_;
  BandSharpenWork& work = s.work_;
  const int32_t width = output.width, height = output.height, samples = width * kStep;
  const int32_t from = first > 0 ? first - 1 : 0, to = end < height ? end - 1 : height;
  const int32_t foot = std::max(first, end - kEdgeRows);
  const auto outputRow = [&](int32_t r) { return reinterpret_cast<Sample*>(output.Row(r)); };
  const auto edgeRow = [&](int32_t r) { return reinterpret_cast<Sample*>(work.edges_[r]); };
  const SharpenRowKernels<Sample> kernels = KernelsOfPath<Sample, kChannels, kStep>();
  // A foot the band below reads goes to a set of edge rows, which stays in
  // the cache from frame to frame, unless none is free.
  uint8_t* const feet = end < height ? work.feet_.Take(2, false) : nullptr;
  const size_t rowBytes = static_cast<size_t>(samples) * sizeof(Sample);
  for (int32_t r = foot; r < end; ++r) {
    work.edges_[r] = feet ? feet + static_cast<size_t>(r - foot) * rowBytes : s.edges_.Row(r);
    work.wide_[r] = kernels.copy(edgeRow(r), outputRow(r), samples);
  }
  work.footSet_[end] = feet ? work.feet_.IndexOf(feet) : -1;
  for (int32_t r = foot; r < end; ++r) work.stored_.Set(r);
  for (int32_t r = std::max(0, first - kEdgeRows); r < first; ++r)
    AwaitEarlierBand([&] { return work.stored_.IsSet(r); });

  uint8_t* const set = work.rings_.Take(1, true);
  Sample* const ring = reinterpret_cast<Sample*>(set);
  bool ringWide[kRingRows] = {};
  const auto ringRow = [&](int32_t r) { return ring + static_cast<ptrdiff_t>(r % kRingRows) * samples; };
  const auto between = [&](int32_t r) { return r >= first && r < foot; };
  const auto unsharpened = [&](int32_t r) -> const Sample* { return between(r) ? ringRow(r) : edgeRow(r); };
  const auto wide = [&](int32_t r) { return between(r) ? ringWide[r % kRingRows] : work.wide_[r] != 0; };
  int32_t next = first;  // the first row between not in the ring yet
  const auto bring = [&](int32_t last) {
    for (; next <= last && next < foot; ++next)
      ringWide[next % kRingRows] = kernels.copy(ringRow(next), outputRow(next), samples);
  };

  const RowFilter<Sample> f(s);
  for (int32_t r = from; r < to; ++r) {
    Sample* out = outputRow(r);
    if (f.filtered) bring(r);
    if (f.Edge(r, height)) {
      if (f.brighten.on) BrightenSpan<Sample, kChannels, kStep>(out, 0, samples, f.top, f.brighten);
      continue;
    }
    // Row r + 1 of the band is read where it is, not sharpened yet, and
    // taken into the ring on the way.
    const bool saving = between(r + 1);
    const Sample* below = saving ? outputRow(r + 1) : edgeRow(r + 1);
    const Sample* after = r + 2 >= end ? below : between(r + 2) ? outputRow(r + 2) : edgeRow(r + 2);
    const Sample* const rows[5] = {unsharpened(r - 2), unsharpened(r - 1), unsharpened(r), below, after};
    const bool narrow = f.narrowStrength && !(wide(r - 2) || wide(r - 1) || wide(r) || (!saving && wide(r + 1)));
    const bool belowWide = kernels.sharpen(rows, saving ? ringRow(r + 1) : nullptr, out, width, f.strength, narrow,
                                           f.top, f.brighten);
    if (saving) ringWide[(r + 1) % kRingRows] = belowWide, next = r + 2;
  }
  work.rings_.Give(set);
  if (feet) work.feet_.Give(feet);
  // The band above's foot is read by this band alone unless a band after
  // it starts within the foot's reach.
  if (first > 0 && end - first >= kEdgeRows && work.footSet_[first] >= 0) work.feet_.Give(work.footSet_[first]);
}

// The same rows from a stage, which holds every row they read, so the part
// waits for no other; each output row is made in the stage's last row and
// streamed to the output from there. Which rows hold a sample too large for
// the 16-bit lanes comes from sharpening the row above them, or for the
// first rows a part reads, from a look at the row.
template <typename Sample, int kChannels, int kStep>
void BandSharpener::SharpenStaged(const BandSharpener& s, const uint8_t* stage, int32_t first, int32_t end) {
  constexpr int32_t kRows = BandSharpenWork::kLeadRows + BandSharpenWork::kStageRows;
  const int32_t width = s.output_.width, height = s.output_.height, samples = width * kStep;
  const int32_t from = first > 0 ? first - 1 : 0, to = end < height ? end - 1 : height;
  const int32_t top = first - BandSharpenWork::LeadOf(first);  // the stage's first row
  const size_t stride = s.work_.stageStride_, rowBytes = static_cast<size_t>(samples) * sizeof(Sample);
  const auto unsharpened = [&](int32_t r) {
    return reinterpret_cast<const Sample*>(stage + static_cast<size_t>(r - top) * stride);
  };
  Sample* const line = reinterpret_cast<Sample*>(const_cast<uint8_t*>(stage) + kRows * stride);
  const SharpenRowKernels<Sample> kernels = KernelsOfPath<Sample, kChannels, kStep>();

  enum : int8_t { kUnknown = -1, kFits = 0, kWide = 1 };
  int8_t flags[kRows];
  std::fill(flags, flags + (end - top), kUnknown);
  const auto wide = [&](int32_t r) {
    int8_t& flag = flags[r - top];
    if (flag == kUnknown) flag = HasWideSample<Sample, kChannels, kStep>(unsharpened(r), samples) ? kWide : kFits;
    return flag == kWide;
  };

  const RowFilter<Sample> f(s);
  constexpr size_t kEdgeBytes = kMargin * kStep * sizeof(Sample);
  for (int32_t r = from; r < to; ++r) {
    const auto* source = reinterpret_cast<const uint8_t*>(unsharpened(r));
    auto* made = reinterpret_cast<uint8_t*>(line);
    const bool edge = f.Edge(r, height);
    if (edge || kChannels != kStep) {
      std::memcpy(made, source, rowBytes);  // what the filter leaves: all, or the fourth channel too
    } else {
      std::memcpy(made, source, kEdgeBytes);
      std::memcpy(made + rowBytes - kEdgeBytes, source + rowBytes - kEdgeBytes, kEdgeBytes);
    }
    if (edge) {
      if (f.brighten.on) BrightenSpan<Sample, kChannels, kStep>(line, 0, samples, f.top, f.brighten);
    } else {
      const Sample* const rows[5] = {unsharpened(r - 2), unsharpened(r - 1), unsharpened(r), unsharpened(r + 1),
                                     unsharpened(std::min(r + 2, end - 1))};
      int8_t& below = flags[r + 1 - top];
      const bool narrow =
          f.narrowStrength && !(wide(r - 2) || wide(r - 1) || wide(r) || below == kWide);
      const bool belowWide = kernels.sharpen(rows, nullptr, line, width, f.strength, narrow, f.top, f.brighten);
      if (below == kUnknown) below = belowWide ? kWide : kFits;
    }
    StreamBytes(s.output_.Row(r), made, rowBytes);
  }
  StreamFence();
}
