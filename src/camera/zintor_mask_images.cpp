// The sensor-size mask images of the camera object, made on first use.
//
// Every map always equals the derivation of its reference (both start at
// values that derive to all 0, and every change of a reference re-derives
// its map), so a map made after its reference was taken or loaded is derived
// from it then, and one made while its reference does not exist yet is all 0.
#include <cstring>

#include "camera/zintor.h"
#include "image/dib_image.h"
#include "output/defect_map.h"
#include "output/mask_images.h"

namespace {

using Slot = std::unique_ptr<CDibImage> CZintor::*;

constexpr uint8_t kWhiteSample8 = 255;
constexpr uint16_t kWhiteSample16 = 4095;

struct SetLayout {
  CZintor::MaskImageSet set;
  int32_t bits;
  Slot first;
  Slot second;  // null for the single work map
};

constexpr SetLayout kSets[] = {
    {CZintor::kMaskReferences8, 8, &CZintor::maskDark8, &CZintor::maskWhite8},
    {CZintor::kMaskReferences16, 16, &CZintor::maskDark16, &CZintor::maskWhite16},
    {CZintor::kMaskMaps8, 8, &CZintor::hotMap8, &CZintor::deadMap8},
    {CZintor::kMaskMaps16, 16, &CZintor::hotMap16, &CZintor::deadMap16},
    {CZintor::kMaskWork8, 8, &CZintor::defectWork8, nullptr},
    {CZintor::kMaskWork16, 16, &CZintor::defectWork16, nullptr},
};

void FillWhite(CDibImage& image) {
  if (image.bitCount == 8) {
    std::memset(image.bits, kWhiteSample8, image.ImageBytes());
    return;
  }
  auto* samples = reinterpret_cast<uint16_t*>(image.bits);
  const size_t count = image.ImageBytes() / sizeof(uint16_t);
  for (size_t i = 0; i < count; ++i) samples[i] = kWhiteSample16;
}

bool Exists(const CZintor& camera, const SetLayout& layout) { return !(camera.*layout.first)->Empty(); }

}  // namespace

MaskImages CZintor::MaskView() const {
  return MaskImages{maskDark8.get(), maskWhite8.get(), maskDark16.get(), maskWhite16.get(),
                    hotMap8.get(),   deadMap8.get(),   hotMap16.get(),   deadMap16.get()};
}

bool CZintor::EnsureMaskImages(uint32_t sets, uint32_t* made) {
  if (made) *made = 0;
  for (const SetLayout& layout : kSets) {
    if ((sets & layout.set) == 0 || Exists(*this, layout)) continue;
    CDibImage& first = *(this->*layout.first);
    CDibImage* second = layout.second ? (this->*layout.second).get() : nullptr;
    // Created pixels are zero: dark references, maps before derivation, work maps.
    if (!first.Create(sensor::kWidth, sensor::kHeight, layout.bits) ||
        (second && !second->Create(sensor::kWidth, sensor::kHeight, layout.bits))) {
      first.Release();
      return false;
    }
    if (made) *made |= layout.set;
    if (layout.set == kMaskReferences8 || layout.set == kMaskReferences16) FillWhite(*second);
    if (layout.set == kMaskMaps8 || layout.set == kMaskMaps16) {
      const int32_t depth = layout.bits == 8 ? kMaskDepth8 : kMaskDepth16;
      DeriveDefectMap(MaskView(), depth, kMaskDark);
      DeriveDefectMap(MaskView(), depth, kMaskWhite);
    }
  }
  return true;
}

void CZintor::ReleaseMaskImages(uint32_t sets) {
  for (const SetLayout& layout : kSets) {
    if ((sets & layout.set) == 0) continue;
    (this->*layout.first)->Release();
    if (layout.second) (this->*layout.second)->Release();
  }
}

void CZintor::PrepareMaskImages(const settings::CameraSettings& frame) {
  const bool flatField = frame.image.maskFilter != 0, dots = frame.image.dotFilter != 0;
  if (!flatField && !dots) return;
  const int32_t mode = frame.format.colorMode;
  const bool deep = mode == 1 || mode == 4 || mode == 5;
  uint32_t sets = 0;
  if (flatField) sets |= deep ? kMaskReferences16 : kMaskReferences8;
  if (dots) sets |= deep ? kMaskMaps16 | kMaskWork16 : kMaskMaps8 | kMaskWork8;
  platform::CriticalSectionGuard mask(maskLock);
  const bool made = EnsureMaskImages(sets);
  // Reported once: the frame goes on without the correction until memory is there.
  if (!made && !maskAllocationFailed_) PushError(ZINTOR_ERR_MEMORY);
  maskAllocationFailed_ = !made;
}
