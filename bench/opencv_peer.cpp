// The peer figures: OpenCV's Bayer to BGR conversion of a full sensor frame,
// 8 and 16 bits, on one thread and on OpenCV's own thread pool. Built only
// when OpenCV is installed; the library itself never uses it.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/zintor.h"

namespace {

void OpenCvBayer(benchmark::State& state, bool deep, bool pooled) {
  const int depth = deep ? CV_16U : CV_8U;
  cv::Mat raw(sensor::kHeight, sensor::kWidth, CV_MAKETYPE(depth, 1));
  cv::randu(raw, 0, deep ? 4096 : 256);
  cv::Mat out(sensor::kHeight, sensor::kWidth, CV_MAKETYPE(depth, 3));
  const int threads = cv::getNumThreads();
  cv::setNumThreads(pooled ? -1 : 1);  // -1: OpenCV's default, every processor
  for (auto _ : state) {
    cv::cvtColor(raw, out, cv::COLOR_BayerGR2BGR);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(threads);
}

BENCHMARK_CAPTURE(OpenCvBayer, 8to24_single, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OpenCvBayer, 8to24_pooled, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OpenCvBayer, 16to48_single, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OpenCvBayer, 16to48_pooled, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
