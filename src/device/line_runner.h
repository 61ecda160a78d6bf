// LineRunner: how the device object spreads a frame copy over threads. The
// device layer owns no worker threads; the camera lends it its pool.
#pragma once

#include <cstddef>

#include "platform/range_body.h"

// A borrowed callable taking a line range [first, end).
using LineBody = platform::RangeBody<size_t>;

class LineRunner {
 public:
  virtual ~LineRunner() = default;
  // Calls body over [0, lines) in bands and returns when all are done.
  virtual void Run(size_t lines, const LineBody& body) = 0;
};
