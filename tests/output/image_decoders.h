// Readers of the still-image files for the tests: the libraries' own
// decoders, so files are checked as other programs read them, and the
// plain reference of the 8-bit view of an image.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "image/dib_image.h"
#include "output/output_test_support.h"

namespace output_test {

// Plain per-pixel reference of the 8-bit view of an image (what a JPEG
// encoder is fed, what a recorded frame holds): B, G, R at memory row r.
// 8-bit pixels as the gray ramp shows them, 16-bit channels keep bits 4..11.
inline void ExpectedBgr8(const CDibImage& im, int32_t r, int32_t c, uint8_t out[3]) {
  const uint8_t* p = im.Row(r) + c * im.BytesPerPixel();
  switch (im.bitCount) {
    case 8: out[0] = out[1] = out[2] = p[0]; break;
    case 16: out[0] = out[1] = out[2] = static_cast<uint8_t>(Le16(p) >> 4); break;
    case 24:
    case 32: out[0] = p[0], out[1] = p[1], out[2] = p[2]; break;
    default:
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(Le16(p + 2 * i) >> 4);
  }
}

struct DecodedImage {
  int width = 0, height = 0, components = 0, depth = 0;
  std::vector<uint16_t> samples;  // row-major, components per pixel
  bool progressive = false;
  uint16_t At(int r, int c, int k) const { return samples[(static_cast<size_t>(r) * width + c) * components + k]; }
};

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

inline bool DecodeJpeg(const std::string& path, DecodedImage* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct d;
  JpegErrors errors;
  d.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); };
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  out->progressive = d.progressive_mode;
  out->components = d.num_components;
  jpeg_start_decompress(&d);
  out->width = static_cast<int>(d.output_width);
  out->height = static_cast<int>(d.output_height);
  out->depth = 8;
  std::vector<JSAMPLE> row(static_cast<size_t>(out->width) * d.output_components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&d, rows, 1);
    out->samples.insert(out->samples.end(), row.begin(), row.end());
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return true;
}

// True when the file holds only IHDR, IDAT and IEND chunks.
inline bool OnlyImageChunks(const std::string& path) {
  const auto bytes = output_test::ReadBytes(path);
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = static_cast<uint32_t>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
    const std::string name(bytes.begin() + at + 4, bytes.begin() + at + 8);
    if (name != "IHDR" && name != "IDAT" && name != "IEND") return false;
    at += 12 + length;
  }
  return true;
}

inline bool DecodePng(const std::string& path, DecodedImage* out, int* colourType, bool* extraChunks) {
  *extraChunks = !OnlyImageChunks(path);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out->width = static_cast<int>(png_get_image_width(png, info));
  out->height = static_cast<int>(png_get_image_height(png, info));
  out->depth = png_get_bit_depth(png, info);
  *colourType = png_get_color_type(png, info);
  out->components = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<uint8_t> pixels(rowBytes * out->height);
  std::vector<png_bytep> rows(out->height);
  for (int i = 0; i < out->height; ++i) rows[i] = pixels.data() + i * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  const size_t count = static_cast<size_t>(out->width) * out->height * out->components;
  for (size_t i = 0; i < count; ++i)
    out->samples.push_back(out->depth == 16 ? static_cast<uint16_t>(pixels[2 * i] << 8 | pixels[2 * i + 1])
                                            : pixels[i]);
  return true;
}

inline bool DecodeTiff(const std::string& path, DecodedImage* out, uint16_t* photometric, uint32_t* strips,
                uint64_t* stripBytes) {
  TIFFSetWarningHandler(nullptr);  // four samples without ExtraSamples is expected here
  // "c": the strip as stored, not cut into pieces by the reader.
  TIFF* tif = TIFFOpen(path.c_str(), "rc");
  if (!tif) return false;
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, spp = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  *strips = TIFFNumberOfStrips(tif);
  *stripBytes = TIFFRawStripSize64(tif, 0);
  out->width = static_cast<int>(w), out->height = static_cast<int>(h), out->depth = bits, out->components = spp;
  std::vector<uint8_t> row(TIFFScanlineSize(tif));
  for (uint32_t r = 0; r < h; ++r) {
    TIFFReadScanline(tif, row.data(), r);
    for (size_t i = 0; i < static_cast<size_t>(w) * spp; ++i)
      out->samples.push_back(bits == 16 ? Le16(row.data() + 2 * i) : row[i]);
  }
  TIFFClose(tif);
  return true;
}

}  // namespace output_test
