// Row lookups of the tone filters on a vector path, for tone_filters.cpp
// and the files of the wider builds.
#pragma once

#include <cstdint>

// One row's lookup: n samples from s to d through a table of their range;
// with keepFourth every fourth sample, from the first pixel's on, keeps
// what d had.
template <typename Sample>
using ToneLookUpRow = void (*)(const Sample* s, Sample* d, int32_t n, const Sample* table, bool keepFourth);

// The AVX-512 and AVX2 builds' byte lookups, or null where there is none
// (words take the plain loop on every path).
ToneLookUpRow<uint8_t> ToneLookUpAvx512(const uint8_t*);
ToneLookUpRow<uint8_t> ToneLookUpAvx2(const uint8_t*);

// A ToneLookUpRow from `Span::Run<kKeepFourth>`, the span lookup of a
// vector build with the table filled into its `Span::Table` (the build's
// own types keep the instance to that build).
template <class Span>
void LookUpRowWith(const uint8_t* s, uint8_t* d, int32_t n, const uint8_t* table, bool keepFourth) {
  typename Span::Table t;
  t.Fill(table);
  if (keepFourth)
    Span::template Run<true>(t, s, d, n, table);
  else
    Span::template Run<false>(t, s, d, n, table);
}
