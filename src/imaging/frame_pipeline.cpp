#include "imaging/frame_pipeline.h"

#include <cstring>
#include <utility>

#include "camera/zintor.h"
#include "image/dib_image.h"
#include "imaging/auto_iris.h"
#include "imaging/band_pool.h"
#include "imaging/bayer.h"
#include "imaging/dot_filter.h"
#include "imaging/flat_field.h"
#include "imaging/frame_geometry.h"
#include "imaging/gray_filters.h"
#include "imaging/hue_saturation.h"
#include "imaging/pixel_converters.h"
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

constexpr int32_t kNeutralGamma = 100;

struct FrameImages {
  CDibImage* raw = nullptr;
  CDibImage* output = nullptr;
};

FrameImages ImagesOf(CZintor& camera, int32_t mode) {
  switch (mode) {
    case kGray8: return {camera.image8.get(), camera.image8.get()};
    case kGray16: return {camera.image16.get(), camera.image16.get()};
    case kColor24: return {camera.image8.get(), camera.image24.get()};
    case kColor32: return {camera.image8.get(), camera.image32.get()};
    case kColor48: return {camera.image16.get(), camera.image48.get()};
    case kColor64: return {camera.image16.get(), camera.image64.get()};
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

int32_t FramePhase(const CZintor& camera) {
  return MirroredPhase(camera.bayerMode, camera.mirrorH != 0, camera.mirrorV != 0);
}

// The corrections against the references and defect maps, which hold the
// mask lock so that a mask file being loaded is never half used.
void CorrectRaw(CZintor& camera, CDibImage& raw, int32_t subSampleMode, BandPool* pool) {
  platform::CriticalSectionGuard lock(camera.maskLock);
  const bool flatField = camera.maskFilter != 0, dots = camera.dotFilter != 0;
  const bool deep = raw.bitCount == 16;
  if (flatField) {
    const CDibImage* dark = deep ? camera.maskDark16.get() : camera.maskDark8.get();
    const CDibImage* white = deep ? camera.maskWhite16.get() : camera.maskWhite8.get();
    if (Usable(dark) && Usable(white)) {
      const FlatFieldWindow window = FlatFieldWindowFor(camera.captureWidth, camera.captureHeight, camera.captureX,
                                                        camera.captureY, subSampleMode);
      FlatFieldCorrect(raw, *dark, *white, window, pool);
    }
  }
  if (dots) {
    CDibImage* hot = deep ? camera.hotMap16.get() : camera.hotMap8.get();
    CDibImage* dead = deep ? camera.deadMap16.get() : camera.deadMap8.get();
    CDibImage* work = deep ? camera.defectWork16.get() : camera.defectWork8.get();
    if (hot && dead && work) DotFilter(raw, *hot, *dead, *work, deep ? kDotThreshold16 : kDotThreshold8, pool);
  }
}

// Always on, except in the sub-sampling modes with the flag bit.
void FilterHotPixels(CZintor& camera, CDibImage& raw, int32_t phase, int32_t subSampleMode) {
  if (subSampleMode & kSubSampleFlag) return;
  FramePipeline& pipeline = *camera.pipeline;
  if (raw.bitCount == 16) {
    pipeline.HotPixels().Run16(raw, kHotPixelThreshold16, pipeline.Pool());
  } else {
    const HotPixelBlock block{phase, camera.bayerGainRed, camera.bayerGainGreen, camera.bayerGainBlue,
                              kHotPixelThreshold8};
    pipeline.HotPixels().Run8(raw, block, pipeline.Pool());
  }
}

// "Bayer convert": the per-class coefficients, measured first while
// grayGainAuto asks for it.
void ConvertBayerGray(CZintor& camera, CDibImage& raw, int32_t phase) {
  FramePipeline& pipeline = *camera.pipeline;
  Setting* const settings[kGrayClasses] = {&camera.grayGainG1,  &camera.grayGainR,    &camera.grayGainB,
                                           &camera.grayGainG2,  &camera.grayOffsetG1, &camera.grayOffsetR,
                                           &camera.grayOffsetB, &camera.grayOffsetG2};
  GrayBlock block{phase, {}, kSignificantBits16};
  for (int i = 0; i < kGrayClasses; ++i) block.coefficients[i] = *settings[i];
  if (camera.grayGainAuto != 0) {
    if (RunInPlace(&raw, GrayCoeffAuto, block, pipeline.Context())) {
      for (int i = 0; i < kGrayClasses; ++i) *settings[i] = block.coefficients[i];
      pipeline.NotifyImageDialog();
    }
    camera.grayGainAuto.fetch_sub(1);
  }
  // Only the four gains decide; the offsets act only together with them.
  const bool neutral = block.coefficients[0] == kGrayUnity && block.coefficients[1] == kGrayUnity &&
                       block.coefficients[2] == kGrayUnity && block.coefficients[3] == kGrayUnity;
  if (!neutral) RunInPlace(&raw, raw.bitCount == 16 ? GrayCoeff16 : GrayCoeff8, block, pipeline.Context());
}

// Gray processing of the gray colour modes.
void ProcessGray(CZintor& camera, CDibImage& raw, int32_t phase) {
  const int32_t grayMode = camera.grayMode;
  if (grayMode == kGrayBayerConvert) {
    ConvertBayerGray(camera, raw, phase);
  } else if (grayMode == kGrayscale) {
    // Always from the 8-bit images, so in the 16-bit mode the output stays as it is.
    CDibImage* gray = camera.image8.get();
    CDibImage* color = camera.image24.get();
    if (!Usable(gray) || !Usable(color) || !SameSize(*gray, *color)) return;
    WhiteBalanceDemosaic(camera, color, gray, phase);
    CDibImage::Run(gray, Rgb24ToGray8, color, nullptr, 0, 0, nullptr, camera.pipeline->Context());
  }
}

// The image filters on the output, in their fixed order.
void ApplyFilters(CZintor& camera, CDibImage& output, int32_t mode) {
  OpContext* context = camera.pipeline->Context();
  const int32_t bits = output.bitCount;
  const int32_t hue = camera.hue, saturation = camera.saturation;
  if (mode >= kColor24 && (hue != 0 || saturation != 0)) {
    HueBlock block{hue, 0, saturation, kSignificantBits16};
    const PixelOp op = bits == 24 ? HueSat24 : bits == 32 ? HueSat32 : bits == 48 ? HueSat48 : HueSat64;
    RunInPlace(&output, op, block, context);
  }
  const int32_t gamma = camera.gamma;
  if (gamma != kNeutralGamma) {
    ValueBlock block{gamma, kSignificantBits16};
    RunInPlace(&output, DepthVariants{Gamma8, Gamma16, Gamma24, Gamma48}.For(bits), block, context);
  }
  const int32_t contrast = camera.contrast;
  if (contrast != 0) {
    ValueBlock block{contrast, kSignificantBits16};
    RunInPlace(&output, DepthVariants{Contrast8, Contrast16, Contrast24, Contrast48}.For(bits), block, context);
  }
  const int32_t sharpness = camera.sharpness;
  CDibImage* copy = camera.sharpenSource.get();
  if (sharpness != 0 && Usable(copy) && copy->bitCount == output.bitCount && SameSize(*copy, output) &&
      copy->ImageBytes() == output.ImageBytes()) {
    std::memcpy(copy->bits, output.bits, output.ImageBytes());
    ValueBlock block{sharpness, kSignificantBits16};
    ValueBlock* pointer = &block;
    CDibImage::Run(&output, DepthVariants{Sharpen8, Sharpen16, Sharpen24, Sharpen48}.For(bits), copy, nullptr, 0, 0,
                   &pointer, context);
  }
  const int32_t brightness = camera.brightness;
  if (brightness != 0) {
    ValueBlock block{brightness, kSignificantBits16};
    RunInPlace(&output, DepthVariants{Brightness8, Brightness16, Brightness24, Brightness48}.For(bits), block, context);
  }
}

}  // namespace

void CZintor::ProcessFrame() {
  if (!pipeline) return;
  const int32_t mode = colorMode;
  const FrameImages images = ImagesOf(*this, mode);
  if (!Usable(images.raw)) return;
  CDibImage& raw = *images.raw;

  const int32_t subSample = subSampleMode;
  const int32_t phase = FramePhase(*this);

  AutoIris(*this, &raw);
  CorrectRaw(*this, raw, subSample, pipeline->Pool());
  FilterHotPixels(*this, raw, phase, subSample);

  if (mode == kGray8 || mode == kGray16) ProcessGray(*this, raw, phase);
  if (!Usable(images.output)) return;
  if (mode >= kColor24) {
    if (!SameSize(raw, *images.output)) return;
    WhiteBalanceDemosaic(*this, images.output, &raw, phase);
  }
  ApplyFilters(*this, *images.output, mode);
}
