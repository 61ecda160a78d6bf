// Preview drawing on a full sensor frame (3856 x 2764, 24-bit), headless,
// beside a plain copy of the same 32 MB: one mirrored copy when the window
// has the frame's size, nearest-neighbour scaling through the display image
// otherwise.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/draw_preview.h"
#include "display/preview_window.h"
#include "image/dib_image.h"
#include "platform/screen.h"

namespace {

constexpr int32_t kWidth = 3856;
constexpr int32_t kHeight = 2764;
constexpr int32_t kColorMode24 = 2;

std::unique_ptr<CDibImage> Frame() {
  auto frame = std::make_unique<CDibImage>();
  frame->Create(kWidth, kHeight, 24);
  for (int32_t r = 0; r < kHeight; ++r)
    for (int32_t i = 0; i < kWidth * 3; ++i) frame->Row(r)[i] = static_cast<uint8_t>(i * 7 + r);
  return frame;
}

void DrawInto(benchmark::State& state, int32_t clientWidth, int32_t clientHeight) {
  platform::SelectDisplayForTesting(platform::DisplayKind::Headless);
  platform::WindowParams parentParams;
  parentParams.style = platform::kStyleOverlappedWindow | platform::kStyleVisible;
  parentParams.rect = platform::WindowRect{0, 0, kWidth, kHeight};
  platform::WindowHandle parent = platform::CreatePlatformWindow(parentParams);
  display::PreviewWindow window;
  if (!window.Create(display::PreviewWindowRequest{parent, platform::WindowRect{0, 0, clientWidth, clientHeight}, 0,
                                                   0, 1})) {
    state.SkipWithError("no preview window");
    return;
  }
  auto frame = Frame();
  std::unique_ptr<CDibImage> displayImage;
  for (auto _ : state) {
    const int32_t drawn = display::DrawPreview(*frame, kColorMode24, window.Handle(), window.Context(), displayImage);
    benchmark::DoNotOptimize(drawn);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame->ImageBytes()));
  window.Destroy();
  platform::DestroyPlatformWindow(parent);
}

void BM_MemcpyFrame(benchmark::State& state) {
  auto frame = Frame();
  std::vector<uint8_t> copy(frame->ImageBytes());
  for (auto _ : state) {
    std::memcpy(copy.data(), frame->bits, copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame->ImageBytes()));
}

void BM_DrawPreviewOneToOne(benchmark::State& state) { DrawInto(state, kWidth, kHeight); }
// A window showing the frame at a quarter in each direction, and one
// slightly larger than the frame.
void BM_DrawPreviewScaledDown(benchmark::State& state) { DrawInto(state, kWidth / 4, kHeight / 4); }
void BM_DrawPreviewScaledUp(benchmark::State& state) { DrawInto(state, kWidth + 64, kHeight + 48); }

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPreviewOneToOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPreviewScaledDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPreviewScaledUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
