#include "output/defect_map.h"

#include <cstring>

namespace {

// Map entries of the same width as the reference samples become 1 where
// `marked` holds, 0 elsewhere, inside the border.
template <class Sample, class Marked>
void MarkInterior(const CDibImage& reference, CDibImage* map, Marked marked) {
  const int32_t lastRow = reference.height - kDefectBorder, lastColumn = reference.width - kDefectBorder;
  for (int32_t r = kDefectBorder; r < lastRow; ++r) {
    const uint8_t* s = reference.Row(r);
    uint8_t* d = map->Row(r);
    for (int32_t c = kDefectBorder; c < lastColumn; ++c) {
      Sample v;
      std::memcpy(&v, s + c * sizeof(Sample), sizeof(Sample));
      const auto entry = static_cast<Sample>(marked(v) ? 1 : 0);
      std::memcpy(d + c * sizeof(Sample), &entry, sizeof(Sample));
    }
  }
}

template <class Sample>
void Derive(const CDibImage& reference, CDibImage* map, int32_t kind, uint32_t hot, uint32_t dead) {
  if (kind == kMaskDark)
    MarkInterior<Sample>(reference, map, [hot](Sample v) { return v > hot; });
  else
    MarkInterior<Sample>(reference, map, [dead](Sample v) { return v < dead; });
}

bool SameShape(const CDibImage* a, const CDibImage* b) {
  return a && b && !a->Empty() && !b->Empty() && a->width == b->width && a->height == b->height &&
         a->bitCount == b->bitCount;
}

}  // namespace

int32_t DeriveDefectMap(const MaskImages& images, int32_t depth, int32_t kind) {
  if (static_cast<uint32_t>(depth) > 1 || static_cast<uint32_t>(kind) > 1) return 0;
  const bool dark = kind == kMaskDark;
  const CDibImage* reference = depth == kMaskDepth8 ? (dark ? images.maskDark8 : images.maskWhite8)
                                                    : (dark ? images.maskDark16 : images.maskWhite16);
  CDibImage* map = depth == kMaskDepth8 ? (dark ? images.hotMap8 : images.deadMap8)
                                        : (dark ? images.hotMap16 : images.deadMap16);
  if (!SameShape(reference, map)) return 1;
  if (reference->bitCount == 8) Derive<uint8_t>(*reference, map, kind, kHotThreshold8, kDeadThreshold8);
  if (reference->bitCount == 16) Derive<uint16_t>(*reference, map, kind, kHotThreshold16, kDeadThreshold16);
  return 1;
}

int32_t UpdateMaskData(const CDibImage& raw, int32_t kind, const MaskImages& images) {
  const bool eightBit = raw.bitCount == 8;
  bool failed = false;
  if (!raw.Empty() && raw.width == kMaskWidth && raw.height == kMaskHeight) {
    CDibImage* reference = nullptr;
    if (kind == kMaskDark) reference = eightBit ? images.maskDark8 : images.maskDark16;
    if (kind == kMaskWhite) reference = eightBit ? images.maskWhite8 : images.maskWhite16;
    if (!reference)
      failed = true;
    else if (SameShape(reference, &raw) && reference->stride == raw.stride)
      std::memcpy(reference->bits, raw.bits, reference->ImageBytes());
  }
  DeriveDefectMap(images, eightBit ? kMaskDepth8 : kMaskDepth16, kind == kMaskDark ? kMaskDark : kMaskWhite);
  return failed ? 0 : 1;
}
