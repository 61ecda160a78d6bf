/*
 * Turns reference images into maps of 0 and 1 by comparing samples with a fixed threshold, and can
 * first replace a reference with a raw frame. UpdateMaskData copies the frame and then calls
 * DeriveDefectMap, which picks the image pair by depth and kind and runs a row loop specialised
 * for sample width and direction of comparison.
 */
#include "output/defect_map.h"

#include <cstring>

namespace {

// Map entries of the same width as the reference samples become 1 where the
// sample is above (hot) or below (dead) the threshold, 0 elsewhere, inside
// the border. Rows of both images are aligned to their sample size and never
// overlap.
template <class Sample, bool kAbove>
void MarkRow(const Sample* __restrict s, Sample* __restrict d, int32_t from, int32_t to, Sample t) {
  // Strict comparison: against a hot threshold of 192, a sample of 192 gives 0 and 193 gives 1.
  for (int32_t c = from; c < to; ++c) d[c] = static_cast<Sample>(kAbove ? s[c] > t : s[c] < t);
}

template <class Sample, bool kAbove>
void MarkInterior(const CDibImage& reference, CDibImage* map, uint32_t threshold) {
  // For a width of 10, columns 2 to 7 are written. An image of four rows or columns or fewer has
  // no interior, so the loops do nothing.
  const int32_t lastRow = reference.height - kDefectBorder, lastColumn = reference.width - kDefectBorder;
  for (int32_t r = kDefectBorder; r < lastRow; ++r)
    MarkRow<Sample, kAbove>(reinterpret_cast<const Sample*>(reference.Row(r)), reinterpret_cast<Sample*>(map->Row(r)),
                            kDefectBorder, lastColumn, static_cast<Sample>(threshold));
}

template <class Sample>
void Derive(const CDibImage& reference, CDibImage* map, int32_t kind, uint32_t hot, uint32_t dead) {
  if (kind == kMaskDark)
    MarkInterior<Sample, true>(reference, map, hot);
  else
    MarkInterior<Sample, false>(reference, map, dead);
}

bool SameShape(const CDibImage* a, const CDibImage* b) {
  return a && b && !a->Empty() && !b->Empty() && a->width == b->width && a->height == b->height &&
         a->bitCount == b->bitCount;
}

}  // namespace

int32_t DeriveDefectMap(const MaskImages& images, int32_t depth, int32_t kind) {
  // The cast turns negative arguments into large values, so one comparison rejects both -1 and 2.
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
    // For a sensor-size frame, this is reached with a null pointer when the kind is neither dark
    // nor white, or when that reference image is absent.
    if (!reference)
      failed = true;
    else if (SameShape(reference, &raw) && reference->stride == raw.stride)
      std::memcpy(reference->bits, raw.bits, reference->ImageBytes());
  }
  // Runs even when nothing was copied, so the map is then derived again from the reference already
  // held.
  DeriveDefectMap(images, eightBit ? kMaskDepth8 : kMaskDepth16, kind == kMaskDark ? kMaskDark : kMaskWhite);
  return failed ? 0 : 1;
}
