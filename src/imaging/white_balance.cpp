/*
 * Averages the red, green and blue sites of a Bayer mosaic, turns the means into percentage gains
 * relative to green, and demosaics with them. SumRows splits each row into its even and odd
 * samples, which have one colour each; BayerSumBands gathers these sums over the bands and GainsOf
 * divides them. WhiteBalanceDemosaic takes sums gathered earlier or runs the BayerMeans operation
 * itself, and stores the gains in the settings before the demosaic reads them. Bands without
 * places of their own share one total under a mutex.
 */
#include "imaging/white_balance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>

#include "imaging/bayer.h"
#include "imaging/bayer_sum_rows.h"
#include "imaging/demosaic.h"
#include "imaging/frame_pipeline.h"
#include "imaging/sample_rows.h"
#include "imaging/simd_path.h"

namespace {

constexpr int32_t kUnityPercent = 100;

// Pairs of samples at a time, as one word whose low half is the even
// sample; 32-bit sums of up to kPairChunk pairs cannot overflow.
constexpr int32_t kPairChunk = 65536;

// Adds to even and odd without clearing them. The bytes 10 and 20 load as the word 0x140A, whose
// low half gives 10 and high half 20.
template <typename Sample>
void SumPairsPlain(const Sample* s, int32_t pairs, uint64_t& even, uint64_t& odd) {
  using Pair = std::conditional_t<sizeof(Sample) == 1, uint16_t, uint32_t>;
  constexpr int kBits = 8 * sizeof(Sample);
  constexpr Pair kLow = static_cast<Pair>((Pair{1} << kBits) - 1);
  if constexpr (std::endian::native == std::endian::little) {
    // The 32-bit sums restart with each chunk: 65536 samples of 65535 make 4294901760, just below
    // 2^32.
    for (int32_t begin = 0; begin < pairs; begin += kPairChunk) {
      const int32_t end = std::min(pairs, begin + kPairChunk);
      uint32_t e = 0, o = 0;
      for (int32_t i = begin; i < end; ++i) {
        Pair p;
        // A copy, because s need not be aligned for a Pair.
        std::memcpy(&p, s + 2 * i, sizeof(p));
        e += p & kLow;
        o += p >> kBits;
      }
      even += e, odd += o;
    }
  } else {
    // Here the even sample would land in the high half, so samples are added singly, straight into
    // the 64-bit sums.
    for (int32_t i = 0; i < pairs; ++i) even += s[2 * i], odd += s[2 * i + 1];
  }
}

// The widest row sums of the active vector path.
template <typename Sample>
PairSumsFunction<Sample> PairSumsOfPath() {
  // The narrower vector paths use the plain loop, as does a build whose AVX-512 function returns
  // null.
  if (ActiveSimdPath() >= SimdPath::kAvx512)
    if (const auto sums = PairSumsAvx512(static_cast<const Sample*>(nullptr))) return sums;
  return SumPairsPlain<Sample>;
}

template <typename Sample>
void SumRows(const PixelOpArgs& a, const BayerLayout& layout, int32_t first, int32_t end, BayerSums& out) {
  const PairSumsFunction<Sample> sumPairs = PairSumsOfPath<Sample>();
  const int32_t w = a.Width();
  for (int32_t r = first; r < end; ++r) {
    const Sample* s = SourceSamples<Sample>(a, r);
    uint64_t even = 0, odd = 0;
    sumPairs(s, w / 2, even, odd);
    // The pairs leave out the last sample of an odd width, and its index is even. A width of 5
    // gives two pairs plus sample 4, hence counts of 3 and 2 below.
    if (w % 2) even += s[w - 1];
    // A sample's colour is fixed by its position in the frame, not in the rectangle.
    const int32_t row = a.rect.top + r, col = a.rect.left;
    const auto evenColor = static_cast<int>(layout.ColorAt(row, col));
    const auto oddColor = static_cast<int>(layout.ColorAt(row, col + 1));
    out.sum[evenColor] += even, out.count[evenColor] += (w + 1) / 2;
    out.sum[oddColor] += odd, out.count[oddColor] += w / 2;
  }
}

// trunc of a finite, non-negative gain; the caller limits it to the range.
int32_t GainResult(double v) {
  // Limited before the cast, as converting a double beyond the int32_t range is undefined.
  return static_cast<int32_t>(std::min(v, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// The gains from the sums; false when a colour has no finite gain.
bool GainsOf(const BayerSums& total, BayerMeansBlock& block) {
  const auto mean = [&](BayerColor c) {
    const int i = static_cast<int>(c);
    // A colour without samples gets mean 0, which the check below turns into a failure before
    // anything is divided by it or written to the block.
    return total.count[i] ? static_cast<double>(total.sum[i]) / static_cast<double>(total.count[i]) : 0.0;
  };
  const double mG = mean(BayerColor::kGreen), mB = mean(BayerColor::kBlue), mR = mean(BayerColor::kRed);
  if (mG <= 0 || mB <= 0 || mR <= 0) return false;
  const double s = mG + mB + mR;
  // The sum s cancels out, leaving 100 * mG / mR for red: means of 120 green, 80 red and 60 blue
  // give about 150 and 200. The results are truncated, so a shortened formula that rounds
  // differently could move a gain by one.
  const double t = s / mG / 3;
  block.red = GainResult(s / mR / 3 * 100 / t);
  block.green = kUnityPercent;
  block.blue = GainResult(s / mB / 3 * 100 / t);
  return true;
}

PixelOpArgs WholeFrame(const CDibImage& raw) {
  return PixelOpArgs{nullptr, raw.bits, DibRect{0, 0, raw.width, raw.height}, 0, 0, 0,
                     static_cast<uint16_t>(raw.BytesPerPixel()), 0, raw.stride, nullptr, nullptr};
}

template <typename Sample>
int32_t BayerMeans(const PixelOpArgs& a) {
  BayerMeansBlock* block = a.Params<BayerMeansBlock>();
  if (!block || a.srcBytesPerPixel != sizeof(Sample)) return 0;
  // The mutex makes this object impossible to copy, so the bands work on this very one and Total
  // sees what they added.
  const BayerSumBands sums(a, block->phase);
  ForEachBand(a.Pool(), 0, a.Height(), kMinBandRows, sums);
  return GainsOf(sums.Total(), *block) ? 1 : 0;
}

}  // namespace

const PixelOp BayerMeans8 = AsPixelOp<BayerMeans<uint8_t>>;
const PixelOp BayerMeans16 = AsPixelOp<BayerMeans<uint16_t>>;

void BayerSums::Add(const BayerSums& o) {
  for (int i = 0; i < 3; ++i) sum[i] += o.sum[i], count[i] += o.count[i];
}

BayerSumBands::BayerSumBands(const PixelOpArgs& samples, int32_t phase)
    : samples_(samples), layout_(BayerLayout::Of(phase)) {}

BayerSumBands::BayerSumBands(const CDibImage& raw, int32_t phase, std::vector<BayerSums>* bands)
    : BayerSumBands(WholeFrame(raw), phase) {
  bands_ = bands;
  // Rounded up so that a short last band has a place too; if kMinBandRows were 16, 100 rows would
  // need 7. Assigning also clears sums left from an earlier frame.
  if (bands_) bands_->assign(static_cast<size_t>((raw.height + kMinBandRows - 1) / kMinBandRows), BayerSums{});
}

// Sums into a local first, so that the lock is taken once per band and not per row.
void BayerSumBands::operator()(int32_t first, int32_t end) const {
  BayerSums band;
  if (samples_.srcBytesPerPixel == sizeof(uint16_t))
    SumRows<uint16_t>(samples_, layout_, first, end, band);
  else
    SumRows<uint8_t>(samples_, layout_, first, end, band);
  // Bands write different elements, so this needs no lock. Below, sums are added instead, and a
  // band run twice would count twice.
  if (bands_) {
    (*bands_)[static_cast<size_t>(first / kMinBandRows)] = band;
    return;
  }
  std::lock_guard<std::mutex> lock(merge_);
  total_.Add(band);
}

// Reads without the lock, so no band may still be running.
BayerSums BayerSumBands::Total() const {
  if (!bands_) return total_;
  BayerSums total;
  for (const BayerSums& band : *bands_) total.Add(band);
  return total;
}

int32_t WhiteBalanceDemosaic(FramePipeline& pipeline, PipelineHost& host, FrameImageSettings& image,
                             CDibImage* color, CDibImage* raw, int32_t phase, const BandBody* afterRows,
                             const BayerSumBands* summed, const DemosaicStage* stage) {
  if (!color || !raw || color->Empty() || raw->Empty()) return 1;
  if (color->width != raw->width || color->height != raw->height) return 1;
  const bool deep = raw->bitCount == 16;
  if (image.bayerGainAuto != 0) {
    BayerMeansBlock means{0, 0, 0, phase};
    BayerMeansBlock* meansPtr = &means;
    const bool measured =
        summed ? GainsOf(summed->Total(), means)
               : CDibImage::Run(raw, deep ? BayerMeans16 : BayerMeans8, raw, nullptr, 0, 0, &meansPtr,
                                pipeline.Context()) != 0;
    // A failed measurement leaves the previous gains in place, and neither the host nor the dialog
    // hears of it.
    if (measured) {
      image.bayerGainRed = std::min(means.red, kMaxBayerGain);
      image.bayerGainGreen = std::min(means.green, kMaxBayerGain);
      image.bayerGainBlue = std::min(means.blue, kMaxBayerGain);
      host.StoreBayerGains(image.bayerGainRed, image.bayerGainGreen, image.bayerGainBlue);
      pipeline.NotifyImageDialog();
    }
    // Outside the check above, so "Once" ends after one attempt even if that found no gains.
    if (image.bayerGainOnce != 0 && image.bayerGainOnceArmed != 0) {
      image.bayerGainAuto = image.bayerGainOnce = image.bayerGainOnceArmed = 0;
      host.EndWhiteBalanceOnce();
    }
  }
  // Uses the gains now in the settings, whether just measured or set before.
  DemosaicFrame(*color, *raw, DemosaicBlock{phase, image.bayerGainRed, image.bayerGainGreen, image.bayerGainBlue},
                pipeline.Pool(), afterRows, stage);
  return 1;
}
