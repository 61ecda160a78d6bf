/*
 * Converts an image into an 8-bit or 24-bit target while reversing the row order. The two public
 * functions check that both images have pixels, the same size and the expected target depth, then
 * choose a per-pixel conversion by source depth. The row helpers walk the images with their
 * separate strides, and the small lambdas here turn one source pixel into one target pixel.
 */
#include "output/frame_convert.h"

#include <algorithm>
#include <iterator>

#include "output/pixel_rows.h"

using output::ConvertRows;
using output::RowOrder;
using output::Shr4;
using output::Word;

namespace {

constexpr auto kFlip = RowOrder::kReversed;

bool SameSize(const CDibImage& a, const CDibImage* b, int32_t bitCount) {
  return b && !a.Empty() && !b->Empty() && b->bitCount == bitCount && a.width == b->width && a.height == b->height;
}

// The table the drawing services would expand an 8-bit bitmap through.
struct Bgr {
  uint8_t b, g, r;
};
void ColourTable(const CDibImage& image, Bgr* out) {
  platform::RgbQuad table[platform::kColorTableEntries];
  // The image's own palette fills the table first, so entries the device context does not supply
  // still have a colour.
  std::copy(std::begin(image.palette), std::end(image.palette), table);
  if (image.memDC) image.memDC->GetDIBColorTable(0, platform::kColorTableEntries, table);
  for (int i = 0; i < platform::kColorTableEntries; ++i) out[i] = Bgr{table[i].blue, table[i].green, table[i].red};
}

void Gray8To24(const CDibImage& s, CDibImage* t) {
  Bgr table[platform::kColorTableEntries];
  ColourTable(s, table);
  ConvertRows<1, 3, kFlip>(s, t->bits, t->stride, [&table](const uint8_t* p, uint8_t* d) {
    const Bgr c = table[*p];
    d[0] = c.b, d[1] = c.g, d[2] = c.r;
  });
}

void Gray16To24(const CDibImage& s, CDibImage* t) {
  ConvertRows<2, 3, kFlip>(s, t->bits, t->stride, [](const uint8_t* p, uint8_t* d) {
    // Drops the low four bits: 0x0ABC becomes 0xAB, and a full 12-bit value of 4095 becomes 255.
    const uint8_t v = Shr4(Word(p));
    d[0] = d[1] = d[2] = v;
  });
}

void Bgrx8To24(const CDibImage& s, CDibImage* t) {
  ConvertRows<4, 3, kFlip>(s, t->bits, t->stride, [](const uint8_t* p, uint8_t* d) {
    d[0] = p[0], d[1] = p[1], d[2] = p[2];
  });
}

// kSrcBytes is the step between source pixels, 6 or 8. The fourth word of an 8-byte pixel is
// passed over unread.
template <int kSrcBytes>
void Bgr16To24(const CDibImage& s, CDibImage* t) {
  ConvertRows<kSrcBytes, 3, kFlip>(s, t->bits, t->stride, [](const uint8_t* p, uint8_t* d) {
    d[0] = Shr4(Word(p)), d[1] = Shr4(Word(p + 2)), d[2] = Shr4(Word(p + 4));
  });
}

}  // namespace

int32_t ConvertToBottomUp8(const CDibImage& source, CDibImage* target) {
  if (!SameSize(source, target, 8)) return 0;
  switch (source.bitCount) {
    // Copies the palette indexes as they are; unlike the 24-bit path, no colour table is applied.
    case 8: output::CopyRows<kFlip>(source, target->bits, target->stride, source.width); return 1;
    case 16:
      ConvertRows<2, 1, kFlip>(source, target->bits, target->stride,
                               [](const uint8_t* p, uint8_t* d) { *d = Shr4(Word(p)); });
      return 1;
    default: return 0;
  }
}

int32_t ConvertFrameTo24(const CDibImage& source, CDibImage* target) {
  if (!SameSize(source, target, 24)) return 0;
  switch (source.bitCount) {
    case 8: Gray8To24(source, target); return 1;
    case 16: Gray16To24(source, target); return 1;
    // Same pixel layout on both sides, so whole rows are copied: 3 bytes a pixel, without the
    // padding.
    case 24: output::CopyRows<kFlip>(source, target->bits, target->stride, source.width * 3u); return 1;
    case 32: Bgrx8To24(source, target); return 1;
    case 48: Bgr16To24<6>(source, target); return 1;
    case 64: Bgr16To24<8>(source, target); return 1;
    default: return 0;
  }
}
