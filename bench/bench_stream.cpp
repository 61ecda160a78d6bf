// Full-frame streaming from the simulated camera in fast timing, beside a
// plain copy of the same bytes: the stream should come close to memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "device/zintor_7200kvnxr_sdk.h"
#include "simcam/simulator.h"

namespace {

void ConfigureFastCamera() {
  static const bool configured = [] {
    simcam::SimConfig config;
    config.slots = {0};
    config.timing = simcam::Timing::Fast;
    simcam::Simulator::Instance().Configure(config);
    return true;
  }();
  (void)configured;
}

// Waits for the stream's next frame; false when it failed.
bool NextFrame(CZintor7200KVNXRSdk& device) {
  int32_t wait = kWaitNoNewFrame;
  // A short nap instead of a busy loop, which would slow the stream thread down.
  while ((wait = device.WaitFrame()) == kWaitNoNewFrame) std::this_thread::sleep_for(std::chrono::microseconds(50));
  return wait == kWaitFrameReady;
}

size_t FullFrameBytes(int32_t sixteenBit) {
  return static_cast<size_t>(sensor::kWidth) * sensor::kHeight * (sixteenBit != 0 ? 2 : 1);
}

// Each iteration takes the newest frame of the running stream; with `fetch`
// off it only waits for it, which shows the stream thread's own rate.
void StreamFullFrames(benchmark::State& state, bool fetch) {
  const auto sixteenBit = static_cast<int32_t>(state.range(0));
  ConfigureFastCamera();
  CZintor7200KVNXRSdk device;
  device.SetPixelWidth(sixteenBit);
  device.SetWindow(0, 0, sensor::kWidth, sensor::kHeight, 0);
  std::vector<uint8_t> raw(device.EffectiveFrameBytes());
  // The first laps build the frame and touch the ring; they are not timed.
  if (device.StartStream() != kDeviceOk || !NextFrame(device)) {
    state.SkipWithError("stream did not start");
    return;
  }
  while (device.stream.framesCompleted.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const uint32_t first = device.stream.framesCompleted.load();
  for (auto _ : state) {
    if (!NextFrame(device)) {
      state.SkipWithError("stream failed");
      break;
    }
    if (fetch && device.FetchFrame(raw.data(), raw.size()) != kDeviceOk) {
      state.SkipWithError("frame lost");
      break;
    }
    // Without a fetch the reader still gives its buffer back.
    if (!fetch) device.stream.readIndex.store((device.stream.readIndex.load() + 1) % device.stream.ringCount);
    benchmark::DoNotOptimize(raw.data());
  }
  const uint32_t completed = device.stream.framesCompleted.load() - first;
  device.StopStream();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
  state.counters["stream_frames"] = benchmark::Counter(completed, benchmark::Counter::kIsRate);
  state.counters["fetched_frames"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_StreamFullFrame(benchmark::State& state) { StreamFullFrames(state, true); }
void BM_StreamOnlyFullFrame(benchmark::State& state) { StreamFullFrames(state, false); }
BENCHMARK(BM_StreamFullFrame)->Arg(0)->Arg(1)->ArgName("sixteenBit")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamOnlyFullFrame)->Arg(0)->Arg(1)->ArgName("sixteenBit")->UseRealTime()->Unit(benchmark::kMillisecond);

// The copy of one full frame, for comparison.
void BM_MemcpyFullFrame(benchmark::State& state) {
  const size_t bytes = FullFrameBytes(static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> source(bytes, 0x5A);
  std::vector<uint8_t> destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyFullFrame)->Arg(0)->Arg(1)->ArgName("sixteenBit")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
