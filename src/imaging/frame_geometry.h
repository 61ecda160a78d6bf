// Frame geometry of the capture settings.
#pragma once

#include <cstdint>

// Sub-sampling modes 17..19 are 1..3 with this bit, which also turns the
// hot-pixel filter off.
inline constexpr int32_t kSubSampleFlag = 0x10;

// Modes 1 and 17 halve the frame, 2 and 18 quarter it, 3 and 19 divide by 8.
inline int32_t SubSampleDivisor(int32_t subSampleMode) {
  switch (subSampleMode) {
    case 1:
    case 17: return 2;
    case 2:
    case 18: return 4;
    case 3:
    case 19: return 8;
    default: return 1;
  }
}
