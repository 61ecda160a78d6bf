// The dot filter's row kernels built for AVX2; the library calls them when
// the processor has it. Headers before the target switch stay baseline.
#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/force_inline.h"
#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX2_KERNELS
#include <immintrin.h>
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/dot_filter_rows.h"

template <typename Sample>
DotRowKernels<Sample> Avx2Kernels() {
#ifdef ZINTOR_DOT_SCAN_VECTORS
  return PlainDotRows<VectorScan<32, Sample>, Sample>();
#else
  return PlainDotRows<ScalarScan<Sample>, Sample>();
#endif
}

DotRowKernels<uint8_t> DotRowsAvx2(const uint8_t*) { return Avx2Kernels<uint8_t>(); }
DotRowKernels<uint16_t> DotRowsAvx2(const uint16_t*) { return Avx2Kernels<uint16_t>(); }
#pragma GCC pop_options
#else
#include "imaging/dot_filter_rows.h"

DotRowKernels<uint8_t> DotRowsAvx2(const uint8_t*) { return {}; }
DotRowKernels<uint16_t> DotRowsAvx2(const uint16_t*) { return {}; }
#endif
