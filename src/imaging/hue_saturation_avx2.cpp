// The block kernel of the hue/saturation filter built for AVX2 (gathers for
// the two tables, eight pixels per instruction); the library calls it when
// the processor has AVX2. Headers before the target switch stay baseline.
#include <algorithm>
#include <cstdint>

#include "imaging/simd_path.h"
#include "imaging/pixel_op.h"

#ifdef ZINTOR_AVX2_KERNELS
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/hue_rotate_rows.h"

HueRowBlocks8 HueRowBlocksAvx2(const uint8_t*, int32_t step) {
  return step == 4 ? RotateRowBlocks<uint8_t, 4> : RotateRowBlocks<uint8_t, 3>;
}
HueRowBlocks16 HueRowBlocksAvx2(const uint16_t*, int32_t step) {
  return step == 4 ? RotateRowBlocks<uint16_t, 4> : RotateRowBlocks<uint16_t, 3>;
}
#pragma GCC pop_options
#else
#include "imaging/hue_rotate_rows.h"

HueRowBlocks8 HueRowBlocksAvx2(const uint8_t*, int32_t) { return nullptr; }
HueRowBlocks16 HueRowBlocksAvx2(const uint16_t*, int32_t) { return nullptr; }
#endif
