// The defect-mask operations of the camera object: the mask file and taking
// a reference from the current raw frame.
#include "camera/zintor.h"
#include "image/dib_image.h"
#include "output/defect_map.h"
#include "output/mask_file.h"

namespace {

constexpr uint32_t kAllReferences = CZintor::kMaskReferences8 | CZintor::kMaskReferences16;

}  // namespace

// Runs a mask-file operation on the four references under the mask lock.
// References made for it hold their initial content; they stay only when a
// loaded file replaced that content.
int32_t CZintor::RunMaskFile(const char* path, bool loads) {
  if (!CheckReady()) return 0;
  platform::CriticalSectionGuard mask(maskLock);
  uint32_t made = 0;
  if (!EnsureMaskImages(kAllReferences, &made)) {
    ReleaseMaskImages(made);
    return Refuse(ZINTOR_ERR_MEMORY);
  }
  const MaskImages images = MaskView();
  const int32_t done = path != nullptr && (loads ? ::LoadMaskFile(path, images) : ::SaveMaskFile(path, images));
  if (!done || !loads) ReleaseMaskImages(made);
  return done ? 1 : Refuse(ZINTOR_ERR_MASK_FILE);
}

int32_t CZintor::LoadMaskFile(const char* path) { return RunMaskFile(path, true); }
int32_t CZintor::SaveMaskFile(const char* path) { return RunMaskFile(path, false); }

int32_t CZintor::UpdateMaskData(int32_t which) {
  if (!CheckReady()) return 0;
  // The mask lock as well: a mask file loading on another thread writes the
  // same references.
  platform::CriticalSectionGuard frame(frameLock);
  platform::CriticalSectionGuard mask(maskLock);
  const CDibImage* raw = RawImageOf(Settings().format.colorMode);
  if (raw == nullptr) return Refuse(ZINTOR_ERR_NOT_READY);
  const bool sensorFrame = !raw->Empty() && raw->width == sensor::kWidth && raw->height == sensor::kHeight;
  const bool taken = which == kMaskDark || which == kMaskWhite;
  if (sensorFrame && taken && !EnsureMaskImages(raw->bitCount == 16 ? kMaskReferences16 : kMaskReferences8))
    return Refuse(ZINTOR_ERR_MEMORY);
  return ::UpdateMaskData(*raw, which, MaskView()) ? 1 : Refuse(ZINTOR_ERR_FILE);
}
