/*
 * Stores an image as an uncompressed TIFF through libtiff. WriteTiffFile takes the sample layout
 * from FormOf, opens the file, sets the tags, has FillStrip convert the pixels into one packed
 * buffer and writes that as a single strip. Errors that libtiff reports go to a counter local to
 * the call, which decides the result together with the return values.
 */
#include "output/tiff_writer.h"

#include <tiffio.h>

#include <cstdarg>
#include <memory>
#include <new>

#include "output/pixel_rows.h"

using output::ConvertRows;
using output::RowOrder;
using output::Shl4;
using output::Word;

namespace {

constexpr auto kKeep = RowOrder::kKept;

// These values go into the tags and also size the strip, so they must agree with the destination
// pixel size FillStrip uses for the same depth.
struct TiffForm {
  uint16_t bitsPerSample;
  uint16_t photometric;
  uint16_t samplesPerPixel;
};

bool FormOf(int32_t bitCount, TiffForm* form) {
  switch (bitCount) {
    case 8: *form = {8, PHOTOMETRIC_MINISBLACK, 1}; return true;
    case 16: *form = {16, PHOTOMETRIC_MINISBLACK, 1}; return true;
    case 24: *form = {8, PHOTOMETRIC_RGB, 3}; return true;
    case 32: *form = {8, PHOTOMETRIC_RGB, 4}; return true;
    case 48: *form = {16, PHOTOMETRIC_RGB, 3}; return true;
    case 64: *form = {16, PHOTOMETRIC_RGB, 4}; return true;
    default: return false;
  }
}

// R, G, B words from B, G, R ones, on the full scale.
void ShiftedRgb(const uint8_t* s, uint8_t* d) {
  // Red lies in the third source word. The shift turns the 12-bit value 0x0ABC into 0xABC0 and the
  // maximum 0x0FFF into 0xFFF0.
  output::PutWord(d, Shl4(Word(s + 4)));
  output::PutWord(d + 2, Shl4(Word(s + 2)));
  output::PutWord(d + 4, Shl4(Word(s)));
}

// Fills tightly packed rows of the samples the format stores.
void FillStrip(const CDibImage& image, uint8_t* strip, size_t rowBytes) {
  switch (image.bitCount) {
    // Copies rowBytes of each row, which leaves any padding at the end of a source row behind.
    case 8: output::CopyRows<kKeep>(image, strip, rowBytes, rowBytes); break;
    case 16:
      ConvertRows<2, 2, kKeep>(image, strip, rowBytes,
                               [](const uint8_t* s, uint8_t* d) { output::PutWord(d, Shl4(Word(s))); });
      break;
    case 24:
      ConvertRows<3, 3, kKeep>(image, strip, rowBytes, [](const uint8_t* s, uint8_t* d) {
        d[0] = s[2], d[1] = s[1], d[2] = s[0];
      });
      break;
    case 32:
      ConvertRows<4, 4, kKeep>(image, strip, rowBytes, [](const uint8_t* s, uint8_t* d) {
        // The fourth source byte is not carried over; a constant 0 takes its place.
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 0;
      });
      break;
    case 48: ConvertRows<6, 6, kKeep>(image, strip, rowBytes, ShiftedRgb); break;
    case 64:
      ConvertRows<8, 8, kKeep>(image, strip, rowBytes, [](const uint8_t* s, uint8_t* d) {
        ShiftedRgb(s, d);
        output::PutWord(d + 6, output::kOpaqueWord);
      });
      break;
    default: break;
  }
}

// Per-file handlers: the library's defaults print to the standard error
// stream, and the process-wide ones belong to the application.
int CountError(TIFF*, void* failures, const char*, const char*, va_list) {
  ++*static_cast<int*>(failures);
  // Nonzero tells libtiff the message is handled, so the process-wide handler is not called as
  // well.
  return 1;
}
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* Open(const char* path, int* failures) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  // The open file keeps this pointer, so the counter must outlive the TIFFClose call.
  TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, failures);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  TIFF* tif = TIFFOpenExt(path, "w", options);
  // libtiff has taken over the settings by now, so the options can go whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  return tif;
}

}  // namespace

int32_t WriteTiffFile(const char* path, const CDibImage& image) {
  TiffForm form{};
  if (!path || image.Empty() || !FormOf(image.bitCount, &form)) return 0;
  // Packed size without padding: five 48-bit pixels give 5 * 3 * 16 / 8 = 30 bytes. Casting the
  // width first keeps the products out of 32-bit arithmetic.
  const size_t rowBytes = static_cast<size_t>(image.width) * form.samplesPerPixel * form.bitsPerSample / 8;
  const size_t stripBytes = rowBytes * static_cast<size_t>(image.height);
  // Allocated before the file is opened, so running out of memory does not touch the path.
  std::unique_ptr<uint8_t[]> strip(new (std::nothrow) uint8_t[stripBytes]);
  if (!strip) return 0;
  int failures = 0;
  TIFF* tif = Open(path, &failures);
  if (!tif) return 0;
  // The tags must be set before the strip is written, as libtiff sizes strips from them. Rows per
  // strip is left at its default, which puts the whole image in strip 0.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, form.bitsPerSample);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, form.photometric);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, form.samplesPerPixel);
  FillStrip(image, strip.get(), rowBytes);
  const bool stripWritten = TIFFWriteEncodedStrip(tif, 0, strip.get(), static_cast<tmsize_t>(stripBytes)) != -1;
  // The directory goes out here; a failure of that write counts as well.
  const bool flushed = TIFFFlush(tif) == 1;
  TIFFClose(tif);
  // The counter is read after the close, so an error reported while closing also makes the result
  // 0.
  return stripWritten && flushed && failures == 0 ? 1 : 0;
}
