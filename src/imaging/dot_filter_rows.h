// Marking pass of the dot filter over one row, written without branches so
// that the compiler turns it into vector code of the width the including
// file is built for (dot_filter.cpp: baseline; dot_filter_avx2.cpp after
// selecting its target). Everything here has internal linkage, so the two
// builds never stand in for each other.
#pragma once

#include <cstdint>

// One row's samples from its first marked column on; `count` columns.
template <typename Sample>
struct DotMarkRow {
  const Sample* above;
  const Sample* row;
  const Sample* below;
  const Sample* hot;  // defect maps at the same byte offsets
  const Sample* dead;
  Sample* marks;  // the work map's row: 1 marked, 0 not
  Sample* full;   // stays 1 in columns every row so far has marked
  int32_t threshold;
  int32_t count;
};

// Each returns the number of pixels it marked.
using DotMarkRows8 = int32_t (*)(const DotMarkRow<uint8_t>&);
using DotMarkRows16 = int32_t (*)(const DotMarkRow<uint16_t>&);

// The rows of the AVX2 build, or null where there is none.
DotMarkRows8 DotMarkRowsAvx2(const uint8_t*);
DotMarkRows16 DotMarkRowsAvx2(const uint16_t*);

namespace {

// Separate pointers, none of them overlapping: the compiler vectorises
// without checking them against each other.
template <typename Sample>
int32_t MarkDotSpan(const Sample* __restrict above, const Sample* __restrict row, const Sample* __restrict below,
                    const Sample* __restrict hot, const Sample* __restrict dead, Sample* __restrict marks,
                    Sample* __restrict full, int32_t threshold, int32_t count) {
  int32_t marked = 0;
  for (int32_t c = 0; c < count; ++c) {
    // The four samples are never negative, so the shift is the truncating division.
    const int32_t mean = (row[c - 1] + row[c + 1] + above[c] + below[c]) >> 2;
    const int32_t diff = row[c] - mean;
    const int32_t distance = diff < 0 ? -diff : diff;
    const int32_t known = (hot[c] | dead[c]) != 0;
    const Sample mark = static_cast<Sample>((distance >= threshold) | known);
    marks[c] = mark;
    full[c] = static_cast<Sample>(full[c] & mark);
    marked += mark;
  }
  return marked;
}

template <typename Sample>
int32_t MarkDots(const DotMarkRow<Sample>& a) {
  return MarkDotSpan(a.above, a.row, a.below, a.hot, a.dead, a.marks, a.full, a.threshold, a.count);
}

}  // namespace
