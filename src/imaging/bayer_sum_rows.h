// The row sums of the white-balance statistics: a row's even and odd
// samples summed apart, as the vector builds do them.
#pragma once

#include <cstdint>

// even += the samples at 0, 2, 4 ..., odd += those at 1, 3, 5 ... of the
// first 2 x `pairs` samples.
template <typename Sample>
using PairSumsFunction = void (*)(const Sample* samples, int32_t pairs, uint64_t& even, uint64_t& odd);

// The AVX-512 build's, or null where there is none.
PairSumsFunction<uint8_t> PairSumsAvx512(const uint8_t*);
PairSumsFunction<uint16_t> PairSumsAvx512(const uint16_t*);
