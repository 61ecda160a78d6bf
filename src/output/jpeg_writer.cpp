#include "output/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// libjpeg's standard manager exits the process on errors and prints
// warnings; this one jumps back to the writer and stays silent.
struct JumpingErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpingErrorManager*>(cinfo->err)->jump, 1);
}
void Silent(j_common_ptr) {}

// Everything the encoder touches lives here, so the long jump crosses no
// C++ destructor and the caller can always clean up.
struct JpegJob {
  jpeg_compress_struct cinfo;
  JumpingErrorManager errors;
  JSAMPLE* row = nullptr;
};

void PackRow(const uint8_t* src, JSAMPLE* row, int32_t width, int components) {
  if (components == 1) {
    for (int32_t c = 0; c < width; ++c) row[c] = src[c];
    return;
  }
  for (int32_t c = 0; c < width; ++c) {
    row[3 * c] = src[3 * c + 2];
    row[3 * c + 1] = src[3 * c + 1];
    row[3 * c + 2] = src[3 * c];
  }
}

int32_t Encode(JpegJob* job, const CDibImage& image, int32_t quality, bool progressive) {
  jpeg_compress_struct* cinfo = &job->cinfo;
  if (setjmp(job->errors.jump)) return 0;
  const int components = image.bitCount == 8 ? 1 : 3;
  cinfo->image_width = static_cast<JDIMENSION>(image.width);
  cinfo->image_height = static_cast<JDIMENSION>(image.height);
  cinfo->input_components = components;
  cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  job->row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(image.width) * components));
  if (!job->row) return 0;
  for (int32_t r = image.height - 1; r >= 0; --r) {
    PackRow(image.Row(r), job->row, image.width, components);
    JSAMPROW rows[1] = {job->row};
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
  return 1;
}

}  // namespace

int32_t WriteJpegFile(const char* path, const CDibImage& image, int32_t quality, bool progressive) {
  if (!path || image.Empty() || (image.bitCount != 8 && image.bitCount != 24)) return 0;
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 0;
  JpegJob job;
  job.cinfo.err = jpeg_std_error(&job.errors.base);
  job.errors.base.error_exit = JumpBack;
  job.errors.base.output_message = Silent;
  int32_t result = 0;
  if (!setjmp(job.errors.jump)) {
    jpeg_create_compress(&job.cinfo);
    jpeg_stdio_dest(&job.cinfo, out);
    result = Encode(&job, image, quality, progressive);
  }
  jpeg_destroy_compress(&job.cinfo);
  std::free(job.row);
  // Buffered bytes reach the file only here, so a failed close is a failed save.
  if (std::fclose(out) != 0) result = 0;
  return result;
}
