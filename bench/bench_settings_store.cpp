// Saving and loading the settings groups of a camera through the settings store.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/settings_store.h"

namespace {

constexpr int kCameras = 32;
constexpr int kValuesPerGroup = 10;
const char* const kGroups[] = {"Gain", "Filter", "Gray"};

std::string GroupPath(int camera, const char* group) {
  return "Software\\Qormex\\Bench\\Camera_" + std::to_string(camera) + "\\" + group;
}

// A store with every group of every camera slot, as after long use.
class FullStore {
 public:
  FullStore() {
    dir_ = std::filesystem::path(platform::TemporaryDirectory()) / ("zintor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("ZINTOR_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
    platform::SettingsTransaction batch;
    for (int camera = 0; camera < kCameras; ++camera) {
      for (const char* group : kGroups) {
        auto key = platform::SettingsKey::Create(GroupPath(camera, group), batch);
        for (int v = 0; v < kValuesPerGroup; ++v) key->WriteDword("Value" + std::to_string(v), v);
      }
    }
    batch.Commit();
  }
  ~FullStore() {
    ::unsetenv("ZINTOR_REGISTRY");
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_;
};

// The save of one group on release: one batch, one replacement of the file.
void BM_SaveGroup(benchmark::State& state) {
  FullStore store;
  int32_t round = 0;
  for (auto _ : state) {
    platform::SettingsTransaction batch;
    auto key = platform::SettingsKey::Create(GroupPath(3, "Gain"), batch);
    for (int v = 0; v < kValuesPerGroup; ++v) key->WriteDword("Value" + std::to_string(v), round + v);
    benchmark::DoNotOptimize(batch.Commit());
    ++round;
  }
}
BENCHMARK(BM_SaveGroup)->Unit(benchmark::kMicrosecond);

// The load of one group: one read of the file, ten values.
void BM_LoadGroup(benchmark::State& state) {
  FullStore store;
  for (auto _ : state) {
    auto key = platform::SettingsKey::Open(GroupPath(3, "Filter"));
    int32_t sum = 0;
    for (int v = 0; v < kValuesPerGroup; ++v) {
      int32_t value = 0;
      key->ReadDword("Value" + std::to_string(v), value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_LoadGroup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
