// Row lookups of the tone filters on a vector path, for tone_filters.cpp
// and the files of the wider builds.
#pragma once

#include <cstdint>

// One row's lookup: n samples from s to d through a table of their range;
// with keepFourth every fourth sample, from the first pixel's on, keeps
// what d had.
template <typename Sample>
using ToneLookUpRow = void (*)(const Sample* s, Sample* d, int32_t n, const Sample* table, bool keepFourth);

// The AVX-512 build's byte lookup, or null where there is none (words take
// the plain loop on every path).
ToneLookUpRow<uint8_t> ToneLookUpAvx512(const uint8_t*);
