// Image-processing speed on a full sensor frame, each figure beside the same
// run's baseline: a plain copy streaming the 8-bit frame in and three times
// its size out (10.7 MB in, 32 MB out), single-threaded and on the pool, and
// beside OpenCV's Bayer conversion where it is built in (opencv_peer.cpp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "camera/zintor.h"
#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/demosaic.h"
#include "imaging/dot_filter.h"
#include "imaging/flat_field.h"
#include "imaging/frame_pipeline.h"
#include "imaging/filter_tables.h"
#include "imaging/hot_pixel_filter.h"
#include "imaging/hue_saturation.h"
#include "imaging/op_params.h"
#include "imaging/pixel_converters.h"
#include "imaging/sharpen.h"
#include "imaging/simd_path.h"
#include "imaging/tone_filters.h"
#include "imaging/white_balance.h"
#include "imaging_targets.h"

namespace {

// A frame with gradients, texture, noise and a sprinkling of hot pixels, so
// the filters see what a camera delivers rather than a flat field.
void FillScene(CDibImage& raw) {
  // The seed is fixed, and each call builds its own generator, so every run filters the same
  // scene. raw8 and raw16 also draw the same sequence, which puts their hot pixels at the same
  // positions.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> noise(-6, 6), spot(0, 9999);
  // A 16-bit frame carries 12-bit samples in the low bits of its words, so full scale is 4095 and
  // not 65535.
  const int maxValue = raw.bitCount == 8 ? 255 : 4095;
  for (int r = 0; r < raw.height; ++r) {
    for (int c = 0; c < raw.width; ++c) {
      // The gradients and texture stay within 0.35 ± 0.35, that is 0 to 0.70 of full scale, so a
      // hot pixel at full scale stands clear of its surroundings even with noise added.
      double v = 0.35 + 0.25 * std::sin(c * 0.004) * std::cos(r * 0.003) + 0.1 * std::sin((c + r) * 0.05);
      // The noise is defined in 8-bit steps and scaled to the depth, multiplying before dividing
      // to keep precision: 6 stays 6 at 8 bits and becomes 6 * 4095 / 255 = 96 at 16 bits.
      int sample = static_cast<int>(v * maxValue) + noise(rng) * maxValue / 255;
      if (spot(rng) == 0) sample = maxValue;
      // Where the scene is near 0, negative noise takes the sample below zero. Unclamped, -6 would
      // wrap to 250 in the byte cast and create a false bright pixel.
      sample = std::min(std::max(sample, 0), maxValue);
      if (raw.bitCount == 8) {
        raw.Row(r)[c] = static_cast<uint8_t>(sample);
      } else {
        const uint16_t word = static_cast<uint16_t>(sample);
        std::memcpy(raw.Row(r) + 2 * c, &word, 2);
      }
    }
  }
}

// The full-frame images the benchmarks share. The raw scenes are filled once and serve as sources,
// so a stage that filters in place must work on its own copy. out24 and out48 are scratch: a
// benchmark can't count on what an earlier one left there.
struct Frames {
  CDibImage raw8, raw16, out24, out48;
  Frames() {
    raw8.Create(sensor::kWidth, sensor::kHeight, 8);
    raw16.Create(sensor::kWidth, sensor::kHeight, 16);
    out24.Create(sensor::kWidth, sensor::kHeight, 24);
    out48.Create(sensor::kWidth, sensor::kHeight, 48);
    FillScene(raw8);
    FillScene(raw16);
  }
  // Built on the first call, which each benchmark makes before its timing loop, so filling the
  // scenes is not part of a measured time.
  static Frames& Get() {
    static Frames frames;
    return frames;
  }
};

void CopyRows(const CDibImage& in, CDibImage& out, int32_t first, int32_t end) {
  for (int32_t r = first; r < end; ++r) {
    // Three copies of the 8-bit row side by side fill exactly one 24-bit row: with a width of
    // 3856, the parts start at bytes 0, 3856 and 7712 and end at 11568. The output traffic thus
    // equals that of a demosaic without any arithmetic.
    for (int part = 0; part < 3; ++part) std::memcpy(out.Row(r) + part * in.width, in.Row(r), in.width);
  }
}

void Baseline(benchmark::State& state, bool pooled) {
  Frames& f = Frames::Get();
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  for (auto _ : state) {
    ForEachBand(pool, 0, f.raw8.height, 32, [&](int32_t first, int32_t end) { CopyRows(f.raw8, f.out24, first, end); });
    // Makes the compiler assume that the output is read, so it can't drop copies whose result
    // nothing uses.
    benchmark::ClobberMemory();
  }
}

void Demosaic(benchmark::State& state, bool deep, bool pooled) {
  Frames& f = Frames::Get();
  // Mode 3 and gains of 100 are also what Camera::Configure sets, which keeps this figure
  // comparable with the demosaic share of the ProcessFrame benchmarks.
  const DemosaicBlock block{3, 100, 100, 100};
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  CDibImage& raw = deep ? f.raw16 : f.raw8;
  CDibImage& out = deep ? f.out48 : f.out24;
  for (auto _ : state) {
    DemosaicFrame(out, raw, block, pool, nullptr);  // both passes, as the frame pipeline runs them
    benchmark::ClobberMemory();
  }
}

// The 16-bit hot-pixel filter on its own, the one of colour mode 4.
void HotPixels16(benchmark::State& state, bool pooled) {
  Frames& f = Frames::Get();
  CDibImage raw;
  // The filter works in place, so it gets a private image. Running it on the shared scene would
  // remove the hot pixels for later iterations and for the other benchmarks.
  raw.CreateLike(&f.raw16);
  HotPixelFilter filter;
  for (auto _ : state) {
    // Restoring the frame is kept out of the measured time. Without the restore, only the first
    // pass would meet the scene's hot pixels.
    state.PauseTiming();
    std::memcpy(raw.bits, f.raw16.bits, raw.ImageBytes());
    state.ResumeTiming();
    benchmark::DoNotOptimize(filter.Run16(raw, kHotPixelThreshold16, pooled ? &BandPool::Shared() : nullptr));
  }
}

// The always-on 8-bit hot-pixel filter on its own: the parallel candidate
// pass and the in-order decisions.
void HotPixels(benchmark::State& state, bool pooled) {
  Frames& f = Frames::Get();
  CDibImage raw;
  raw.CreateLike(&f.raw8);
  // One filter object serves all iterations, so constructing it is not measured.
  HotPixelFilter filter;
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(raw.bits, f.raw8.bits, raw.ImageBytes());
    state.ResumeTiming();
    // The block carries the Bayer mode and gains used for the demosaic, followed by the 8-bit
    // threshold. Keeping the result alive stops the compiler from discarding the call.
    benchmark::DoNotOptimize(filter.Run8(raw, HotPixelBlock{3, 100, 100, 100, kHotPixelThreshold8}, pool));
  }
}

// The sums automatic white balance takes of a raw frame.
void BayerSumsStage(benchmark::State& state, bool deep, bool pooled) {
  Frames& f = Frames::Get();
  const BayerSumBands sums(deep ? f.raw16 : f.raw8, 3);
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  for (auto _ : state) {
    ForEachBand(pool, 0, f.raw8.height, kMinBandRows, sums);
    benchmark::DoNotOptimize(sums.Total());
  }
}

// The raw-domain corrections on their own, on a fresh copy of the scene each
// time: the dot filter with empty defect maps (marks where the scene has
// outliers; a `shift` of 4 first scales the 16-bit scene by 16 as the
// flat-field correction does, which marks about two pixels in three, 2 by
// 4, which marks fewer), the flat-field correction against the references
// as initialised.
FlatFieldWindow WholeSensor() {
  return FlatFieldWindowFor(sensor::kWidth, sensor::kHeight, 0, 0, 0, sensor::kWidth, sensor::kHeight);
}

struct RawStage {
  CDibImage raw, dark, white, hot, dead, work;
  RawStage(const CDibImage& scene, int shift) {
    raw.CreateLike(&scene);
    for (CDibImage* i : {&dark, &white, &hot, &dead, &work}) i->CreateLike(&scene);
    const bool deep = scene.bitCount == 16;
    for (int32_t r = 0; r < scene.height; ++r)
      for (int32_t c = 0; c < scene.width; ++c) {
        if (!deep) {
          white.Row(r)[c] = 255;
          continue;
        }
        const uint16_t top = 4095;
        std::memcpy(white.Row(r) + 2 * c, &top, 2);
      }
    scaled_.CreateLike(&scene);
    std::memcpy(scaled_.bits, scene.bits, scene.ImageBytes());
    if (deep && shift > 0)
      for (size_t i = 0; i < scaled_.ImageBytes(); i += 2) {
        uint16_t v;
        std::memcpy(&v, scaled_.bits + i, 2);
        v = static_cast<uint16_t>(v << shift);
        std::memcpy(scaled_.bits + i, &v, 2);
      }
  }
  void Fresh() { std::memcpy(raw.bits, scaled_.bits, raw.ImageBytes()); }
  // Times `body` on a fresh copy of the scene each time.
  template <class Body>
  void Time(benchmark::State& state, Body&& body) {
    for (auto _ : state) {
      state.PauseTiming();
      Fresh();
      state.ResumeTiming();
      body();
      benchmark::ClobberMemory();
    }
  }

 private:
  CDibImage scaled_;
};

// Reports the share of pixels marked.
void DotFilterStage(benchmark::State& state, bool deep, int shift, bool pooled) {
  Frames& f = Frames::Get();
  RawStage s(deep ? f.raw16 : f.raw8, shift);
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  s.Time(state, [&] { DotFilter(s.raw, s.hot, s.dead, s.work, deep ? kDotThreshold16 : kDotThreshold8, pool); });
  size_t marked = 0;
  for (size_t i = 0; i < s.work.ImageBytes(); ++i) marked += s.work.bits[i] != 0;
  state.counters["marked%"] = 100.0 * static_cast<double>(marked) / (s.raw.width * static_cast<double>(s.raw.height));
}

void FlatFieldStage(benchmark::State& state, bool deep, bool pooled) {
  Frames& f = Frames::Get();
  RawStage s(deep ? f.raw16 : f.raw8, false);
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  const FlatFieldWindow window = WholeSensor();
  s.Time(state, [&] { FlatFieldCorrect(s.raw, s.dark, s.white, window, pool); });
}

// The raw corrections of colour mode 4 with every filter on the 16-bit
// scene: the flat-field correction against the references as initialised
// (which scales the scene by 16, so the dot filter marks as in its dense
// case), then the dot filter; one run after the other, or the correction
// fused into the dot filter's bands as the pipeline runs them.
void RawCorrections(benchmark::State& state, bool fused, bool pooled) {
  Frames& f = Frames::Get();
  RawStage s(f.raw16, 0);
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  const FlatFieldWindow window = WholeSensor();
  s.Time(state, [&] {
    if (fused) {
      const FlatFieldRows rows(s.raw, s.dark, s.white, window);
      const DotRowsBody correct(rows);
      DotFilter(s.raw, s.hot, s.dead, s.work, kDotThreshold16, pool, &correct);
    } else {
      FlatFieldCorrect(s.raw, s.dark, s.white, window, pool);
      DotFilter(s.raw, s.hot, s.dead, s.work, kDotThreshold16, pool);
    }
  });
}

// The colour filters on their own, each on a fresh demosaiced frame with the
// settings the all-filters figures use; tables live across iterations as
// they do in a camera's pipeline.
struct FilterStage {
  // context holds the address of tables, so a FilterStage must stay where it was constructed: a
  // copy's context would still point at the tables of the original. demosaiced is the untouched
  // input, work is what the filters change, and copy is the source for sharpening.
  CDibImage demosaiced, work, copy;
  FilterTables tables;
  OpContext context;
  FilterStage(bool deep, bool pooled) : context{pooled ? &BandPool::Shared() : nullptr, &tables} {
    Frames& f = Frames::Get();
    CDibImage& out = deep ? f.out48 : f.out24;
    DemosaicFrame(out, deep ? f.raw16 : f.raw8, DemosaicBlock{3, 100, 100, 100}, context.pool, nullptr);
    demosaiced.CreateLike(&out), work.CreateLike(&out), copy.CreateLike(&out);
    // The demosaic wrote to the shared output image, which other benchmarks overwrite, so the
    // result is kept privately here.
    std::memcpy(demosaiced.bits, out.bits, out.ImageBytes());
  }
  // Runs a step once per iteration on a restored work image. The step must operate on work.
  // Without the restore the filters would compound, each pass applying its curve or shift to the
  // output of the one before.
  template <class Step>
  void Measure(benchmark::State& state, Step step) {
    for (auto _ : state) {
      state.PauseTiming();
      std::memcpy(work.bits, demosaiced.bits, work.ImageBytes());
      state.ResumeTiming();
      step();
      benchmark::ClobberMemory();
    }
  }
  // Passing work as both destination and source makes the operation run in place. The parameters
  // go through a pointer to a pointer, and block is a local copy, so it stays valid for as long as
  // Run is executing.
  template <class Block>
  void RunInPlace(PixelOp op, Block block) {
    Block* pointer = &block;
    CDibImage::Run(&work, op, &work, nullptr, 0, 0, &pointer, &context);
  }
};

void ToneCurve(benchmark::State& state, bool deep, bool pooled) {
  FilterStage s(deep, pooled);
  // 120, 10 and 20 match the gamma, contrast and brightness that Camera::Configure sets when all
  // filters are on.
  s.Measure(state, [&] { s.RunInPlace(deep ? ToneCurve48 : ToneCurve24, ToneCurveBlock{120, 10, 20, 12}); });
}

void HueSat(benchmark::State& state, bool deep, bool pooled) {
  FilterStage s(deep, pooled);
  s.Measure(state, [&] { s.RunInPlace(deep ? HueSat48 : HueSat24, HueBlock{30, 0, 40, 12}); });
}

// Hue/saturation with the tone curve after it in the same pass, as the
// pipeline runs the two on its bands.
void HueSatCurve(benchmark::State& state, bool deep, bool pooled) {
  FilterStage s(deep, pooled);
  const HueBlock hue{30, 0, 40, 12};
  // Same curve as in ToneCurve but with 0 in place of the brightness of 20, because brightness
  // follows sharpening and is measured in the Sharpen benchmarks.
  const ToneCurveBlock curve{120, 10, 0, 12};
  // One row on this thread is enough to get the tables built before the bands share them, so the
  // pool threads find them ready and the build is not timed. The row it changes in work does no
  // harm, because Measure refills the image before each step.
  HueSatThenCurve(s.work, hue, curve, s.tables, 0, 1);  // builds the tables
  s.Measure(state, [&] {
    ForEachBand(s.context.pool, 0, s.work.height, 16,
                [&](int32_t first, int32_t end) { HueSatThenCurve(s.work, hue, curve, s.tables, first, end); });
  });
}

// Sharpening with the source copy and the brightness that follows it (the
// pipeline takes the copy on the demosaic's bands instead).
void Sharpen(benchmark::State& state, bool deep, bool pooled) {
  FilterStage s(deep, pooled);
  s.Measure(state, [&] {
    const size_t stride = static_cast<size_t>(s.work.stride);
    // Sharpening reads neighbouring pixels while it writes work, so it needs an unmodified source.
    // The copy must be complete in all bands before the filter starts, because a band also needs
    // rows beyond its own edges.
    ForEachBand(s.context.pool, 0, s.work.height, 16, [&](int32_t first, int32_t end) {
      std::memcpy(s.copy.bits + first * stride, s.work.bits + first * stride, (end - first) * stride);
    });
    SharpenThenBrighten(s.work, s.copy, ValueBlock{10, 12}, 20, s.context.pool);
  });
}

// The same sharpening from a source copied once beforehand: the filter alone.
void SharpenOnly(benchmark::State& state, bool deep, bool pooled) {
  FilterStage s(deep, pooled);
  // One copy is enough because Measure resets work to the same demosaiced frame each time, so the
  // source keeps matching it. Comparing this with Sharpen shows what the copy costs.
  std::memcpy(s.copy.bits, s.demosaiced.bits, s.copy.ImageBytes());
  s.Measure(state, [&] { SharpenThenBrighten(s.work, s.copy, ValueBlock{10, 12}, 20, s.context.pool); });
}

// The preview's conversion of a 48-bit frame to 24 bits.
void Convert(benchmark::State& state) {
  FilterStage s(true, false);
  Frames& f = Frames::Get();
  for (auto _ : state) {
    // The source is only read, so unlike the in-place filters this needs no restore between
    // iterations. It writes to the shared out24, while the stage's constructor used out48.
    CDibImage::Run(&f.out24, Cvt48To24Shr4, &s.demosaiced, nullptr, 0, 0, nullptr, nullptr);
    benchmark::ClobberMemory();
  }
}

// A camera object with full-frame images as capture start makes them, and
// the references and defect maps initialisation makes.
struct Camera {
  // One camera object is reused by all ProcessFrame benchmarks, so images and settings persist
  // from one to the next. Configure therefore has to assign every value it relies on, for the
  // defaults as well as for all filters.
  std::unique_ptr<CZintor> camera;
  Camera() {
    // Set before the CZintor is constructed, so that the object finds the name for this process.
    // The process id keeps concurrent runs from sharing one section.
    setenv("ZINTOR_SHARED_SECTION", ("zintor_bench_" + std::to_string(getpid())).c_str(), 1);
    camera = std::make_unique<CZintor>();
    CZintor& z = *camera;
    const auto image = [](int bits) {
      auto i = std::make_unique<CDibImage>();
      i->Create(sensor::kWidth, sensor::kHeight, bits);
      return i;
    };
    z.image8 = image(8), z.image16 = image(16), z.image24 = image(24), z.image48 = image(48);
    z.maskDark8 = image(8), z.maskWhite8 = image(8), z.maskDark16 = image(16), z.maskWhite16 = image(16);
    // The white references are at full scale, 255 and 4095, the same values that RawStage uses.
    // The dark references and defect maps keep the contents Create gave them.
    std::memset(z.maskWhite8->bits, 255, z.maskWhite8->ImageBytes());
    for (size_t i = 0; i < z.maskWhite16->ImageBytes(); i += 2) {
      const uint16_t top = 4095;
      std::memcpy(z.maskWhite16->bits + i, &top, 2);
    }
    z.hotMap8 = image(8), z.deadMap8 = image(8), z.defectWork8 = image(8);
    z.hotMap16 = image(16), z.deadMap16 = image(16), z.defectWork16 = image(16);
  }
  static Camera& Get() {
    static Camera c;
    return c;
  }
  void Configure(int mode, bool allFilters, bool pooled) {
    CZintor& z = *camera;
    z.Pipeline().SetPool(pooled ? &BandPool::Shared() : nullptr);
    // The sharpening source must have the format of the output image, which changes with the mode:
    // 24 bits for mode 2, 48 bits otherwise. It is replaced on each call because the previous
    // benchmark may have used the other mode.
    z.sharpenSource = std::make_unique<CDibImage>();
    z.sharpenSource->CreateLike(mode == 2 ? z.image24.get() : z.image48.get());
    z.UpdateSettings([&](settings::CameraSettings& s) {
      settings::ImageSettings& i = s.image;
      s.format.colorMode = mode;
      i.bayerMode = 3;
      i.bayerGainRed = i.bayerGainGreen = i.bayerGainBlue = 100;
      // With allFilters off, gamma goes to 100 and the others to 0. Both branches are written out
      // so that values from an earlier all-filters run can't leak into a defaults run.
      i.gamma = allFilters ? 120 : 100;
      i.hue = allFilters ? 30 : 0;
      i.saturation = allFilters ? 40 : 0;
      i.contrast = allFilters ? 10 : 0;
      i.sharpness = allFilters ? 10 : 0;
      i.brightness = allFilters ? 20 : 0;
      i.maskFilter = allFilters ? 1 : 0;
      i.dotFilter = allFilters ? 1 : 0;
      i.bayerGainAuto = allFilters ? 1 : 0;
    });
  }
};

void ProcessFrame(benchmark::State& state, int mode, bool allFilters, bool pooled) {
  Frames& f = Frames::Get();
  Camera& c = Camera::Get();
  c.Configure(mode, allFilters, pooled);
  // Mode 2 processes the 8-bit raw image and the other mode the 16-bit one. The scene must have
  // the same depth, since the copy below uses the stride of raw for both.
  CDibImage& raw = mode == 2 ? *c.camera->image8 : *c.camera->image16;
  const CDibImage& scene = mode == 2 ? f.raw8 : f.raw16;
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  const size_t stride = static_cast<size_t>(raw.stride);
  for (auto _ : state) {
    // A fresh frame each time, copied in on the pool as the device's line
    // runner copies a frame before the pipeline runs on it.
    state.PauseTiming();
    ForEachBand(pool, 0, raw.height, kMinBandRows, [&](int32_t first, int32_t end) {
      std::memcpy(raw.bits + first * stride, scene.bits + first * stride, (end - first) * stride);
    });
    state.ResumeTiming();
    // Settings() is called inside the timed part, so fetching the settings counts towards each
    // frame.
    c.camera->ProcessFrame(c.camera->Settings());
    benchmark::ClobberMemory();
  }
}

// The 16-bit hot-pixel filter on the frame colour mode 4 gives it with the
// dot filter on: the scene scaled by 16, as the flat-field correction leaves
// it, after the dot filter with empty defect maps. Its noise still makes
// outliers by the thousand a band of rows, and their replacements make the
// pixels after them decide again. Reports the replacements of one run.
void HotPixels16Dense(benchmark::State& state, bool pooled) {
  Frames& f = Frames::Get();
  RawStage s(f.raw16, 4);
  s.Fresh();
  DotFilter(s.raw, s.hot, s.dead, s.work, kDotThreshold16, nullptr);
  CDibImage scene;
  scene.CreateLike(&s.raw);
  std::memcpy(scene.bits, s.raw.bits, scene.ImageBytes());
  HotPixelFilter filter;
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  int32_t replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(s.raw.bits, scene.bits, scene.ImageBytes());
    state.ResumeTiming();
    replaced = filter.Run16(s.raw, kHotPixelThreshold16, pool);
    benchmark::DoNotOptimize(replaced);
  }
  state.counters["replaced"] = replaced;
}

BENCHMARK_CAPTURE(Baseline, single, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Baseline, pooled, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Demosaic, 8to24_single, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Demosaic, 8to24_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Demosaic, 16to48_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Demosaic, 16to48_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HotPixels16, single, false)->Name("HotPixels/16bit_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HotPixels16, pooled, true)->Name("HotPixels/16bit_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HotPixels, 8bit_single, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HotPixels, 8bit_pooled, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DotFilterStage, 8bit_single, false, 0, false)->Name("DotFilter/8bit_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DotFilterStage, 8bit_pooled, false, 0, true)->Name("DotFilter/8bit_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DotFilterStage, 16bit_single, true, 0, false)->Name("DotFilter/16bit_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DotFilterStage, 16bit_pooled, true, 0, true)->Name("DotFilter/16bit_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DotFilterStage, 16bit_middle_single, true, 2, false)->Name("DotFilter/16bit_middle_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DotFilterStage, 16bit_middle_pooled, true, 2, true)->Name("DotFilter/16bit_middle_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DotFilterStage, 16bit_dense_single, true, 4, false)->Name("DotFilter/16bit_dense_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DotFilterStage, 16bit_dense_pooled, true, 4, true)->Name("DotFilter/16bit_dense_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FlatFieldStage, 8bit_single, false, false)->Name("FlatField/8bit_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FlatFieldStage, 8bit_pooled, false, true)->Name("FlatField/8bit_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FlatFieldStage, 16bit_single, true, false)->Name("FlatField/16bit_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FlatFieldStage, 16bit_pooled, true, true)->Name("FlatField/16bit_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToneCurve, 24bit_single, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToneCurve, 24bit_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToneCurve, 48bit_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToneCurve, 48bit_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HueSat, 24bit_single, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HueSat, 24bit_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HueSat, 48bit_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HueSat, 48bit_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HueSatCurve, 24bit_single, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HueSatCurve, 24bit_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HueSatCurve, 48bit_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HueSatCurve, 48bit_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Sharpen, 24bit_single, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Sharpen, 24bit_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Sharpen, 48bit_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Sharpen, 48bit_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SharpenOnly, 24bit_single, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SharpenOnly, 24bit_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SharpenOnly, 48bit_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SharpenOnly, 48bit_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BayerSumsStage, 8bit_single, false, false)->Name("BayerSums/8bit_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BayerSumsStage, 16bit_single, true, false)->Name("BayerSums/16bit_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Convert)->Name("Convert/48to24_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProcessFrame, mode2_defaults_single, 2, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProcessFrame, mode2_defaults_pooled, 2, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProcessFrame, mode2_all_filters_pooled, 2, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProcessFrame, mode4_defaults_pooled, 4, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ProcessFrame, mode4_all_filters_pooled, 4, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HotPixels16Dense, single, false)->Name("HotPixels/16bit_dense_single")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HotPixels16Dense, pooled, true)->Name("HotPixels/16bit_dense_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RawCorrections, 16bit_one_after_the_other_pooled, false, true)->Name("RawCorrections/16bit_one_after_the_other_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RawCorrections, 16bit_fused_pooled, true, true)->Name("RawCorrections/16bit_fused_pooled")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RawCorrections, 16bit_fused_single, true, false)->Name("RawCorrections/16bit_fused_single")->Unit(benchmark::kMillisecond)->UseRealTime();

// A host that keeps nothing the automatic functions choose.
class QuietHost : public PipelineHost {
 public:
  IrisControl* Iris() override { return nullptr; }
  void StoreIrisGain(int32_t) override {}
  void StoreIrisExposure(int32_t) override {}
  void StoreBayerGains(int32_t, int32_t, int32_t) override {}
  void EndWhiteBalanceOnce() override {}
  void StoreGrayCoefficients(const int32_t (&)[kGrayClasses]) override {}
  void CountDownGrayGainAuto() override {}
};

// The colour phase of a frame with every filter alone: white balance
// measured, the demosaic, hue and saturation, the tone curve, sharpening
// and the brightness after it on the demosaic's bands (the sub-sampling
// modes with the flag bit skip the hot-pixel filter, so nothing else runs).
void ColourPhase(benchmark::State& state, bool deep, bool pooled) {
  Frames& f = Frames::Get();
  CDibImage& raw = deep ? f.raw16 : f.raw8;
  CDibImage& out = deep ? f.out48 : f.out24;
  CDibImage source;
  source.CreateLike(&out);
  FramePipeline pipeline;
  pipeline.SetPool(pooled ? &BandPool::Shared() : nullptr);
  PipelineImages images;
  (deep ? images.image16 : images.image8) = &raw;
  (deep ? images.image48 : images.image24) = &out;
  images.sharpenSource = &source;
  FrameSettings frame;
  frame.colorMode = deep ? 4 : 2;
  frame.subSampleMode = 17;
  FrameImageSettings& i = frame.image;
  i.bayerMode = 3;
  i.bayerGainRed = i.bayerGainGreen = i.bayerGainBlue = 100;
  i.bayerGainAuto = 1;
  i.hue = 30, i.saturation = 40, i.gamma = 120, i.contrast = 10, i.sharpness = 10, i.brightness = 20;
  platform::CriticalSection maskLock;
  QuietHost host;
  for (auto _ : state) {
    pipeline.Process(frame, images, maskLock, host);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(ColourPhase, 24bit_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ColourPhase, 48bit_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ColourPhase, 48bit_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// Collects each benchmark's fastest repetition for the summary: on a shared
// machine the minimum is the figure least disturbed by other load.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // With repetitions the library also reports aggregates such as the mean and the standard
      // deviation. They must be left out, or a small deviation would be taken for the fastest
      // time.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.str();
      const double time = run.GetAdjustedRealTime();
      // emplace leaves an existing entry alone, so a first time of 5.2 is stored and a later 4.9
      // replaces it through the minimum, while a later 5.6 changes nothing.
      auto [it, added] = best_.emplace(name, time);
      if (!added) it->second = std::min(it->second, time);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Call after the benchmarks have run, as best_ is filled only by ReportRuns. It holds entries
  // just for the benchmarks that ran, so a filter on the command line leaves some out.
  void PrintSummary() const {
    imaging_bench::PrintSummary(best_, SimdPathName(ActiveSimdPath()), BandPool::Shared().Concurrency());
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  // Five repetitions, interleaved so that a slow spell of the machine hits
  // every benchmark alike, unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  // The argument list points into these strings, so they must outlive its use. The loop below
  // takes them by reference for the same reason: a copy would be gone after its iteration.
  std::string defaults[] = {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"};
  for (std::string& option : defaults) {
    const std::string name = option.substr(0, option.find('='));
    bool given = false;
    // Compares only the part before the equals sign, so --benchmark_repetitions=1 on the command
    // line suppresses the default of 5 whatever its value.
    for (int i = 1; i < argc; ++i) given |= std::string(argv[i]).rfind(name, 0) == 0;
    if (!given) args.push_back(option.data());
  }
  int count = static_cast<int>(args.size());
  // Initialize removes the options it recognises and lowers the count, so it is given the extended
  // list and a count of its own.
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
