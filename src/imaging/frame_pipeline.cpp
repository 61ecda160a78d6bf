#include "imaging/frame_pipeline.h"

#include <cstring>
#include <optional>
#include <utility>

#include "image/dib_image.h"
#include "imaging/auto_iris.h"
#include "imaging/band_pool.h"
#include "imaging/bayer.h"
#include "imaging/demosaic.h"
#include "imaging/dot_filter.h"
#include "imaging/filter_tables.h"
#include "imaging/flat_field.h"
#include "imaging/frame_geometry.h"
#include "imaging/gray_filters.h"
#include "imaging/hue_saturation.h"
#include "imaging/pixel_converters.h"
#include "imaging/pixel_op.h"
#include "imaging/sharpen.h"
#include "imaging/tone_filters.h"
#include "imaging/white_balance.h"

FramePipeline::FramePipeline() : context_{&BandPool::Shared(), &tables_} {}

void FramePipeline::SetAnalogDialogHook(AnalogDialogHook hook) {
  std::lock_guard<std::mutex> lock(hookLock_);
  analogHook_ = std::move(hook);
}

void FramePipeline::SetImageDialogHook(ImageDialogHook hook) {
  std::lock_guard<std::mutex> lock(hookLock_);
  imageHook_ = std::move(hook);
}

// The hooks run outside the lock, so a dialog may clear them from inside.
void FramePipeline::NotifyAnalogDialog(int32_t control, int32_t value) {
  AnalogDialogHook hook;
  {
    std::lock_guard<std::mutex> lock(hookLock_);
    hook = analogHook_;
  }
  if (hook) hook(control, value);
}

void FramePipeline::NotifyImageDialog() {
  ImageDialogHook hook;
  {
    std::lock_guard<std::mutex> lock(hookLock_);
    hook = imageHook_;
  }
  if (hook) hook();
}

namespace {

enum ColorMode : int32_t { kGray8 = 0, kGray16 = 1, kColor24 = 2, kColor32 = 3, kColor48 = 4, kColor64 = 5 };
enum GrayMode : int32_t { kGrayBayer = 0, kGrayBayerConvert = 1, kGrayscale = 2 };


struct ModeImages {
  CDibImage* raw = nullptr;
  CDibImage* output = nullptr;
};

ModeImages ImagesOf(const PipelineImages& images, int32_t mode) {
  switch (mode) {
    case kGray8: return {images.image8, images.image8};
    case kGray16: return {images.image16, images.image16};
    case kColor24: return {images.image8, images.image24};
    case kColor32: return {images.image8, images.image32};
    case kColor48: return {images.image16, images.image48};
    case kColor64: return {images.image16, images.image64};
    default: return {};
  }
}

bool Usable(const CDibImage* image) { return image && !image->Empty(); }

bool SameSize(const CDibImage& a, const CDibImage& b) { return a.width == b.width && a.height == b.height; }

template <typename Block>
int32_t RunInPlace(CDibImage* image, PixelOp op, Block& block, OpContext* context) {
  Block* pointer = &block;
  return CDibImage::Run(image, op, image, nullptr, 0, 0, &pointer, context);
}

// The variant of a filter for the image's depth.
struct DepthVariants {
  PixelOp gray8, gray16, color24, color48;
  PixelOp For(int32_t bitCount) const {
    switch (bitCount) {
      case 8: return gray8;
      case 16: return gray16;
      case 24:
      case 32: return color24;
      default: return color48;
    }
  }
};

// The corrections against the references and defect maps. True when the
// dot filter ran, as the prologue of `user`'s run.
bool Correct(const FrameSettings& frame, const PipelineImages& images, CDibImage& raw, BandPool* pool,
             const PrologueUser& user) {
  const bool deep = raw.bitCount == 16;
  const CDibImage* dark = deep ? images.maskDark16 : images.maskDark8;
  const CDibImage* white = deep ? images.maskWhite16 : images.maskWhite8;
  CDibImage* hot = deep ? images.hotMap16 : images.hotMap8;
  CDibImage* dead = deep ? images.deadMap16 : images.deadMap8;
  CDibImage* work = deep ? images.defectWork16 : images.defectWork8;
  const bool flatField = frame.image.maskFilter != 0 && Usable(dark) && Usable(white);
  const bool dots = frame.image.dotFilter != 0 && hot && dead && work;
  const int32_t threshold = deep ? kDotThreshold16 : kDotThreshold8;
  const auto dotFilter = [&](const DotRowsBody* correct) {
    if (DotFilterPrologue(raw, *hot, *dead, *work, threshold, pool, correct, user)) return true;
    DotFilter(raw, *hot, *dead, *work, threshold, pool, correct);
    return false;
  };
  if (!flatField) return dots && dotFilter(nullptr);
  // The references cover the whole sensor.
  const FlatFieldWindow window = FlatFieldWindowFor(frame.captureWidth, frame.captureHeight, frame.captureX,
                                                    frame.captureY, frame.subSampleMode, dark->width, dark->height);
  if (!dots) {
    FlatFieldCorrect(raw, *dark, *white, window, pool);
    return false;
  }
  // The dot filter corrects each band's rows just before it marks them,
  // while they are in cache.
  const FlatFieldRows rows(raw, *dark, *white, window);
  const DotRowsBody correct(rows);
  return dotFilter(&correct);
}

// The corrections, which hold the mask lock so that a mask file being
// loaded is never half used, then hotPixels(prologue). The dot filter runs
// as the prologue of the hot-pixel filter's run, which reads each row once
// it is final; the lock is held until that run ends. Without the dot
// filter the prologue is null and the corrections are done first.
template <class HotPixels>
void CorrectRaw(const FrameSettings& frame, const PipelineImages& images, platform::CriticalSection& maskLock,
                CDibImage& raw, BandPool* pool, HotPixels&& hotPixels) {
  const auto withPrologue = [&](RawPrologue& prologue) { hotPixels(&prologue); };
  const PrologueUser user(withPrologue);
  {
    platform::CriticalSectionGuard lock(maskLock);
    if (Correct(frame, images, raw, pool, user)) return;
  }
  hotPixels(nullptr);
}

bool CanSharpen(const FrameImageSettings& image, const CDibImage* copy, const CDibImage& output) {
  return image.sharpness != 0 && Usable(copy) && copy->bitCount == output.bitCount && SameSize(*copy, output) &&
         copy->ImageBytes() == output.ImageBytes();
}

// The filters that go pixel by pixel, in their order: hue and saturation,
// then gamma, contrast and (unless sharpening comes between) brightness as
// one composed table, mapped on hue/saturation's results when both run.
// They run on bands of rows, each band finished before the next filter's
// turn comes to another; the tables are built up front so that bands on
// other threads only read them. When sharpening follows, each band
// sharpens its finished rows while still in cache, with the brightness
// after it (BandSharpener); the source copy keeps the rows it shares with
// the band below. Bands are handed out in order, so the band waited for is
// running. `staged` for the colour modes: with sharpening, the filters are
// also the demosaic's stage, so that the demosaic's rows are filtered in
// the stage and only the sharpened rows reach the output; a band then
// reads no other band's rows.
class PointFilters final : public DemosaicStage {
 public:
  PointFilters(const FrameImageSettings& image, CDibImage* sharpenSource, CDibImage& output, int32_t mode,
               FilterTables& tables, BandSharpenWork& sharpenWork, const BandPool* pool, bool staged)
      : output_(output), context_{nullptr, &tables} {
    const int32_t bits = output.bitCount;
    const bool sharpen = CanSharpen(image, sharpenSource, output);
    if (mode >= kColor24 && (image.hue != 0 || image.saturation != 0)) {
      hue_ = bits == 24 ? HueSat24 : bits == 32 ? HueSat32 : bits == 48 ? HueSat48 : HueSat64;
      hueBlock_ = HueBlock{image.hue, 0, image.saturation, kSignificantBits16};
      tables.Chroma(image.saturation);
      tables.Reciprocals();
    }
    curveBlock_ = ToneCurveBlock{image.gamma, image.contrast, sharpen ? 0 : image.brightness, kSignificantBits16};
    if (curveBlock_.gamma != kNeutralGamma || curveBlock_.contrast != 0 || curveBlock_.brightness != 0) {
      curve_ = DepthVariants{ToneCurve8, ToneCurve16, ToneCurve24, ToneCurve48}.For(bits);
      const ToneCurveBlock& c = curveBlock_;
      if (hue_ && (bits == 24 || bits == 32))
        tables.AfterHue8(c.gamma, c.contrast, c.brightness);
      else if (hue_)
        tables.AfterHue16(c.gamma, c.contrast, c.brightness, c.bits, hueBlock_.bits);
      else if (bits == 8 || bits == 24 || bits == 32)
        tables.ToneCurve8(c.gamma, c.contrast, c.brightness, bits != 8);
      else
        tables.ToneCurve16(c.gamma, c.contrast, c.brightness, c.bits);
    }
    // The brightness table is asked for last: no table built after it takes its place.
    if (sharpen)
      sharpen_.emplace(output, *sharpenSource, sharpenWork, pool ? pool->Concurrency() : 1,
                       ValueBlock{image.sharpness, kSignificantBits16}, image.brightness,
                       tables.Brightness8(image.brightness), staged);
  }

  bool Any() const { return hue_ || curve_ || sharpen_; }
  // The demosaic's stage when the sharpening writes the output rows.
  const DemosaicStage* Stage() const { return sharpen_ && sharpen_->TakesStages() ? this : nullptr; }
  uint8_t* Take() const override { return sharpen_->TakeStage(); }
  int32_t MaxRows() const override { return BandSharpenWork::kStageRows; }
  int32_t LeadRows() const override { return BandSharpenWork::kLeadRows; }
  size_t Stride() const override { return sharpen_->StageStride(); }
  void Finish(uint8_t* rows, int32_t first, int32_t end) const override {
    Points(rows, static_cast<int32_t>(Stride()), 0, end - first + BandSharpenWork::LeadOf(first));
    sharpen_->Staged(rows, first, end);
  }
  // A band may run before the bands above it, and again: nothing but the
  // sharpening reads rows of other bands.
  bool InAnyOrder() const { return !sharpen_; }

  void operator()(int32_t first, int32_t end) const {
    Points(output_.bits, output_.stride, first, end);
    if (sharpen_) (*sharpen_)(first, end);
  }

 private:
  // Hue and saturation and the curve on rows [first, end) of the output's
  // width and depth, `stride` apart from `bits`.
  void Points(uint8_t* bits, int32_t stride, int32_t first, int32_t end) const {
    if (hue_ && curve_)
      HueSatThenCurve(bits, stride, output_.width, output_.bitCount, hueBlock_, curveBlock_, *context_.tables, first,
                      end);
    else if (hue_)
      Apply(hue_, hueBlock_, bits, stride, first, end);
    else if (curve_)
      Apply(curve_, curveBlock_, bits, stride, first, end);
  }

  template <typename Block>
  void Apply(PixelOp op, Block block, uint8_t* bits, int32_t stride, int32_t first, int32_t end) const {
    Block* pointer = &block;
    OpContext context = context_;
    const DibRect rows{0, first, output_.width, end};
    const auto bytes = static_cast<uint16_t>(output_.BytesPerPixel());
    op(bits, bits, &rows, 0, first, bytes, bytes, stride, stride, &pointer, &context);
  }

  CDibImage& output_;
  OpContext context_;
  PixelOp hue_ = nullptr;
  HueBlock hueBlock_{};
  PixelOp curve_ = nullptr;
  ToneCurveBlock curveBlock_{};
  std::optional<BandSharpener> sharpen_;
};

}  // namespace

// Always on, except in the sub-sampling modes with the flag bit. `follow`,
// when given, runs behind the decisions; false when it did not run. The
// prologue runs in any case.
bool FramePipeline::FilterHotPixels(const FrameSettings& frame, CDibImage& raw, int32_t phase,
                                    const BandBody* follow, FollowOrder order, RawPrologue* prologue) {
  if (frame.subSampleMode & kSubSampleFlag) {
    if (prologue) RunPrologue(*prologue, Pool());
    return false;
  }
  if (raw.bitCount == 16) {
    hotPixels_.Run16(raw, kHotPixelThreshold16, Pool(), follow, order, prologue);
  } else {
    const HotPixelBlock block{phase, frame.image.bayerGainRed, frame.image.bayerGainGreen, frame.image.bayerGainBlue,
                              kHotPixelThreshold8};
    hotPixels_.Run8(raw, block, Pool(), follow, order, prologue);
  }
  return follow != nullptr;
}

// "Bayer convert": the per-class coefficients, measured first while
// grayGainAuto asks for it.
void FramePipeline::ConvertBayerGray(FrameGraySettings& gray, PipelineHost& host, CDibImage& raw, int32_t phase) {
  int32_t* const settings[kGrayClasses] = {&gray.grayGainG1,  &gray.grayGainR,    &gray.grayGainB,
                                           &gray.grayGainG2,  &gray.grayOffsetG1, &gray.grayOffsetR,
                                           &gray.grayOffsetB, &gray.grayOffsetG2};
  GrayBlock block{phase, {}, kSignificantBits16};
  for (int i = 0; i < kGrayClasses; ++i) block.coefficients[i] = *settings[i];
  if (gray.grayGainAuto != 0) {
    if (RunInPlace(&raw, GrayCoeffAuto, block, Context())) {
      for (int i = 0; i < kGrayClasses; ++i) *settings[i] = block.coefficients[i];
      host.StoreGrayCoefficients(block.coefficients);
      NotifyImageDialog();
    }
    --gray.grayGainAuto;
    host.CountDownGrayGainAuto();
  }
  // Only the four gains decide; the offsets act only together with them.
  const bool neutral = block.coefficients[0] == kGrayUnity && block.coefficients[1] == kGrayUnity &&
                       block.coefficients[2] == kGrayUnity && block.coefficients[3] == kGrayUnity;
  if (!neutral) RunInPlace(&raw, raw.bitCount == 16 ? GrayCoeff16 : GrayCoeff8, block, Context());
}

// Gray processing of the gray colour modes.
void FramePipeline::ProcessGray(FrameSettings& frame, const PipelineImages& images, PipelineHost& host,
                                CDibImage& raw, int32_t phase) {
  const int32_t grayMode = frame.gray.grayMode;
  if (grayMode == kGrayBayerConvert) {
    ConvertBayerGray(frame.gray, host, raw, phase);
  } else if (grayMode == kGrayscale) {
    // Always from the 8-bit images, so in the 16-bit mode the output stays as it is.
    CDibImage* gray = images.image8;
    CDibImage* color = images.image24;
    if (!Usable(gray) || !Usable(color) || !SameSize(*gray, *color)) return;
    WhiteBalanceDemosaic(*this, host, frame.image, color, gray, phase);
    CDibImage::Run(gray, Rgb24ToGray8, color, nullptr, 0, 0, nullptr, Context());
  }
}

// The image filters on the output, in their fixed order, sharpening last.
void FramePipeline::ApplyFilters(const FrameImageSettings& image, CDibImage* sharpenSource, CDibImage& output,
                                 int32_t mode) {
  const PointFilters points(image, sharpenSource, output, mode, tables_, sharpenWork_, Pool(), false);
  if (points.Any()) ForEachBand(Pool(), 0, output.height, kMinBandRows, points);
}

void FramePipeline::Process(FrameSettings frame, const PipelineImages& images, platform::CriticalSection& maskLock,
                            PipelineHost& host) {
  const int32_t mode = frame.colorMode;
  const ModeImages slots = ImagesOf(images, mode);
  if (!Usable(slots.raw)) return;
  CDibImage& raw = *slots.raw;
  const int32_t phase = MirroredPhase(frame.image.bayerMode, frame.mirrorH != 0, frame.mirrorV != 0);

  AutoIris(*this, host, frame.autoIris, &raw);
  if (mode >= kColor24 && Usable(slots.output) && SameSize(raw, *slots.output)) {
    // The pixel-by-pixel filters follow the demosaic band by band, on rows
    // still in cache. White balance may change the gains, never the filters.
    const PointFilters points(frame.image, images.sharpenSource, *slots.output, mode, tables_, sharpenWork_,
                              Pool(), true);
    const BandBody afterRows(points);
    const BandBody* after = points.Any() ? &afterRows : nullptr;
    // Unless automatic white balance measures the filtered frame first, the
    // demosaic follows the hot-pixel decisions, in the same run of bands.
    const DemosaicBands demosaic(*slots.output, raw,
                                 DemosaicBlock{phase, frame.image.bayerGainRed, frame.image.bayerGainGreen,
                                               frame.image.bayerGainBlue},
                                 after, points.Stage());
    // Otherwise the sums it measures follow them instead.
    const bool follow = frame.image.bayerGainAuto == 0;
    const BandBody demosaicBands(demosaic);
    const BayerSumBands sums(raw, phase, &bandSums_);
    const BandBody sumBands(sums);
    const FollowOrder order = points.InAnyOrder() ? FollowOrder::kAnyOrder : FollowOrder::kInOrder;
    bool followed = false;
    CorrectRaw(frame, images, maskLock, raw, Pool(), [&](RawPrologue* prologue) {
      followed = follow ? FilterHotPixels(frame, raw, phase, &demosaicBands, order, prologue)
                        : FilterHotPixels(frame, raw, phase, &sumBands, FollowOrder::kAnyOrder, prologue);
    });
    if (!follow || !followed)
      WhiteBalanceDemosaic(*this, host, frame.image, slots.output, &raw, phase, after, followed ? &sums : nullptr,
                           points.Stage());
    return;
  }
  CorrectRaw(frame, images, maskLock, raw, Pool(), [&](RawPrologue* prologue) {
    FilterHotPixels(frame, raw, phase, nullptr, FollowOrder::kInOrder, prologue);
  });

  if (mode == kGray8 || mode == kGray16) ProcessGray(frame, images, host, raw, phase);
  if (!Usable(slots.output) || mode >= kColor24) return;
  ApplyFilters(frame.image, images.sharpenSource, *slots.output, mode);
}
