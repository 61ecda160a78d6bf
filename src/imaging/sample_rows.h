// Per-depth pixel walking shared by the filters: a pixel of `kStep` samples
// of which the first `kChannels` are B, G, R (or the one gray sample).
#pragma once

#include <cstdint>

#include "imaging/pixel_op.h"

template <typename Sample>
inline const Sample* SourceSamples(const PixelOpArgs& a, int32_t r) {
  return reinterpret_cast<const Sample*>(a.SrcRow(r));
}

template <typename Sample>
inline Sample* DestinationSamples(const PixelOpArgs& a, int32_t r) {
  return reinterpret_cast<Sample*>(a.DstRow(r));
}

// Calls body.template operator()<kStep>() with the pixel size in samples of
// the destination: 1 for gray, 3 or 4 for colour. False for other sizes.
template <typename Sample, int kChannels, class Body>
bool WithPixelStep(const PixelOpArgs& a, Body&& body) {
  if (a.srcBytesPerPixel != a.dstBytesPerPixel) return false;
  const int32_t step = a.dstBytesPerPixel / static_cast<int32_t>(sizeof(Sample));
  if (step * static_cast<int32_t>(sizeof(Sample)) != a.dstBytesPerPixel) return false;
  if constexpr (kChannels == 1) {
    if (step != 1) return false;
    body.template operator()<1>();
  } else {
    if (step == 3)
      body.template operator()<3>();
    else if (step == 4)
      body.template operator()<4>();
    else
      return false;
  }
  return true;
}
