/*
 * Saves an image in the format chosen by type, bringing the pixels into the form each encoder
 * needs first. BMP and JPEG get a copy with reversed rows, PNG a copy with adjusted samples for
 * depths other than 8 and 24, and raw and TIFF use the image directly. Each path writes to a
 * staging file and commits it at the end, so a failed step leaves the target untouched.
 */
#include "output/image_writer.h"

#include <memory>
#include <new>

#include "output/file_access.h"
#include "output/frame_convert.h"
#include "output/jpeg_writer.h"
#include "output/pixel_rows.h"
#include "output/png_writer.h"
#include "output/tiff_writer.h"

using output::ConvertRows;
using output::PutWordBigEndian;
using output::RowOrder;
using output::Shl4;
using output::Word;

namespace {

constexpr auto kKeep = RowOrder::kKept;

int32_t JpegQuality(int32_t type) {
  switch (type) {
    case kImageFileJpegFine: return 100;
    case kImageFileJpegNormal: return 70;
    case kImageFileJpegSmall: return 20;
    default: return 0;
  }
}

// Encoders that open their file by name write into the staging file, which
// goes in place of the target only when they report success.
template <class Encode>
int32_t Staged(const char* path, Encode encode) {
  CFileAccess file;
  if (!file.OpenForWrite(path)) return 0;
  const std::string staging = file.StagingPath();
  // When the encoder reports failure, Commit is skipped and the destructor of file removes the
  // staging file.
  return encode(staging.c_str()) && file.Commit() ? 1 : 0;
}

int32_t SaveBmpFile(const CDibImage& image, const char* path) {
  CDibImage copy;
  if (!copy.CreateLike(&image)) return 0;
  // BMP files with a positive height store the bottom row first, whereas the image keeps its first
  // row at the top. The copy takes full strides, padding included.
  output::CopyRows<RowOrder::kReversed>(image, copy.bits, copy.stride, image.stride);
  return Staged(path, [&copy](const char* staging) { return copy.SaveBmp(staging); });
}

int32_t SaveRawFile(const CDibImage& image, const char* path) {
  CFileAccess file;
  // The file has no header and includes any row padding, so a reader must know the size, depth and
  // stride.
  return file.OpenForWrite(path) && file.Write(image.bits, image.ImageBytes()) && file.Commit() ? 1 : 0;
}

int32_t SaveJpegFile(const CDibImage& image, const char* path, int32_t quality) {
  // Depths of 8 and 16 bits become an 8-bit intermediate and the others a 24-bit one. A depth that
  // the conversion does not handle returns 0 before a staging file exists.
  const bool gray = image.bitCount == 8 || image.bitCount == 16;
  CDibImage intermediate;
  if (!intermediate.Create(image.width, image.height, gray ? 8 : 24)) return 0;
  const int32_t filled = gray ? ConvertToBottomUp8(image, &intermediate) : ConvertFrameTo24(image, &intermediate);
  if (!filled) return 0;
  return Staged(path, [&](const char* staging) { return WriteJpegFile(staging, intermediate, quality, true); });
}

// B, G, R words on the full scale, high byte first.
void ShiftedBgr(const uint8_t* s, uint8_t* d) {
  // A 12-bit sample of 0x0ABC becomes 0xABC0 and is stored as the bytes AB C0.
  PutWordBigEndian(d, Shl4(Word(s)));
  PutWordBigEndian(d + 2, Shl4(Word(s + 2)));
  PutWordBigEndian(d + 4, Shl4(Word(s + 4)));
}

// The PNG sample copy, 16-bit samples already in PNG byte order.
void FillPngCopy(const CDibImage& image, uint8_t* copy) {
  const size_t stride = image.stride;
  switch (image.bitCount) {
    case 16:
      ConvertRows<2, 2, kKeep>(image, copy, stride,
                               [](const uint8_t* s, uint8_t* d) { PutWordBigEndian(d, Shl4(Word(s))); });
      break;
    case 32:
      ConvertRows<4, 4, kKeep>(image, copy, stride, [](const uint8_t* s, uint8_t* d) {
        // The fourth byte is inverted because PNG reads it as alpha: a stored 0 becomes 255, fully
        // opaque.
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = static_cast<uint8_t>(~s[3]);
      });
      break;
    case 48: ConvertRows<6, 6, kKeep>(image, copy, stride, ShiftedBgr); break;
    case 64:
      ConvertRows<8, 8, kKeep>(image, copy, stride, [](const uint8_t* s, uint8_t* d) {
        ShiftedBgr(s, d);
        // ShiftedBgr fills bytes 0 to 5; this sets the last two to opaque alpha, whatever the
        // source's fourth word holds.
        PutWordBigEndian(d + 6, output::kOpaqueWord);
      });
      break;
    default: break;
  }
}

int32_t SavePngFile(const CDibImage& image, const char* path) {
  const uint8_t* pixels = image.bits;
  std::unique_ptr<uint8_t[]> copy;
  // 8-bit and 24-bit samples need no change and are encoded straight from the image. Other depths
  // get a copy with the same stride, which must live until Staged returns.
  if (image.bitCount != 8 && image.bitCount != 24) {
    copy.reset(new (std::nothrow) uint8_t[image.ImageBytes()]);
    if (!copy) return 0;
    FillPngCopy(image, copy.get());
    pixels = copy.get();
  }
  return Staged(path, [&](const char* staging) {
    return WritePngFileBigEndian(staging, pixels, image.width, image.height, image.bitCount);
  });
}

}  // namespace

int32_t SaveImageFile(const CDibImage& image, const char* path, int32_t type) {
  if (image.Empty() || !path) return 0;
  switch (type) {
    case kImageFileBmp: return SaveBmpFile(image, path);
    case kImageFileRaw: return SaveRawFile(image, path);
    case kImageFileJpegFine:
    case kImageFileJpegNormal:
    case kImageFileJpegSmall: return SaveJpegFile(image, path, JpegQuality(type));
    case kImageFilePng: return SavePngFile(image, path);
    case kImageFileTiff:
      return Staged(path, [&image](const char* staging) { return WriteTiffFile(staging, image); });
    default: return 0;
  }
}
