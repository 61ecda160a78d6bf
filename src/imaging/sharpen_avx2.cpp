// The sharpening rows built for AVX2; the library calls them when the
// processor has it. Headers before the target switch stay baseline.
#include <algorithm>
#include <cstdint>

#include "imaging/simd_path.h"
#include "imaging/sample_rows.h"

#ifdef ZINTOR_AVX2_KERNELS
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/sharpen_rows.h"

namespace {

template <typename Sample>
SharpenRowsFunction<Sample> RowsFor(int32_t channels, int32_t step) {
  if (channels == 1) return SharpenRows<Sample, 1, 1>;
  return step == 4 ? SharpenRows<Sample, 3, 4> : SharpenRows<Sample, 3, 3>;
}

}  // namespace

SharpenRowsFunction<uint8_t> SharpenRowsAvx2(const uint8_t*, int32_t channels, int32_t step) {
  return RowsFor<uint8_t>(channels, step);
}
SharpenRowsFunction<uint16_t> SharpenRowsAvx2(const uint16_t*, int32_t channels, int32_t step) {
  return RowsFor<uint16_t>(channels, step);
}
#pragma GCC pop_options
#else
#include "imaging/sharpen_rows.h"

SharpenRowsFunction<uint8_t> SharpenRowsAvx2(const uint8_t*, int32_t, int32_t) { return nullptr; }
SharpenRowsFunction<uint16_t> SharpenRowsAvx2(const uint16_t*, int32_t, int32_t) { return nullptr; }
#endif
