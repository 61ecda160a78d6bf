// Output-file speed on full 3856 x 2764 frames written to /dev/shm, each
// figure beside the same run's baseline: the encoder library called directly
// on the same pixels (JPEG, PNG), or a plain write of as many bytes as the
// file has (RAW, BMP, TIFF); the AVI frame append beside plain 32 MB block
// writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "image/dib_image.h"
#include "output/avi_writer.h"
#include "output/frame_convert.h"
#include "output/image_writer.h"
#include "platform/file.h"

namespace {

constexpr int32_t kWidth = 3856;
constexpr int32_t kHeight = 2764;

// /dev/shm is held in memory on Linux, which keeps the speed of a disk out of the figures.
std::string ShmPath(const char* name) { return std::string("/dev/shm/zintor_bench_output_") + name; }

// Smooth gradients with a little texture, like a camera frame, so the
// compressors see realistic content.
const CDibImage& Scene(int32_t bitCount) {
  // Indexed directly by bit count, so bitCount must lie within 0 to 64. Each image is built on
  // first use and kept, so the returned reference stays valid until the program ends.
  static CDibImage images[65];
  CDibImage& image = images[bitCount];
  if (!image.Empty()) return image;
  image.Create(kWidth, kHeight, bitCount);
  const int bytesPerSample = bitCount == 16 || bitCount == 48 || bitCount == 64 ? 2 : 1;
  // Samples per pixel: 24 / 8 / 1 = 3, 48 / 8 / 2 = 3, 64 / 8 / 2 = 4, and one for 8 and 16 bits.
  const int samples = bitCount / 8 / bytesPerSample;
  const int maxValue = bytesPerSample == 2 ? 4095 : 255;
  // Starts from the same value for every image, so the content, and with it the size of a
  // compressed file, repeats from run to run.
  uint32_t noise = 1;
  for (int32_t r = 0; r < kHeight; ++r) {
    uint8_t* row = image.Row(r);
    for (int32_t c = 0; c < kWidth; ++c)
      for (int k = 0; k < samples; ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double v = 0.4 + 0.3 * std::sin(c * 0.003 + k) * std::cos(r * 0.004) + ((noise >> 28) - 8) * 0.002;
        const int s = std::clamp(static_cast<int>(v * maxValue), 0, maxValue);
        // The offset counts samples first and bytes last: sample 1 of column 2 is at byte (2 * 3 +
        // 1) * 1 = 7 in a 24-bit row and at byte 14 in a 48-bit row.
        uint8_t* p = row + (static_cast<size_t>(c) * samples + k) * bytesPerSample;
        p[0] = static_cast<uint8_t>(s);
        // The low byte comes first, so 4095 is stored as 0xFF, 0x0F.
        if (bytesPerSample == 2) p[1] = static_cast<uint8_t>(s >> 8);
      }
  }
  return image;
}

// A file that does not exist is not an error here: remove then just returns false.
void Remove(const std::string& path) { std::filesystem::remove(path); }

void SaveType(benchmark::State& state) {
  // The two arguments come in the order ImageArgs registers them, file type and then bit count.
  // The function is also registered as SaveJpeg and SavePng.
  const auto type = static_cast<int32_t>(state.range(0));
  const auto bitCount = static_cast<int32_t>(state.range(1));
  const CDibImage& image = Scene(bitCount);
  const std::string path = ShmPath("save");
  for (auto _ : state)
    if (!SaveImageFile(image, path.c_str(), type)) state.SkipWithError("save failed");
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  Remove(path);
}

// A plain write of as many bytes as the save of that type produces.
void PlainWrite(benchmark::State& state) {
  const auto type = static_cast<int32_t>(state.range(0));
  const auto bitCount = static_cast<int32_t>(state.range(1));
  const std::string path = ShmPath("plain");
  // One untimed save finds out how large the file of this type is. The timed loop then writes that
  // many constant bytes, which leaves out format and conversion work.
  SaveImageFile(Scene(bitCount), path.c_str(), type);
  const std::vector<uint8_t> bytes(std::filesystem::file_size(path), 0x5A);
  for (auto _ : state) {
    // A new File for each iteration makes the baseline pay for opening the file every time, as a
    // save to a path does.
    platform::File file;
    if (!file.OpenForWrite(path) || !file.Write(bytes.data(), bytes.size())) state.SkipWithError("write failed");
  }
  Remove(path);
}

struct JpegErrors {
  // Must stay the first member: the error handler receives a pointer to base and casts it to
  // JpegErrors to reach the jump buffer.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg on the image rows as they lie (B, G, R through libjpeg-turbo's
// BGR input), with the writer's parameters.
bool DirectJpeg(const CDibImage& image, const char* path, int quality) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  jpeg_compress_struct c;
  JpegErrors errors;
  c.err = jpeg_std_error(&errors.base);
  // The library's default handler ends the process. This one jumps back to the setjmp in
  // DirectJpeg, so that a failed encode becomes a false return.
  errors.base.error_exit = [](j_common_ptr ci) { std::longjmp(reinterpret_cast<JpegErrors*>(ci->err)->jump, 1); };
  bool ok = false;
  // setjmp returns 0 at first and 1 after an error, which skips to the cleanup. ok is set only
  // after the last call that can jump, so on the error path it still has the value from before
  // setjmp.
  if (!setjmp(errors.jump)) {
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    c.input_components = image.bitCount == 8 ? 1 : 3;
    c.in_color_space = image.bitCount == 8 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on the component count and colour space set above, and they reset the
    // other parameters, so quality and progression have to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    for (int32_t r = 0; r < image.height; ++r) {
      JSAMPROW row = image.Row(r);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    ok = true;
  }
  jpeg_destroy_compress(&c);
  std::fclose(out);
  return ok;
}

void DirectJpegBench(benchmark::State& state) {
  const CDibImage& image = Scene(static_cast<int32_t>(state.range(1)));
  // The file type is the index, so types 2, 3 and 4 get qualities 100, 70 and 20. The leading
  // zeros only fill the positions before them.
  const int quality[] = {0, 0, 100, 70, 20};
  const std::string path = ShmPath("jpeg");
  for (auto _ : state)
    if (!DirectJpeg(image, path.c_str(), quality[state.range(0)])) state.SkipWithError("encode failed");
  Remove(path);
}

// libpng on the image rows as they lie, B, G, R swapped by the library.
bool DirectPng(const CDibImage& image, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Allocated before setjmp, so a jump out of libpng does not skip the vector's destructor.
  std::vector<png_bytep> rows(image.height);
  bool ok = false;
  // No error handlers were given, so libpng's default one jumps here, and both outcomes reach the
  // same cleanup below.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, out);
    png_set_IHDR(png, info, image.width, image.height, 8, image.bitCount == 8 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    // Only pointers to the image rows are collected. The pixels are not copied, so the figure is
    // that of the encoder.
    for (int32_t r = 0; r < image.height; ++r) rows[r] = image.Row(r);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  return ok;
}

void DirectPngBench(benchmark::State& state) {
  const CDibImage& image = Scene(static_cast<int32_t>(state.range(1)));
  const std::string path = ShmPath("png");
  for (auto _ : state)
    if (!DirectPng(image, path.c_str())) state.SkipWithError("encode failed");
  Remove(path);
}

// Full-size AVI frames: conversion of a 24-bit output image and the append.
void AviAddFrame(benchmark::State& state) {
  const CDibImage& output = Scene(24);
  CDibImage frame;
  frame.Create(kWidth, kHeight, 24);
  CAviWriter writer;
  const std::string path = ShmPath("avi");
  if (!writer.Begin(path.c_str(), kWidth, kHeight)) state.SkipWithError("begin failed");
  for (auto _ : state) {
    // The conversion is timed together with the append. AviAppendOnly leaves it out, so the
    // difference between the two is its cost.
    ConvertFrameTo24(output, &frame);
    if (!writer.AddFrame(frame.bits)) state.SkipWithError("frame failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * writer.FrameBytes());
  writer.Finish(0);
  Remove(path);
}

void AviAppendOnly(benchmark::State& state) {
  CAviWriter writer;
  const std::string path = ShmPath("avi");
  // One full frame is 3856 * 3 * 2764 = 31973952 bytes. A row of 11568 bytes is already a multiple
  // of 4, so it needs no padding.
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * 3 * kHeight, 7);
  if (!writer.Begin(path.c_str(), kWidth, kHeight)) state.SkipWithError("begin failed");
  for (auto _ : state)
    if (!writer.AddFrame(frame.data())) state.SkipWithError("frame failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * writer.FrameBytes());
  writer.Finish(0);
  Remove(path);
}

void PlainBlocks(benchmark::State& state) {
  const std::string path = ShmPath("blocks");
  const std::vector<uint8_t> block(static_cast<size_t>(kWidth) * 3 * kHeight, 7);
  platform::File file;
  // Opened once outside the loop, so the file grows by one block per iteration, as an AVI does
  // with its frames.
  file.OpenForWrite(path);
  for (auto _ : state)
    if (!file.Write(block.data(), block.size())) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
  file.Close();
  Remove(path);
}

void ImageArgs(benchmark::internal::Benchmark* b, std::initializer_list<int> types) {
  for (int type : types)
    for (int bits : {8, 24}) b->Args({type, bits});
  b->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
}

}  // namespace

BENCHMARK(SaveType)->Apply([](auto* b) { ImageArgs(b, {kImageFileRaw, kImageFileBmp, kImageFileTiff}); });
// Takes the same arguments as SaveType above, so each save has a plain write of the same size
// beside it.
BENCHMARK(PlainWrite)->Apply([](auto* b) { ImageArgs(b, {kImageFileRaw, kImageFileBmp, kImageFileTiff}); });
BENCHMARK(SaveType)->Name("SaveJpeg")->Apply([](auto* b) {
  ImageArgs(b, {kImageFileJpegFine, kImageFileJpegNormal, kImageFileJpegSmall});
});
BENCHMARK(DirectJpegBench)->Apply([](auto* b) {
  ImageArgs(b, {kImageFileJpegFine, kImageFileJpegNormal, kImageFileJpegSmall});
});
BENCHMARK(SaveType)->Name("SavePng")->Apply([](auto* b) { ImageArgs(b, {kImageFilePng}); });
BENCHMARK(DirectPngBench)->Apply([](auto* b) { ImageArgs(b, {kImageFilePng}); });
BENCHMARK(AviAddFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(AviAppendOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(PlainBlocks)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

BENCHMARK_MAIN();
