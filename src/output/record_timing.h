// CRecordTiming: when a timed recording ends and the rate it measured.
//
// The record thread reads the millisecond clock when it takes a frame,
// writes the frame, then reports that time here. The first frame starts the
// clock; the first frame taken after the duration has passed is still
// written and ends the recording (so a duration of 0 records two frames).
// Elapsed times are unsigned differences, so a clock that wraps around
// (every 49.7 days) does not end a recording early.
#pragma once

#include <cstdint>

class CRecordTiming {
 public:
  explicit CRecordTiming(uint32_t durationMs) : duration_(durationMs) {}

  // True when this frame ends the recording.
  bool FrameWritten(uint32_t nowMs);
  uint32_t Frames() const { return frames_; }
  // Hundredths of a frame per second for CAviWriter::Finish; 0 (nominal
  // timing) before any time has passed.
  uint32_t Rate() const;

 private:
  uint32_t duration_;
  uint32_t start_ = 0;
  uint32_t last_ = 0;
  uint32_t frames_ = 0;
};
