// Acquisition through the exports on the simulated camera in fast timing at
// the full 3856 x 2764 frame, colour mode 2:
// - a callback preview: frames delivered per second, and its time per frame
//   beside ProcessFrame alone and a plain copy of the output image (the
//   difference is what the preview loop adds: fetch, copy-out, notification);
// - SnapShot per call, in capture mode and from idle (which prepares the
//   camera and opens and closes the frame handle every time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_camera.h"
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "platform/file.h"
#include "platform/window.h"
#include "simcam/simulator.h"
#include "zintor/ZintorSdk.h"

namespace {

constexpr int32_t kColourFrameBytes = 31973952;  // 3856 x 2764 x 24 bits

// Argument: the preview loop's wait time in milliseconds (1 as stored by
// default; 0 runs the loop at the pipeline's pace).
void PreviewWithCallbackBuffer(benchmark::State& state) {
  BenchCamera bench("acquisition");
  Zintor_SetWaitTime(bench.handle(), static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> buffer(kColourFrameBytes);
  if (Zintor_CallBackPreview(bench.handle(), bench.window(), buffer.data(), kColourFrameBytes, 0) != 1 ||
      !bench.NextFrame()) {
    state.SkipWithError("preview did not start");
    return;
  }
  for (auto _ : state) {
    if (!bench.NextFrame()) {
      state.SkipWithError("preview stopped delivering");
      break;
    }
  }
  Zintor_StopPreview(bench.handle());
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PreviewWithCallbackBuffer)->ArgName("wait")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pipeline on the frame a snapshot left, as the preview thread runs it.
void ProcessFrameAlone(benchmark::State& state) {
  BenchCamera bench("acquisition");
  // Capture mode, so the raw image keeps the frame as copied in, before the pipeline.
  if (Zintor_Capture(bench.handle()) != 1 || Zintor_SnapShot(bench.handle(), nullptr, 0, 0) != 1 ||
      bench.camera().device->CaptureFrame() != 0 ||
      bench.camera().device->CopyCapturedFrame(bench.camera().image8->bits, bench.camera().image8->ImageBytes(),
                                               static_cast<size_t>(bench.camera().image8->stride)) != 0) {
    state.SkipWithError("snapshot failed");
    return;
  }
  CZintor& camera = bench.camera();
  CDibImage& raw = *camera.image8;
  // The pipeline filters the raw frame in place: every pass starts from the frame as it arrived.
  const std::vector<uint8_t> arrived(raw.bits, raw.bits + raw.ImageBytes());
  const settings::CameraSettings frameSettings = camera.Settings();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(raw.bits, arrived.data(), arrived.size());
    state.ResumeTiming();
    platform::CriticalSectionGuard frame(camera.frameLock);
    camera.ProcessFrame(frameSettings);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ProcessFrameAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyOfTheOutputImage(benchmark::State& state) {
  std::vector<uint8_t> image(kColourFrameBytes, 0x5A), copy(kColourFrameBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), image.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kColourFrameBytes});
}
BENCHMARK(CopyOfTheOutputImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void SnapShotPerCall(benchmark::State& state) {
  const bool captureMode = state.range(0) != 0;
  BenchCamera bench("acquisition");
  std::vector<uint8_t> buffer(kColourFrameBytes);
  if (captureMode && Zintor_Capture(bench.handle()) != 1) {
    state.SkipWithError("capture mode refused");
    return;
  }
  for (auto _ : state) {
    if (Zintor_SnapShot(bench.handle(), buffer.data(), kColourFrameBytes, 1) != 1) {
      state.SkipWithError("snapshot failed");
      break;
    }
  }
  state.SetLabel(captureMode ? "capture mode" : "from idle");
}
BENCHMARK(SnapShotPerCall)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the end-to-end figure: preview frames per second with no wait
// between frames against the rate the pipeline alone would allow, with its
// target of 0.8.
class PreviewReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (name.rfind("PreviewWithCallbackBuffer/wait:0", 0) == 0) previewMs_ = run.GetAdjustedRealTime();
      if (name.rfind("ProcessFrameAlone", 0) == 0) processMs_ = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintSummary() const {
    if (previewMs_ <= 0 || processMs_ <= 0) return;
    const double ratio = processMs_ / previewMs_;
    std::printf("\npreview without wait %.1f fps; ProcessFrame %.2f ms allows %.1f fps; ratio %.2f >= %.1f: %s\n",
                1000.0 / previewMs_, processMs_, 1000.0 / processMs_, ratio, kTargetRatio,
                ratio >= kTargetRatio ? "met" : "MISSED");
  }

 private:
  static constexpr double kTargetRatio = 0.8;
  double previewMs_ = 0, processMs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PreviewReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
