// The dot filter's marking rows built for AVX2; the library calls them when
// the processor has it. Headers before the target switch stay baseline.
#include <cstdint>

#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX2_KERNELS
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/dot_filter_rows.h"

DotMarkRows8 DotMarkRowsAvx2(const uint8_t*) { return MarkDots<uint8_t>; }
DotMarkRows16 DotMarkRowsAvx2(const uint16_t*) { return MarkDots<uint16_t>; }
#pragma GCC pop_options
#else
#include "imaging/dot_filter_rows.h"

DotMarkRows8 DotMarkRowsAvx2(const uint8_t*) { return nullptr; }
DotMarkRows16 DotMarkRowsAvx2(const uint16_t*) { return nullptr; }
#endif
