// The flat-field rows built for AVX2; the library calls them when the
// processor has it. Headers before the target switch stay baseline.
#include <cstdint>

#include "imaging/simd_path.h"

#ifdef ZINTOR_AVX2_KERNELS
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/flat_field_rows.h"

FlatFieldRows8 FlatFieldRowsAvx2(const uint8_t*) { return FlatFieldRow<uint8_t>; }
FlatFieldRows16 FlatFieldRowsAvx2(const uint16_t*) { return FlatFieldRow<uint16_t>; }
#pragma GCC pop_options
#else
#include "imaging/flat_field_rows.h"

FlatFieldRows8 FlatFieldRowsAvx2(const uint8_t*) { return nullptr; }
FlatFieldRows16 FlatFieldRowsAvx2(const uint16_t*) { return nullptr; }
#endif
