/*
 * Encodes pixel rows as a PNG through libpng. Both public functions go through Write, which checks
 * the arguments, opens the file, prepares the row pointers, runs Encode and then releases
 * everything on one common path. Errors inside Encode come back by long jump, so the resources are
 * kept in a PngJob owned by Write.
 */
#include "output/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/drawing_surface.h"

namespace {

struct PngForm {
  int depth;
  int colourType;
};

// Write asks this before opening the file, so an unsupported bit count leaves the path untouched.
bool FormOf(int32_t bitCount, PngForm* form) {
  switch (bitCount) {
    case 8: *form = {8, PNG_COLOR_TYPE_GRAY}; return true;
    case 16: *form = {16, PNG_COLOR_TYPE_GRAY}; return true;
    case 24: *form = {8, PNG_COLOR_TYPE_RGB}; return true;
    case 32: *form = {8, PNG_COLOR_TYPE_RGB_ALPHA}; return true;
    case 48: *form = {16, PNG_COLOR_TYPE_RGB}; return true;
    case 64: *form = {16, PNG_COLOR_TYPE_RGB_ALPHA}; return true;
    default: return false;
  }
}

// libpng requires that its error handler does not return; the jump lands at the setjmp in Encode.
[[noreturn]] void ReportAndJump(png_structp png, png_const_charp message) {
  std::fprintf(stderr, "libpng error: %s\n", message);
  png_longjmp(png, 1);
}
void NoWarnings(png_structp, png_const_charp) {}

// The encoder's state; the long jump crosses no C++ destructor.
struct PngJob {
  // The null defaults let Write clean up after a failure at any step.
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
  uint8_t* swapped = nullptr;
};

uint8_t* SwappedCopy(const uint8_t* pixels, size_t bytes) {
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes));
  if (!copy) return nullptr;
  // The bytes 34 12 become 12 34. The stride is a multiple of 4, so no pair straddles two rows;
  // row padding is swapped along with the samples.
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    copy[i] = pixels[i + 1];
    copy[i + 1] = pixels[i];
  }
  return copy;
}

// Row pointers into the pixels, or into their byte-swapped copy.
bool PrepareRows(PngJob* job, const uint8_t* pixels, int32_t width, int32_t height, int32_t bitCount,
                 bool swapWords) {
  // The padded source stride, not the packed row size: five 24-bit pixels take 15 bytes but lie 16
  // apart.
  const size_t stride = static_cast<size_t>(platform::DibStride(width, bitCount));
  if (swapWords) {
    // Swapping in a copy keeps the caller's pixels unchanged, at the cost of a second full image
    // in memory.
    job->swapped = SwappedCopy(pixels, stride * static_cast<size_t>(height));
    if (!job->swapped) return false;
    pixels = job->swapped;
  }
  job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<size_t>(height)));
  if (!job->rows) return false;
  for (int32_t i = 0; i < height; ++i) job->rows[i] = const_cast<png_bytep>(pixels + static_cast<size_t>(i) * stride);
  return true;
}

int32_t Encode(PngJob* job, std::FILE* out, int32_t width, int32_t height, const PngForm& form) {
  // Returns 0 at first; an error in one of the calls below returns here a second time with 1.
  if (setjmp(png_jmpbuf(job->png))) return 0;
  png_init_io(job->png, out);
  png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), form.depth,
               form.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  // Affects the colour types only; gray rows pass unchanged. It has to be set before the first row
  // is written.
  png_set_bgr(job->png);
  png_write_image(job->png, job->rows);
  png_write_end(job->png, nullptr);
  return 1;
}

int32_t Write(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t bitCount,
              bool swapWords) {
  PngForm form{};
  if (!path || !pixels || width <= 0 || height <= 0 || !FormOf(bitCount, &form)) return 0;
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 0;
  PngJob job;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ReportAndJump, NoWarnings);
  if (job.png) job.info = png_create_info_struct(job.png);
  int32_t result = 0;
  // 8-bit samples have no byte order, so those depths are never copied, whichever public function
  // was called.
  if (job.info && PrepareRows(&job, pixels, width, height, bitCount, swapWords && form.depth == 16))
    result = Encode(&job, out, width, height, form);
  png_destroy_write_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr);
  std::free(job.rows);
  std::free(job.swapped);
  // Buffered output may reach the file only at the close, so its failure overrides a successful
  // encode.
  if (std::fclose(out) != 0) result = 0;
  return result;
}

}  // namespace

int32_t WritePngFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t bitCount) {
  return Write(path, pixels, width, height, bitCount, true);
}

int32_t WritePngFileBigEndian(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t bitCount) {
  return Write(path, pixels, width, height, bitCount, false);
}
