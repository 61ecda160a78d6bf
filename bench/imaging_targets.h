// Summary of the image benchmarks: each figure's fastest repetition beside
// the copy baselines and OpenCV's figure for the same job, and whether it
// meets its target.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace imaging_bench {

// A target: at most `limit` times the figure named `reference`.
struct Target {
  // Looked up in the same results map as the figures, so it is a benchmark name without the
  // suffix, either a copy baseline or an OpenCV figure. Null marks an unused slot.
  const char* reference;
  double limit;
};

// One row of the summary. The name selects the measured time, the peer fills the two OpenCV
// columns, and only the targets give a verdict.
struct Figure {
  const char* name;     // benchmark name without the /real_time suffix
  // Shown for comparison only: a row is held to its peer's time only when the peer is also named
  // in a target.
  const char* peer;     // OpenCV's benchmark for the same job, or null
  Target targets[2];    // unused ones have a null reference
};

constexpr const char* kCopySingle = "Baseline/single";
constexpr const char* kCopyPooled = "Baseline/pooled";

// Rows print in this order. The strings must equal the registered benchmark names exactly, because
// a name that is not found in the results drops its row without a message.
inline const Figure kFigures[] = {
    {"Baseline/single", nullptr, {}},
    {"Baseline/pooled", nullptr, {}},
    {"Demosaic/8to24_single", "OpenCvBayer/8to24_single", {{"OpenCvBayer/8to24_single", 1.0}, {}}},
    {"Demosaic/8to24_pooled", "OpenCvBayer/8to24_pooled", {{kCopyPooled, 1.2}, {"OpenCvBayer/8to24_pooled", 1.0}}},
    {"Demosaic/16to48_single", "OpenCvBayer/16to48_single", {{"OpenCvBayer/16to48_single", 1.0}, {}}},
    {"Demosaic/16to48_pooled", "OpenCvBayer/16to48_pooled", {{"OpenCvBayer/16to48_pooled", 1.0}, {}}},
    {"HotPixels/8bit_single", nullptr, {}},
    {"HotPixels/8bit_pooled", nullptr, {}},
    {"HotPixels/16bit_single", nullptr, {}},
    {"HotPixels/16bit_pooled", nullptr, {}},
    {"HotPixels/16bit_dense_single", nullptr, {}},
    {"HotPixels/16bit_dense_pooled", nullptr, {}},
    {"DotFilter/8bit_single", nullptr, {}},
    {"DotFilter/8bit_pooled", nullptr, {}},
    {"DotFilter/16bit_single", nullptr, {}},
    {"DotFilter/16bit_pooled", nullptr, {}},
    {"DotFilter/16bit_middle_single", nullptr, {}},
    {"DotFilter/16bit_middle_pooled", nullptr, {}},
    {"DotFilter/16bit_dense_single", nullptr, {}},
    {"DotFilter/16bit_dense_pooled", nullptr, {}},
    {"FlatField/8bit_single", nullptr, {}},
    {"FlatField/8bit_pooled", nullptr, {}},
    {"FlatField/16bit_single", nullptr, {}},
    {"FlatField/16bit_pooled", nullptr, {}},
    {"RawCorrections/16bit_one_after_the_other_pooled", nullptr, {}},
    {"RawCorrections/16bit_fused_single", nullptr, {}},
    {"RawCorrections/16bit_fused_pooled", nullptr, {}},
    {"BayerSums/8bit_single", nullptr, {}},
    {"BayerSums/16bit_single", nullptr, {}},
    {"ToneCurve/24bit_single", nullptr, {}},
    {"ToneCurve/24bit_pooled", nullptr, {}},
    {"ToneCurve/48bit_single", nullptr, {}},
    {"ToneCurve/48bit_pooled", nullptr, {}},
    {"HueSat/24bit_single", nullptr, {}},
    {"HueSat/24bit_pooled", nullptr, {}},
    {"HueSat/48bit_single", nullptr, {}},
    {"HueSat/48bit_pooled", nullptr, {}},
    {"HueSatCurve/24bit_single", nullptr, {}},
    {"HueSatCurve/24bit_pooled", nullptr, {}},
    {"HueSatCurve/48bit_single", nullptr, {}},
    {"HueSatCurve/48bit_pooled", nullptr, {}},
    {"Sharpen/24bit_single", nullptr, {}},
    {"Sharpen/24bit_pooled", nullptr, {}},
    {"Sharpen/48bit_single", nullptr, {}},
    {"Sharpen/48bit_pooled", nullptr, {}},
    {"SharpenOnly/24bit_single", nullptr, {}},
    {"SharpenOnly/24bit_pooled", nullptr, {}},
    {"SharpenOnly/48bit_single", nullptr, {}},
    {"SharpenOnly/48bit_pooled", nullptr, {}},
    {"ColourPhase/24bit_pooled", nullptr, {}},
    {"ColourPhase/48bit_single", nullptr, {}},
    {"ColourPhase/48bit_pooled", nullptr, {}},
    {"Convert/48to24_single", nullptr, {}},
    {"ProcessFrame/mode2_defaults_single", nullptr, {}},
    {"ProcessFrame/mode2_defaults_pooled", nullptr, {{kCopyPooled, 2.0}, {}}},
    {"ProcessFrame/mode2_all_filters_pooled", nullptr, {{kCopyPooled, 10.0}, {}}},
    {"ProcessFrame/mode4_defaults_pooled", nullptr, {}},
    {"ProcessFrame/mode4_all_filters_pooled", nullptr, {{kCopyPooled, 20.0}, {}}},
};

// `best` maps benchmark names (with their /real_time suffix) to milliseconds.
inline void PrintSummary(const std::map<std::string, double>& best, const char* simdPath, int threads) {
  // Gives the time in milliseconds, or -1 for a null name or a benchmark that did not run. Callers
  // test for values above zero, so one check covers both cases and also keeps zero out of the
  // divisions.
  const auto find = [&](const char* name) -> double {
    if (!name) return -1;
    const auto it = best.find(std::string(name) + "/real_time");
    return it == best.end() ? -1 : it->second;
  };
  const double single = find(kCopySingle), pooled = find(kCopyPooled);
  // Both baselines are divisors for every row, so a run that leaves either out, for example
  // through a benchmark filter, prints no summary at all.
  if (single <= 0 || pooled <= 0) return;
  // The sizes are fixed text for a 3856 x 2764 frame: 10,657,984 bytes at one byte per pixel, and
  // three times that, 31,973,952, at 24 bits.
  std::printf("\nfastest repetition; vector path %s, %d pool threads; copy baseline = 10.7 MB in, 32 MB out\n",
              simdPath, threads);
  std::printf("%-48s %8s %8s %8s %8s %8s  %s\n", "figure", "ms", "x1 copy", "xN copy", "OpenCV", "x OpenCV",
              "target");
  for (const Figure& f : kFigures) {
    const double time = find(f.name);
    if (time <= 0) continue;
    // With 12 ms for the figure, 8 ms for the single copy and 4 ms for the pooled one, the row
    // shows 12.00, 1.50 and 3.00.
    std::printf("%-48s %8.2f %8.2f %8.2f", f.name, time, time / single, time / pooled);
    const double peer = find(f.peer);
    // Dashes take the same widths as the numbers, so the target column stays aligned.
    if (peer > 0)
      std::printf(" %8.2f %8.2f ", peer, time / peer);
    else
      std::printf(" %8s %8s ", "-", "-");
    // Set for a target whose reference was not measured too, so the closing dash means that the
    // row has no target.
    bool any = false;
    for (const Target& t : f.targets) {
      if (!t.reference) continue;
      const double reference = find(t.reference);
      any = true;
      // Without the reference there is no ratio to judge, so the target is reported as neither met
      // nor missed.
      if (reference <= 0) {
        std::printf(" <=%.1fx %s: not measured;", t.limit, t.reference);
        continue;
      }
      // The unrounded ratio is compared, and equality counts as met. A ratio of 1.204 against a
      // limit of 1.2 therefore prints as 1.20 and is still MISSED.
      const double ratio = time / reference;
      std::printf(" %.2f <= %.1fx %s: %s;", ratio, t.limit, t.reference, ratio <= t.limit ? "met" : "MISSED");
    }
    if (!any) std::printf(" -");
    std::printf("\n");
  }
}

}  // namespace imaging_bench
