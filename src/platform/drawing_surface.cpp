/*
 * Implements in-memory bitmaps, the contexts they are selected into, and the copying and scaling
 * of pixels between them. A copy enters through BitBlt or StretchBlt, which find the source bitmap
 * and the destination surface, and goes on to Transfer, which walks the rows and has TransferRow
 * copy bytes or convert pixel by pixel. Coordinates count rows from the top, while memory holds
 * the bottom row first. Apart from the shared stock bitmap, a bitmap is selected into at most one
 * context at a time, tracked by a pointer on each side.
 */
#include "platform/drawing_surface.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/window_internal.h"

namespace platform {
namespace {

std::atomic<int> g_failDibSections{0};
std::atomic<int> g_failContexts{0};

// Uses up one pending failure if there is one. A failed exchange reloads pending, so two threads
// racing for a count of 1 get one true and one false, and the counter is not taken below zero.
bool TakeFailure(std::atomic<int>& counter) {
  int pending = counter.load();
  while (pending > 0) {
    if (counter.compare_exchange_weak(pending, pending - 1)) return true;
  }
  return false;
}

bool SupportedDepth(int bitCount) { return bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32; }

// Largest pixel block a bitmap may have; keeps every offset inside int32.
constexpr int64_t kMaxBitmapBytes = int64_t{1} << 31;

// Repeats the top bits in the low ones so that the ends of the range map exactly: 31 gives 248 | 7
// = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

RgbQuad ReadPixel(const DibSection& bitmap, const uint8_t* row, int32_t x) {
  switch (bitmap.BitCount()) {
    case 8: return bitmap.ColorTable()[row[x]];
    case 16: {
      const uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
      return RgbQuad{Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31), 0};
    }
    case 24: return RgbQuad{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
    default: return RgbQuad{row[4 * x], row[4 * x + 1], row[4 * x + 2], 0};
  }
}

// Nearest colour-table entry, with a small cache: colour pixels rarely go
// into 8-bit bitmaps, but when they do, neighbouring pixels repeat colours.
class PaletteMatcher {
 public:
  explicit PaletteMatcher(const RgbQuad* table) : table_(table) {}
  uint8_t Match(RgbQuad c) {
    // Bit 24 is set in real keys so that black, whose colour bits are all zero, is not mistaken
    // for an unused slot with key 0.
    const uint32_t key = c.blue | (c.green << 8) | (c.red << 16) | 0x1000000u;
    if (!cache_) cache_ = std::make_unique<Entry[]>(kCacheSize);
    // The shift leaves the top 12 bits, 0 to 4095, one slot per value. Colours that share a slot
    // replace each other, which costs a new search but does not give a wrong index.
    Entry& slot = cache_[((key * 2654435761u) >> 20) & (kCacheSize - 1)];
    if (slot.key == key) return slot.index;
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < kColorTableEntries; ++i) {
      const int db = table_[i].blue - c.blue, dg = table_[i].green - c.green, dr = table_[i].red - c.red;
      const int distance = db * db + dg * dg + dr * dr;
      if (distance < bestDistance) bestDistance = distance, best = i;
    }
    slot = Entry{key, static_cast<uint8_t>(best)};
    return slot.index;
  }

 private:
  static constexpr uint32_t kCacheSize = 4096;
  struct Entry {
    uint32_t key = 0;
    uint8_t index = 0;
  };
  const RgbQuad* table_;
  std::unique_ptr<Entry[]> cache_;
};

// matcher is used at 8 bits only. At 16 bits each channel loses its low three bits, so 135 is
// stored as 16 and reads back as 132.
void WritePixel(const DibSection& bitmap, uint8_t* row, int32_t x, RgbQuad c, PaletteMatcher* matcher) {
  switch (bitmap.BitCount()) {
    case 8: row[x] = matcher->Match(c); break;
    case 16: {
      const uint32_t v = (c.blue >> 3) | ((c.green >> 3) << 5) | ((c.red >> 3) << 10);
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case 24: row[3 * x] = c.blue, row[3 * x + 1] = c.green, row[3 * x + 2] = c.red; break;
    default: row[4 * x] = c.blue, row[4 * x + 1] = c.green, row[4 * x + 2] = c.red, row[4 * x + 3] = 0; break;
  }
}

// Pixels copy byte for byte when the formats agree (8-bit ones only with the
// same colour table, which is the case for the gray ramp everywhere).
bool SameFormat(const DibSection& a, const DibSection& b) {
  if (a.BitCount() != b.BitCount()) return false;
  if (a.BitCount() != 8) return true;
  return std::memcmp(a.ColorTable(), b.ColorTable(), sizeof(RgbQuad) * kColorTableEntries) == 0;
}

// One axis of a transfer: destination span [origin, origin + length) and the
// source span it samples, mirrored when the extents' signs differ.
struct Axis {
  int32_t dstOrigin, dstLength, srcOrigin, srcLength;
  bool mirrored;

  // Negative lengths become positive ones over the same span: origin 10 with length -4 turns into
  // origin 6, length 4. Two negative lengths cancel out; one alone mirrors.
  Axis(int32_t d, int32_t dl, int32_t s, int32_t sl) {
    mirrored = (dl < 0) != (sl < 0);
    if (dl < 0) d += dl, dl = -dl;
    if (sl < 0) s += sl, sl = -sl;
    dstOrigin = d, dstLength = dl, srcOrigin = s, srcLength = sl;
  }
  // Source coordinate of destination step i (0 <= i < dstLength).
  int32_t Source(int32_t i) const {
    // Samples at the middle of each step: 4 source pixels onto 2 give 1 * 4 / 4 = 1 and 3 * 4 / 4
    // = 3, or 2 and 0 when mirrored. dstLength must not be zero, which Transfer rules out
    // beforehand.
    int64_t k = (static_cast<int64_t>(2 * i + 1) * srcLength) / (2 * static_cast<int64_t>(dstLength));
    if (mirrored) k = srcLength - 1 - k;
    return srcOrigin + static_cast<int32_t>(k);
  }
  bool Identity() const { return !mirrored && dstLength == srcLength; }
};

// At height 3, displayed row 0 is the third row in memory, two strides in.
uint8_t* MemoryRow(const DibSection& bitmap, int32_t displayedY) {
  return bitmap.Bits() + static_cast<int64_t>(bitmap.Height() - 1 - displayedY) * bitmap.Stride();
}

void TransferRow(const DibSection& dst, const DibSection& src, const Axis& ax, int32_t dy, int32_t sy,
                 PaletteMatcher* matcher) {
  uint8_t* dstRow = MemoryRow(dst, dy);
  const uint8_t* srcRow = MemoryRow(src, sy);
  if (ax.Identity()) {
    // Both spans clipped to their bitmaps together, so they keep their pairing.
    const int32_t lo = std::max({0, ax.dstOrigin, ax.dstOrigin - ax.srcOrigin});
    const int32_t hi = std::min({dst.Width(), ax.dstOrigin + ax.dstLength, src.Width() + ax.dstOrigin - ax.srcOrigin});
    if (lo >= hi) return;
    // With dstOrigin 0 and srcOrigin -3, lo is 3 and shift is -3, so destination pixel 3 takes
    // source pixel 0 and the first three stay untouched.
    const int32_t shift = ax.srcOrigin - ax.dstOrigin;
    if (SameFormat(dst, src)) {
      const int32_t bpp = dst.BitCount() / 8;
      // memmove, since both rows may be the same memory when an image is shifted sideways within
      // itself.
      std::memmove(dstRow + lo * bpp, srcRow + (lo + shift) * bpp, static_cast<size_t>(hi - lo) * bpp);
      return;
    }
    for (int32_t x = lo; x < hi; ++x) WritePixel(dst, dstRow, x, ReadPixel(src, srcRow, x + shift), matcher);
    return;
  }
  for (int32_t i = 0; i < ax.dstLength; ++i) {
    const int32_t x = ax.dstOrigin + i, sx = ax.Source(i);
    if (x < 0 || x >= dst.Width() || sx < 0 || sx >= src.Width()) continue;
    WritePixel(dst, dstRow, x, ReadPixel(src, srcRow, sx), matcher);
  }
}

bool Transfer(DibSection& dst, int32_t x, int32_t y, int32_t w, int32_t h, const DibSection& src, int32_t sx,
              int32_t sy, int32_t sw, int32_t sh) {
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
  const Axis ax(x, w, sx, sw), ay(y, h, sy, sh);
  PaletteMatcher matcher(dst.BitCount() == 8 ? dst.ColorTable() : nullptr);
  // Rows of one bitmap may be the other's (a copy within one image), so go
  // in the direction that reads each row before it is overwritten.
  const bool upward = &dst == &src && !ay.mirrored && ay.dstOrigin > ay.srcOrigin;
  for (int32_t n = 0; n < ay.dstLength; ++n) {
    // Moving rows 0 to 9 down by two starts with 9 to 11; from the top, row 0 would overwrite row
    // 2 before it is read.
    const int32_t i = upward ? ay.dstLength - 1 - n : n;
    const int32_t dy = ay.dstOrigin + i, syRow = ay.Source(i);
    if (dy < 0 || dy >= dst.Height() || syRow < 0 || syRow >= src.Height()) continue;
    TransferRow(dst, src, ax, dy, syRow, &matcher);
  }
  return true;
}

}  // namespace

// The test failure count is taken here and not in Allocate, so building the stock bitmap neither
// fails by it nor uses it up.
std::unique_ptr<DibSection> DibSection::Create(const BitmapInfoHeader& header, const RgbQuad* colors) {
  if (TakeFailure(g_failDibSections)) return nullptr;
  return Allocate(header, colors);
}

std::unique_ptr<DibSection> DibSection::Allocate(const BitmapInfoHeader& header, const RgbQuad* colors) {
  if (header.biSize != kBitmapInfoHeaderSize || header.biPlanes != 1 || header.biCompression != kUncompressedRgb)
    return nullptr;
  if (!SupportedDepth(header.biBitCount) || header.biWidth <= 0 || header.biHeight <= 0) return nullptr;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and get a
  // stride of 16. The 64-bit arithmetic lets the size limit be checked before anything is
  // narrowed.
  const int64_t stride = (static_cast<int64_t>(header.biWidth) * (header.biBitCount / 8) + 3) & ~int64_t{3};
  const int64_t bytes = stride * header.biHeight;
  if (bytes >= kMaxBitmapBytes) return nullptr;
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!pixels) return nullptr;
  std::unique_ptr<DibSection> bitmap(new DibSection());
  bitmap->bits_ = pixels;
  bitmap->width_ = header.biWidth;
  bitmap->height_ = header.biHeight;
  bitmap->stride_ = static_cast<int32_t>(stride);
  bitmap->bitCount_ = header.biBitCount;
  if (header.biBitCount == 8 && colors) std::memcpy(bitmap->table_, colors, sizeof(bitmap->table_));
  return bitmap;
}

DibSection::~DibSection() { std::free(bits_); }

int DibSection::SetColorTable(int start, int count, const RgbQuad* colors) {
  if (bitCount_ != 8 || !colors || start < 0 || start >= kColorTableEntries || count <= 0) return 0;
  const int n = std::min(count, kColorTableEntries - start);
  std::memcpy(table_ + start, colors, sizeof(RgbQuad) * n);
  return n;
}

int DibSection::GetColorTable(int start, int count, RgbQuad* colors) const {
  if (bitCount_ != 8 || !colors || start < 0 || start >= kColorTableEntries || count <= 0) return 0;
  const int n = std::min(count, kColorTableEntries - start);
  std::memcpy(colors, table_ + start, sizeof(RgbQuad) * n);
  return n;
}

// Built once and never freed. Several contexts may hold it at the same time, so SelectBitmap does
// not record an owner for it.
DibSection* StockBitmap() {
  static DibSection* const stock = [] {
    BitmapInfoHeader header;
    header.biWidth = 1, header.biHeight = 1, header.biPlanes = 1, header.biBitCount = 8;
    return DibSection::Allocate(header, nullptr).release();
  }();
  return stock;
}

std::unique_ptr<DeviceContext> DeviceContext::CreateCompatible(const DeviceContext*) {
  if (TakeFailure(g_failContexts)) return nullptr;
  std::unique_ptr<DeviceContext> context(new DeviceContext());
  context->selected_ = StockBitmap();
  return context;
}

// Releases the bitmap for selection elsewhere. This reads through selected_, so a selected bitmap
// has to outlive the context or be swapped out first.
DeviceContext::~DeviceContext() {
  if (selected_ && selected_->selectedInto_ == this) selected_->selectedInto_ = nullptr;
}

// Returns the bitmap that was selected before, so the caller can put it back; null means the call
// was refused and the selection is unchanged.
DibSection* DeviceContext::SelectBitmap(DibSection* bitmap) {
  if (!bitmap) return nullptr;
  const bool shareable = bitmap == StockBitmap();
  if (!shareable && bitmap->selectedInto_ && bitmap->selectedInto_ != this) return nullptr;
  DibSection* previous = selected_;
  if (previous && previous->selectedInto_ == this) previous->selectedInto_ = nullptr;
  selected_ = bitmap;
  if (!shareable) bitmap->selectedInto_ = this;
  return previous;
}

int DeviceContext::SetDIBColorTable(int start, int count, const RgbQuad* colors) {
  return selected_ && selected_ != StockBitmap() ? selected_->SetColorTable(start, count, colors) : 0;
}

int DeviceContext::GetDIBColorTable(int start, int count, RgbQuad* colors) const {
  return selected_ && selected_ != StockBitmap() ? selected_->GetColorTable(start, count, colors) : 0;
}

bool StretchBlt(DeviceContext* destination, int32_t x, int32_t y, int32_t w, int32_t h, const DeviceContext* source,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
  if (!destination || !source || !source->SelectedBitmap()) return false;
  const DibSection& src = *source->SelectedBitmap();
  if (destination->Window())
    return DrawIntoWindow(destination->Window(),
                          [&](DibSection& surface) { return Transfer(surface, x, y, w, h, src, sx, sy, sw, sh); });
  if (!destination->SelectedBitmap()) return false;
  return Transfer(*destination->SelectedBitmap(), x, y, w, h, src, sx, sy, sw, sh);
}

bool BitBlt(DeviceContext* destination, int32_t x, int32_t y, int32_t w, int32_t h, const DeviceContext* source,
            int32_t sx, int32_t sy) {
  // Equal extents keep both axes unscaled and unmirrored, even for a negative width, since both
  // signs then agree.
  return StretchBlt(destination, x, y, w, h, source, sx, sy, w, h);
}

// Replaces whatever count was pending; zero cancels it.
void FailNextDibSectionsForTesting(int count) { g_failDibSections.store(count); }
void FailNextDeviceContextsForTesting(int count) { g_failContexts.store(count); }

}  // namespace platform
