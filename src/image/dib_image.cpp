/*
 * Owns the pixel memory of an image and runs pixel operations over it. Creation sets the geometry
 * and header first and then lets Allocate choose between a bitmap section, whose pixels belong to
 * the section, and zeroed heap memory, whose pixels the image frees itself. Run and RunScaled
 * check the rectangles and hand raw pointers, strides and pixel sizes to an operation. Displayed
 * coordinates count from the top while memory rows count from the bottom, and Run is where the one
 * is turned into the other.
 */
#include "image/dib_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"

namespace {

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kColorTableBytes = platform::kColorTableEntries * sizeof(platform::RgbQuad);

// Whole-byte depths only, so that BytesPerPixel, a division by 8, is exact.
bool SupportedBitCount(int32_t bitCount) {
  switch (bitCount) {
    case 8:
    case 16:
    case 24:
    case 32:
    case 48:
    case 64: return true;
    default: return false;
  }
}

// Pixel memory must stay addressable with 32-bit strides and offsets.
constexpr int64_t kMaxImageBytes = int64_t{1} << 31;

// Writes byte by byte, low byte first, so the result does not depend on the host's byte order or
// on alignment: 0x1234 becomes 34 12.
void PutLe16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8); }
void PutLe32(uint8_t* p, uint32_t v) { PutLe16(p, v), PutLe16(p + 2, v >> 16); }

// Moves a rectangle's edges by the amounts another one's edges moved.
void MoveEdges(DibRect* rect, const DibRect& before, const DibRect& after) {
  rect->left += after.left - before.left;
  rect->top += after.top - before.top;
  rect->right += after.right - before.right;
  rect->bottom += after.bottom - before.bottom;
}

// Call it only after Outside has said no: columns 12..15 clipped to a width of 10 would give left
// 12 and right 10, a negative width.
DibRect ClipTo(const DibRect& r, int32_t width, int32_t height) {
  return DibRect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)};
}

// Right and bottom edges are exclusive, so a rectangle ending at 0 or starting at the width does
// not touch the image.
bool Outside(const DibRect& r, int32_t width, int32_t height) {
  return r.right <= 0 || r.bottom <= 0 || r.left >= width || r.top >= height;
}

bool Inside(const DibRect& r, const CDibImage& image) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= image.width &&
         r.bottom <= image.height;
}

}  // namespace

CDibImage::CDibImage() { ResetHeader(); }

CDibImage::~CDibImage() { Release(); }

void CDibImage::ResetHeader() {
  header = platform::BitmapInfoHeader{};
  header.biSize = platform::kBitmapInfoHeaderSize;
  std::fill(std::begin(palette), std::end(palette), platform::RgbQuad{});
}

void CDibImage::Release() {
  if (bitmap) {
    // A bitmap cannot be deleted while it is selected into a context, so the context gets its
    // earlier bitmap back first.
    if (memDC) memDC->SelectBitmap(previousBitmap);
    bitmap.reset();
    previousBitmap = nullptr;
    // These pixels went with the section; the null makes the free below do nothing. Only heap
    // pixels reach it.
    bits = nullptr;
  }
  memDC.reset();
  std::free(bits);
  bits = nullptr;
  width = height = stride = 0;
  bitCount = 0;
  ResetHeader();
}

int32_t CDibImage::Create(int32_t newWidth, int32_t newHeight, int32_t newBitCount) {
  if (newWidth <= 0 || newHeight <= 0 || !SupportedBitCount(newBitCount)) return 0;
  // Computed in 64 bits because the product can exceed 32: 30000 x 30000 at 24 bits is
  // 2,700,000,000 bytes, above the limit of 2,147,483,648, and is refused. The check stands before
  // Release so that a refusal keeps the old image.
  if (static_cast<int64_t>(newWidth) * (newBitCount / 8) * newHeight >= kMaxImageBytes) return 0;
  Release();
  header.biWidth = newWidth;
  header.biHeight = newHeight;
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(newBitCount);
  header.biCompression = platform::kUncompressedRgb;
  width = newWidth;
  height = newHeight;
  bitCount = static_cast<uint16_t>(newBitCount);
  stride = platform::DibStride(newWidth, newBitCount);
  return Allocate(nullptr);
}

int32_t CDibImage::CreateLike(const CDibImage* source) {
  if (!source || source->width <= 0 || source->height <= 0 || source->bitCount == 0) return 0;
  // The source may be one of ours being replaced, so take its reference first.
  const platform::BitmapInfoHeader sourceHeader = source->header;
  // Copied to locals because Release zeroes these fields when the source is this very image.
  const int32_t w = source->width, h = source->height, s = source->stride;
  const uint16_t b = source->bitCount;
  // When the source is this image, its context is about to be destroyed and cannot serve as the
  // reference.
  const platform::DeviceContext* reference = source == this ? nullptr : source->memDC.get();
  Release();
  header = sourceHeader;
  width = w, height = h, stride = s, bitCount = b;
  return Allocate(reference);
}

// Expects header, size, stride and depth to be set already. The gray ramp is stored first because
// the section is created with the palette. Without a section the image falls back to heap memory;
// a section that cannot be selected into a context is given up instead. Either failure ends in
// Release, which clears the geometry too.
int32_t CDibImage::Allocate(const platform::DeviceContext* reference) {
  if (bitCount == 8) SetPalette(kPaletteGrayRamp, nullptr, 0, 0);
  bitmap = platform::DibSection::Create(header, palette);
  if (bitmap) {
    bits = bitmap->Bits();
    memDC = platform::DeviceContext::CreateCompatible(reference);
    previousBitmap = memDC ? memDC->SelectBitmap(bitmap.get()) : nullptr;
    if (!previousBitmap) {
      Release();
      return 0;
    }
    return 1;
  }
  bits = static_cast<uint8_t*>(std::calloc(ImageBytes(), 1));
  if (!bits) {
    Release();
    return 0;
  }
  return 1;
}

int32_t CDibImage::SetPalette(int32_t mode, const platform::RgbQuad* colors, int32_t start, int32_t count) {
  if (mode == kPaletteGrayRamp) {
    for (int i = 0; i < platform::kColorTableEntries; ++i) {
      const auto v = static_cast<uint8_t>(i);
      palette[i] = platform::RgbQuad{v, v, v, 0};
    }
    if (memDC) memDC->SetDIBColorTable(0, platform::kColorTableEntries, palette);
  } else if (mode == kPaletteApply && memDC) {
    // The stored palette keeps its earlier entries, so from here on the context's table can differ
    // from it.
    memDC->SetDIBColorTable(start, count, colors);
  }
  return 1;
}

// Clips in two passes: the destination first, moving the source edges by the same amounts, then
// the source, moving the destination edges back in step. Placing a 100 x 80 source at x = -10 in a
// 100 x 80 image leaves destination columns 0..90 and source columns 10..100.
int32_t CDibImage::Run(CDibImage* destination, PixelOp op, const CDibImage* source, const DibRect* sourceRect,
                       int32_t x, int32_t y, void* param1, void* param2) {
  if (!op || !destination || !source || destination->Empty() || source->Empty()) return 0;
  const int32_t dw = destination->width, dh = destination->height;
  const int32_t sw = source->width, sh = source->height;
  DibRect s = sourceRect ? *sourceRect : DibRect{0, 0, sw, sh};
  DibRect d{x, y, x + s.Width(), y + s.Height()};
  if (Outside(d, dw, dh)) return 0;
  const DibRect clippedD = ClipTo(d, dw, dh);
  MoveEdges(&s, d, clippedD);
  d = clippedD;
  if (Outside(s, sw, sh)) return 0;
  const DibRect clippedS = ClipTo(s, sw, sh);
  MoveEdges(&d, s, clippedS);
  s = clippedS;
  // A zero-width rectangle in the middle of an image passes both Outside tests, so emptiness is
  // tested separately.
  if (s.Width() <= 0 || s.Height() <= 0) return 0;

  // Flips the rows: in an image 80 high, displayed rows 10..30 are memory rows 50..70. The
  // destination row is flipped the same way from its bottom edge, so both start at the lowest
  // displayed line.
  const DibRect memoryRect{s.left, sh - s.bottom, s.right, sh - s.top};
  return op(destination->bits, source->bits, &memoryRect, d.left, dh - d.bottom,
            static_cast<uint16_t>(destination->BytesPerPixel()), static_cast<uint16_t>(source->BytesPerPixel()),
            destination->stride, source->stride, param1, param2);
}

int32_t CDibImage::RunScaled(CDibImage* destination, ScaleOp op, const CDibImage* source, const DibRect* sourceRect,
                             const DibRect* destinationRect, void* param1, void* param2) {
  if (!op || !destination || !source || destination->Empty() || source->Empty()) return 0;
  const DibRect s = sourceRect ? *sourceRect : DibRect{0, 0, source->width, source->height};
  const DibRect d = destinationRect ? *destinationRect : DibRect{0, 0, destination->width, destination->height};
  // The ops trust the rectangles, so one reaching outside its image is refused.
  if (!Inside(s, *source) || !Inside(d, *destination)) return 0;
  return op(destination->bits, source->bits, &d, &s, PackImageSize(destination->width, destination->height),
            PackImageSize(source->width, source->height), static_cast<uint16_t>(destination->BytesPerPixel()),
            static_cast<uint16_t>(source->BytesPerPixel()), destination->stride, source->stride, param1, param2);
}

int32_t CDibImage::BltFrom(const CDibImage* source, const DibRect* sourceRect, int32_t x, int32_t y) {
  if (!source) return 0;
  const DibRect s = sourceRect ? *sourceRect : DibRect{0, 0, source->width, source->height};
  // The drawing service takes displayed coordinates, so no rows are flipped here, unlike in Run.
  return platform::BitBlt(memDC.get(), x, y, s.Width(), s.Height(), source->memDC.get(), s.left, s.top) ? 1 : 0;
}

int32_t CDibImage::SaveBmp(const char* path) const {
  if (!path) return 0;
  platform::File file;
  if (!file.OpenForWrite(path)) return 0;
  const bool withTable = bitCount <= 8;
  // For 8 bits this is 14 + 40 + 1024 = 1078; without a table it is 54.
  const uint32_t dataOffset = kBmpFileHeaderSize + platform::kBitmapInfoHeaderSize + (withTable ? kColorTableBytes : 0);

  uint8_t fileHeader[kBmpFileHeaderSize] = {'B', 'M'};
  PutLe32(fileHeader + 2, dataOffset + static_cast<uint32_t>(ImageBytes()));
  PutLe32(fileHeader + 10, dataOffset);
  bool written = file.Write(fileHeader, sizeof(fileHeader)) && file.Write(&header, sizeof(header));
  if (withTable) {
    // The table the bitmap really carries; a plain-memory image has only its own.
    platform::RgbQuad table[platform::kColorTableEntries];
    std::memcpy(table, palette, sizeof(table));
    if (memDC) memDC->GetDIBColorTable(0, platform::kColorTableEntries, table);
    written = written && file.Write(table, sizeof(table));
  }
  // An empty image has no pixel pointer, so nothing is written and this step counts as done.
  // Otherwise rows go out in memory order, which a BMP with a positive height reads as bottom-up.
  written = written && (ImageBytes() == 0 || file.Write(bits, ImageBytes()));
  file.Close();
  return written ? 1 : 0;
}
