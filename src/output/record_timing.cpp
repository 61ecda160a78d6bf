/*
 * Derives a recording's end and its rate from the first and latest frame times.
 */
#include "output/record_timing.h"

#include "output/avi_writer.h"

bool CRecordTiming::FrameWritten(uint32_t nowMs) {
  if (frames_++ == 0) start_ = nowMs;
  last_ = nowMs;
  return nowMs - start_ > duration_;
}

uint32_t CRecordTiming::Rate() const { return CAviWriter::MeasuredRate(frames_, last_ - start_); }
