// Image-processing speed on a full sensor frame, each figure beside the same
// run's baseline: a plain copy streaming the 8-bit frame in and three times
// its size out (10.7 MB in, 32 MB out), single-threaded and on the pool.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "camera/zintor.h"
#include "display/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/demosaic.h"
#include "imaging/frame_pipeline.h"
#include "imaging/op_params.h"

namespace {

// A frame with gradients, texture, noise and a sprinkling of hot pixels, so
// the filters see what a camera delivers rather than a flat field.
void FillScene(CDibImage& raw) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> noise(-6, 6), spot(0, 9999);
  const int maxValue = raw.bitCount == 8 ? 255 : 4095;
  for (int r = 0; r < raw.height; ++r) {
    for (int c = 0; c < raw.width; ++c) {
      double v = 0.35 + 0.25 * std::sin(c * 0.004) * std::cos(r * 0.003) + 0.1 * std::sin((c + r) * 0.05);
      int sample = static_cast<int>(v * maxValue) + noise(rng) * maxValue / 255;
      if (spot(rng) == 0) sample = maxValue;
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

struct Frames {
  CDibImage raw8, raw16, out24, out48;
  Frames() {
    raw8.Create(kSensorWidth, kSensorHeight, 8);
    raw16.Create(kSensorWidth, kSensorHeight, 16);
    out24.Create(kSensorWidth, kSensorHeight, 24);
    out48.Create(kSensorWidth, kSensorHeight, 48);
    FillScene(raw8);
    FillScene(raw16);
  }
  static Frames& Get() {
    static Frames frames;
    return frames;
  }
};

void CopyRows(const CDibImage& in, CDibImage& out, int32_t first, int32_t end) {
  for (int32_t r = first; r < end; ++r) {
    for (int part = 0; part < 3; ++part) std::memcpy(out.Row(r) + part * in.width, in.Row(r), in.width);
  }
}

void Baseline(benchmark::State& state, bool pooled) {
  Frames& f = Frames::Get();
  BandPool* pool = pooled ? &BandPool::Shared() : nullptr;
  for (auto _ : state) {
    ForEachBand(pool, 0, f.raw8.height, 32, [&](int32_t first, int32_t end) { CopyRows(f.raw8, f.out24, first, end); });
    benchmark::ClobberMemory();
  }
}

void Demosaic(benchmark::State& state, bool deep, bool pooled) {
  Frames& f = Frames::Get();
  DemosaicBlock block{3, 100, 100, 100};
  DemosaicBlock* blockPtr = &block;
  OpContext context{pooled ? &BandPool::Shared() : nullptr, nullptr};
  CDibImage& raw = deep ? f.raw16 : f.raw8;
  CDibImage& out = deep ? f.out48 : f.out24;
  for (auto _ : state) {
    CDibImage::Run(&out, deep ? DemosaicInterior16 : DemosaicInterior8, &raw, nullptr, 0, 0, &blockPtr, &context);
    CDibImage::Run(&out, deep ? DemosaicBorder16 : DemosaicBorder8, &raw, nullptr, 0, 0, &blockPtr, &context);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(Baseline, single, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Baseline, pooled, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Demosaic, 8to24_single, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Demosaic, 8to24_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Demosaic, 16to48_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Demosaic, 16to48_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// Collects each benchmark's time per iteration for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const auto single = times_.find("Baseline/single/real_time");
    const auto pooled = times_.find("Baseline/pooled/real_time");
    if (single == times_.end() || pooled == times_.end()) return;
    std::printf("\n%-44s %10s %8s  %s\n", "benchmark", "ms", "ratio", "baseline");
    for (const auto& [name, time] : times_) {
      const bool usesPool = name.find("pooled") != std::string::npos;
      const double base = usesPool ? pooled->second : single->second;
      std::printf("%-44s %10.2f %8.2f  %s\n", name.c_str(), time, time / base, usesPool ? "pooled" : "single");
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
