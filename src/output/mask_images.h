// The camera's flat-field references and defect maps, as the mask file and
// the map derivation see them. The camera keeps a dark and a white reference
// frame at each raw depth and one map per reference: hot pixels (bright in
// the dark reference) and dead pixels (dark in the white reference).
#pragma once

#include <cstdint>

#include "image/dib_image.h"

// The camera's reference and map images, sensor size: 8-bit ones with
// stride 3856, 16-bit ones (12-bit samples) with stride 7712.
struct MaskImages {
  CDibImage* maskDark8 = nullptr;
  CDibImage* maskWhite8 = nullptr;
  CDibImage* maskDark16 = nullptr;
  CDibImage* maskWhite16 = nullptr;
  CDibImage* hotMap8 = nullptr;
  CDibImage* deadMap8 = nullptr;
  CDibImage* hotMap16 = nullptr;
  CDibImage* deadMap16 = nullptr;
};

inline constexpr int32_t kMaskWidth = 3856;
inline constexpr int32_t kMaskHeight = 2764;

// Depth and kind of DeriveDefectMap.
enum MaskDepth : int32_t { kMaskDepth8 = 0, kMaskDepth16 = 1 };
enum MaskKind : int32_t { kMaskDark = 0, kMaskWhite = 1 };
