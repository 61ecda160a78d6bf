// AVX2 candidate tests of the hot-pixel filter: the kernels of
// hot_pixel_filter_rows.h on 256-bit vectors. Only this file's functions use
// AVX2; the filter calls them when the processor has it.
#include <cstdint>

#include "imaging/demosaic_rows.h"
#include "imaging/simd_path.h"

#if defined(ZINTOR_DEMOSAIC_SSE2) && defined(ZINTOR_AVX2_KERNELS)
#include <immintrin.h>
#define ZINTOR_HOT_PIXEL_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "imaging/hot_pixel_filter_rows.h"

#ifdef ZINTOR_HOT_PIXEL_AVX2
HotPixelRowKernels HotPixelRowsAvx2() {
  return {hot_pixel_simd::MarkMaybeBright8<hot_pixel_simd::Vector<32>>,
          hot_pixel_simd::MarkIsolated16<hot_pixel_simd::Vector<32>>,
          hot_pixel_simd::MarkReach16<hot_pixel_simd::Vector<32>>,
          hot_pixel_simd::MarkIsolatedReach16<hot_pixel_simd::Vector<32>>};
}

#pragma GCC pop_options
#else
HotPixelRowKernels HotPixelRowsAvx2() { return {}; }
#endif
