// Recording through the exports on the simulated camera in fast timing at
// the full 3856 x 2764 frame, colour mode 2, into /dev/shm (memory, so the
// figure is the recorder's own cost): frames recorded per second as the
// file's header measures them, beside the preview's own rate (the bound for
// the recorder) and plain writes of one frame's 32 MB (the bound the file
// system sets).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_camera.h"
#include "output/avi_format.h"

namespace {

constexpr int32_t kRecordMs = 2000;
constexpr auto kEndBound = std::chrono::seconds(60);

std::string ShmPath(const char* name) { return "/dev/shm/zintor_bench_record_" + std::to_string(::getpid()) + name; }

const uint32_t kFrameBytes = avi::FrameBytes(sensor::kWidth, sensor::kHeight);

// Frames and microseconds per frame of a finished recording, from its header.
struct Recorded {
  uint32_t frames = 0;
  uint32_t microSecPerFrame = 0;
};
Recorded ReadHeader(const std::string& path) {
  Recorded r;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return r;
  uint32_t words[5] = {};
  if (std::fseek(file, avi::kMainHeaderOffset, SEEK_SET) == 0 && std::fread(words, sizeof(words), 1, file) == 1)
    r = Recorded{words[4], words[0]};
  std::fclose(file);
  return r;
}

void BM_RecordFullFrameColour(benchmark::State& state) {
  BenchCamera bench("record");
  const std::string path = ShmPath(".avi");
  uint64_t frames = 0;
  double recordedSeconds = 0, previewRate = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (Zintor_Record(bench.handle(), path.c_str(), kRecordMs, 0) != 1) {
      state.SkipWithError("Zintor_Record failed");
      break;
    }
    while (bench.camera().RecordingRuns() && std::chrono::steady_clock::now() - start < kEndBound)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Recorded r = ReadHeader(path);
    frames += r.frames;
    recordedSeconds += r.frames * (r.microSecPerFrame / 1e6);
    previewRate = bench.camera().frameRate / 10.0;  // tenths of a frame per second
    Zintor_StopPreview(bench.handle());
    std::remove(path.c_str());
  }
  state.counters["frames_per_second"] = recordedSeconds > 0 ? static_cast<double>(frames) / recordedSeconds : 0;
  state.counters["preview_frames_per_second"] = previewRate;
  state.SetBytesProcessed(static_cast<int64_t>(frames * kFrameBytes));
}
BENCHMARK(BM_RecordFullFrameColour)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame's bytes written and flushed per iteration, the file rewritten
// from the start each time.
void BM_PlainFrameWrite(benchmark::State& state) {
  const std::string path = ShmPath(".raw");
  std::vector<uint8_t> frame(kFrameBytes, 0x5A);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    state.SkipWithError("cannot create the file in /dev/shm");
    return;
  }
  for (auto _ : state) {
    std::rewind(file);
    benchmark::DoNotOptimize(std::fwrite(frame.data(), 1, frame.size(), file));
    std::fflush(file);
  }
  std::fclose(file);
  std::remove(path.c_str());
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_PlainFrameWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
