// CAviWriter: uncompressed AVI files of 24-bit bottom-up DIB frames.
//
// The recorder calls Begin with the frame size, AddFrame once per frame with
// the pixels of a 24-bit image of that size (ConvertFrameTo24 makes one), and
// Finish with the measured rate when it stops, whenever that is: after any
// number of frames, 0 included, the result is a complete file with its
// index. The file appears at the path only at Finish (see CFileAccess).
//
// A file up to `riffLimit` bytes has the classic layout: RIFF "AVI " with
// hdrl, movi and idx1. A longer recording continues in OpenDML form: the
// first RIFF keeps its frames and idx1, further RIFF "AVIX" chunks carry the
// rest, each movi list of the extension ends in an "ix00" standard index, and
// the header gains an "indx" super index and an "odml" list whose "dmlh"
// holds the total frame count.
//
// Write errors (a full disk) stop the recording: AddFrame returns 0 and the
// frames written completely before are kept; Finish finalises those.
#pragma once

#include <cstdint>
#include <vector>

#include "output/avi_format.h"
#include "output/file_access.h"

class CAviWriter {
 public:
  // Each RIFF chunk's size field must stay below 4 GiB, with room for the
  // header growth of the OpenDML form.
  static constexpr uint64_t kDefaultRiffLimit = 0xFFFFFFFFull - (uint64_t{1} << 20);

  explicit CAviWriter(uint64_t riffLimit = kDefaultRiffLimit);
  // Finalises an open recording at the nominal rate.
  ~CAviWriter();
  CAviWriter(const CAviWriter&) = delete;
  CAviWriter& operator=(const CAviWriter&) = delete;

  // Resets, opens the staging file and writes the header of a recording at
  // the nominal 30 frames per second. 1 on success; 0 for an empty path, a
  // missing or unwritable folder, or a size without pixels.
  int32_t Begin(const char* path, int32_t frameWidth, int32_t frameHeight);
  // Appends one frame of FrameBytes() bytes (24-bit rows at their stride,
  // bottom-up). 1 when written; 0 when nothing is open, an earlier write
  // failed, or this one fails (the partial chunk is cut off again).
  int32_t AddFrame(const uint8_t* pixels);
  // Writes the index, patches sizes, counts and, when `rate` (hundredths of
  // a frame per second) is not 0, the timing; then puts the file in place.
  // 1 when the file is complete at its path; 0 otherwise (nothing open, or
  // the file could not be finalised: no file is left then).
  int32_t Finish(uint32_t rate);
  // Closes without finalising; an unfinished file is removed.
  void Reset();

  // Hundredths of a frame per second over the elapsed milliseconds; at
  // least 1 once a frame took time, 0 (keep the nominal timing) when no
  // frame was written or no time passed.
  static uint32_t MeasuredRate(uint32_t frames, uint32_t elapsedMs);

  bool IsOpen() const { return open_; }
  uint32_t FrameBytes() const { return frameBytes_; }
  // Frames written completely so far.
  uint32_t FrameCount() const { return frameCount; }
  bool Extended() const { return shift_ != 0; }

  CFileAccess file;
  avi::MainHeader mainHeader{};
  avi::StreamHeader streamHeader{};
  platform::BitmapInfoHeader format{};
  uint32_t riffSize = 0;
  uint32_t moviSize = 0;
  uint32_t moviSizePos = 0;
  std::vector<avi::IndexEntry> index;  // the first RIFF's frames
  int32_t width = 0;
  int32_t height = 0;
  uint32_t frameCount = 0;

 private:
  // One RIFF "AVIX" chunk of the extension.
  struct Segment {
    uint64_t riffPos = 0;
    uint64_t framesStart = 0;
    uint32_t frames = 0;
    bool closed = false;
  };
  struct SuperEntry {
    uint64_t offset;
    uint32_t size;
    uint32_t duration;
  };

  void FillHeaders();
  bool WriteFrameChunk(const uint8_t* pixels);
  bool Fail();
  bool FitsClassic() const;
  bool Extend();
  bool OpenSegment();
  bool CloseSegment();
  bool FinaliseClassic();
  bool FinaliseExtension();
  bool WriteStandardIndex(uint64_t base, const std::vector<uint32_t>& offsets, SuperEntry* entry);
  bool WriteHeader();
  void ApplyRate(uint32_t rate);

  uint64_t limit_;
  bool open_ = false;
  bool failed_ = false;
  uint32_t frameBytes_ = 0;
  uint64_t end_ = 0;         // end of the last complete part
  uint64_t framesEnd1_ = 0;  // end of the first RIFF's last frame chunk
  uint32_t shift_ = 0;       // header growth of the OpenDML form
  uint64_t riff1End_ = 0;
  std::vector<Segment> segments_;
  std::vector<uint32_t> segmentOffsets_;  // frame data of the open segment, from its start
  std::vector<SuperEntry> superIndex_;
};
