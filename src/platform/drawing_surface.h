// Drawing services: device-independent bitmap sections, memory device
// contexts with their colour tables, and block transfers from them into
// other memory contexts or into windows (window.h).
//
// Coordinates of the transfers are the displayed ones: y 0 is the top row of
// a bitmap, which for the bottom-up bitmaps held here is the last row in
// memory.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window.h"

namespace platform {

inline constexpr uint32_t kBitmapInfoHeaderSize = 40;
inline constexpr uint32_t kUncompressedRgb = 0;  // BI_RGB
inline constexpr int kColorTableEntries = 256;

struct BitmapInfoHeader {
  uint32_t biSize = kBitmapInfoHeaderSize;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = kUncompressedRgb;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == kBitmapInfoHeaderSize, "the bitmap header is 40 bytes");

struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  bool operator==(const RgbQuad&) const = default;
};
static_assert(sizeof(RgbQuad) == 4, "colour-table entries are 4 bytes");

// Bytes per row of a bitmap: rows are padded to 4 bytes.
inline int32_t DibStride(int32_t width, int32_t bitCount) { return (width * (bitCount / 8) + 3) & ~3; }

// A bitmap whose pixels the drawing system owns. Only uncompressed bottom-up
// bitmaps of 8, 16, 24 or 32 bits per pixel exist; 16-bit pixels are read as
// 5-5-5 RGB by the transfers, like the system does.
class DibSection;
// The 1 x 1 bitmap every new context holds; it is never freed.
DibSection* StockBitmap();

class DibSection {
 public:
  // Null when the header describes anything else or memory runs out. Pixels
  // start zeroed; an 8-bit bitmap takes its colour table from `colors`
  // (256 entries; all black when null).
  static std::unique_ptr<DibSection> Create(const BitmapInfoHeader& header, const RgbQuad* colors);
  ~DibSection();
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  uint8_t* Bits() const { return bits_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Stride() const { return stride_; }
  int32_t BitCount() const { return bitCount_; }

  // Entries written or read, clipped to the table; 0 for bitmaps without one.
  int SetColorTable(int start, int count, const RgbQuad* colors);
  int GetColorTable(int start, int count, RgbQuad* colors) const;
  const RgbQuad* ColorTable() const { return bitCount_ == 8 ? table_ : nullptr; }

 private:
  friend class DeviceContext;
  friend DibSection* StockBitmap();
  DibSection() = default;
  static std::unique_ptr<DibSection> Allocate(const BitmapInfoHeader& header, const RgbQuad* colors);

  uint8_t* bits_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  int32_t bitCount_ = 0;
  RgbQuad table_[kColorTableEntries] = {};
  const class DeviceContext* selectedInto_ = nullptr;
};

// A memory device context. A new one holds the stock 1 x 1 bitmap; a bitmap
// can be selected into one context at a time. Window contexts (GetWindowDC)
// hold no bitmap and are only ever a transfer's destination.
class DeviceContext {
 public:
  // A context compatible with the reference (or the screen when null); null
  // when the system refuses one.
  static std::unique_ptr<DeviceContext> CreateCompatible(const DeviceContext* reference);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // Selects the bitmap and returns the one selected before; null on failure
  // (null bitmap, or a bitmap already selected into another context).
  DibSection* SelectBitmap(DibSection* bitmap);
  DibSection* SelectedBitmap() const { return selected_; }
  // The window drawn into; null for a memory context.
  WindowHandle Window() const { return window_; }

  // Colour table of the selected 8-bit bitmap; entries set or read.
  int SetDIBColorTable(int start, int count, const RgbQuad* colors);
  int GetDIBColorTable(int start, int count, RgbQuad* colors) const;

 private:
  friend std::unique_ptr<DeviceContext> GetWindowDC(WindowHandle window);
  DeviceContext() = default;
  explicit DeviceContext(WindowHandle window) : window_(window) {}
  DibSection* selected_ = nullptr;
  WindowHandle window_ = nullptr;
};

// Copies w x h pixels from the source context at (sx, sy) to the destination
// at (x, y), clipped to both bitmaps, converting between pixel formats: 8-bit
// sources through their colour table, colours into an 8-bit bitmap as its
// nearest table entry. False when a context or its bitmap is missing.
bool BitBlt(DeviceContext* destination, int32_t x, int32_t y, int32_t w, int32_t h, const DeviceContext* source,
            int32_t sx, int32_t sy);

// As BitBlt from the source rectangle (sx, sy, sw, sh) onto the destination
// rectangle (x, y, w, h). A negative extent mirrors that axis: the rectangle
// then runs from the origin plus the extent up to the origin, in reverse.
// Unequal sizes take the nearest source pixel.
bool StretchBlt(DeviceContext* destination, int32_t x, int32_t y, int32_t w, int32_t h, const DeviceContext* source,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh);

// Test hooks: make the next `count` creations of that kind fail.
void FailNextDibSectionsForTesting(int count);
void FailNextDeviceContextsForTesting(int count);

}  // namespace platform
