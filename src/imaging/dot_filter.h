// Dot filter: repairs known defect pixels and strong outliers of a raw frame
// from the nearest good pixels in the four directions.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "imaging/raw_prologue.h"
#include "platform/range_body.h"

class BandPool;

// A correction of rows [first, end) of the raw frame in place.
using DotRowsBody = platform::RangeBody<int32_t>;

inline constexpr int32_t kDotThreshold8 = 30;
inline constexpr int32_t kDotThreshold16 = 480;
// Rows of a block, counted from the fourth row: the unit of both passes, and
// of the summary that lets a search up or down a column skip a block that
// is marked from top to bottom. A block with more than one in
// kDotDenseShare of its pixels marked is repaired with whole-row scans and
// selections instead of searches.
inline constexpr int32_t kDotBlockRows = 32;
inline constexpr int32_t kDotDenseShare = 32;

// Marks the pixels at least four rows and columns inside the frame that the
// hot or dead map flags (non-zero at the same byte offset) or that differ
// from the mean of their four neighbours by `threshold` or more, in the work
// map; then gives each marked pixel the mean of the nearest unmarked pixel
// to its left, right, top and bottom (those that exist). Maps and work map
// have the raw image's depth; a map smaller than the frame, or the work map
// itself given as a map, is not used, and without a large enough work map
// nothing is done. The pool's threads take bands of blocks of rows, each
// marked and then repaired while its rows are still in the cache.
//
// With `correct`, every row of the frame is first handed to it once, in
// bands of rows, each before the filter reads it: the filter then works on
// the corrected frame, as if the correction had run over the frame first,
// also where it does nothing else.
void DotFilter(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work, int32_t threshold,
               BandPool* pool, const DotRowsBody* correct = nullptr);

// The same filter as the prologue of another run of the pool (sized for
// `pool`): user(prologue) runs it, and the frame is filtered once every row
// is final. False, with nothing run, where DotFilter would do nothing but
// the correction.
bool DotFilterPrologue(CDibImage& raw, const CDibImage& hotMap, const CDibImage& deadMap, CDibImage& work,
                       int32_t threshold, BandPool* pool, const DotRowsBody* correct, const PrologueUser& user);
