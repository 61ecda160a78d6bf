/*
 * Streams uncompressed frames into an AVI staging file and keeps enough state to finalise it after
 * any number of frames. Begin writes a provisional header, AddFrame appends frame chunks, and
 * Finish writes the index, rewrites the header and commits. When the next frame with its index
 * entry would pass the limit, the header grows by 64 KiB, the first RIFF is closed and later
 * frames go into segments with their own indexes. The shared position end_ moves forward after a
 * part is written whole, so a failed write can be cut back to it.
 */
#include "output/avi_writer.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace avi;

// Header growth of the OpenDML form; a multiple of any file system's block
// size, so the growth is an instant range insertion where supported.
constexpr uint32_t kExtensionShift = 64 * 1024;
constexpr uint32_t kMoviCodeOffset = kMovieSizeOffset + 4;  // "movi" of the first RIFF, before growth
constexpr uint32_t kSegmentHeaderBytes = 24;                // RIFF size AVIX LIST size movi
constexpr uint32_t kStandardIndexHeader = 32;               // ix00 size, then 24 bytes
constexpr uint32_t kSuperIndexHeader = 32;
constexpr uint32_t kOpenDmlHeaderBytes = 248;
constexpr uint32_t kOpenDmlListBytes = 12 + 8 + kOpenDmlHeaderBytes;
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
// Super index entries that fit the growth beside the odml list and a JUNK header.
constexpr uint32_t kSuperIndexCapacity = (kExtensionShift - kSuperIndexHeader - kOpenDmlListBytes - 8) / 16;

class Bytes {
 public:
  // Appends the value's memory image, so the host must be little-endian and structs must match
  // their file layout byte for byte.
  template <class T>
  Bytes& Put(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
    return *this;
  }
  Bytes& Zeros(size_t count) {
    bytes_.resize(bytes_.size() + count, 0);
    return *this;
  }
  Bytes& Chunk(uint32_t code, uint32_t size) { return Put(code).Put(size); }
  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

CAviWriter::CAviWriter(uint64_t riffLimit) : limit_(riffLimit) {}

CAviWriter::~CAviWriter() {
  if (open_) Finish(0);
}

void CAviWriter::Reset() {
  file.Close();
  index.clear();
  mainHeader = MainHeader{};
  streamHeader = StreamHeader{};
  format = platform::BitmapInfoHeader{};
  riffSize = moviSize = moviSizePos = 0;
  frameCount = 0;
  open_ = failed_ = false;
  end_ = framesEnd1_ = riff1End_ = 0;
  shift_ = 0;
  segments_.clear();
  segmentOffsets_.clear();
  superIndex_.clear();
}

uint32_t CAviWriter::MeasuredRate(uint32_t frames, uint32_t elapsedMs) {
  if (frames == 0 || elapsedMs == 0) return 0;
  // The product passes 32 bits beyond 42,949 frames, hence the 64-bit type. 300 frames in 10,000
  // ms give 3000, or 30.00 frames per second.
  const uint64_t rate = uint64_t{frames} * 100'000 / elapsedMs;
  return static_cast<uint32_t>(std::clamp<uint64_t>(rate, 1, 0xFFFFFFFFu));
}

void CAviWriter::FillHeaders() {
  const uint32_t chunk = frameBytes_ + kChunkHeaderBytes;
  mainHeader = MainHeader{};
  mainHeader.microSecPerFrame = 1'000'000 / kNominalFramesPerSecond;
  mainHeader.maxBytesPerSec = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{chunk} * kNominalFramesPerSecond, 0xFFFFFFFFu));
  mainHeader.flags = kMainHeaderFlags;
  mainHeader.streams = 1;
  mainHeader.suggestedBufferSize = chunk;
  mainHeader.width = static_cast<uint32_t>(width);
  mainHeader.height = static_cast<uint32_t>(height);
  streamHeader = StreamHeader{};
  streamHeader.type = kVideoStream;
  streamHeader.handler = kDibHandler;
  streamHeader.scale = kStreamRate / kNominalFramesPerSecond;
  streamHeader.rate = kStreamRate;
  streamHeader.suggestedBufferSize = chunk;
  format = platform::BitmapInfoHeader{};
  format.biWidth = width;
  format.biHeight = height;
  format.biPlanes = 1;
  format.biBitCount = kFrameBitCount;
}

int32_t CAviWriter::Begin(const char* path, int32_t frameWidth, int32_t frameHeight) {
  Reset();
  if (frameWidth <= 0 || frameHeight <= 0) return 0;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(platform::DibStride(frameWidth, kFrameBitCount))} * frameHeight;
  if (bytes + kChunkHeaderBytes > 0xFFFFFFFFu - kHeaderBytes || !file.OpenForWrite(path)) return 0;
  width = frameWidth;
  height = frameHeight;
  frameBytes_ = static_cast<uint32_t>(bytes);
  FillHeaders();
  // A RIFF size leaves out its own 8 bytes of code and size; the movi size starts at 4 because it
  // counts the "movi" code.
  riffSize = kHeaderBytes - 8;
  moviSize = 4;
  moviSizePos = kMovieSizeOffset;
  end_ = framesEnd1_ = kHeaderBytes;
  if (!WriteHeader()) {
    Reset();
    return 0;
  }
  open_ = true;
  return 1;
}

// Builds the header in memory and overwrites it from offset 0, first with provisional sizes and in
// Finish with the final ones. Its length must depend on shift_ alone, or it would run into the
// first frame.
bool CAviWriter::WriteHeader() {
  const bool extended = !superIndex_.empty();
  const uint32_t strlBytes = 4 + 8 + sizeof(StreamHeader) + 8 + sizeof(format) +
                             (extended ? kSuperIndexHeader + 16 * kSuperIndexCapacity : 0);
  const uint32_t hdrlBytes = 4 + 8 + sizeof(MainHeader) + 8 + strlBytes + (extended ? kOpenDmlListBytes : 0);
  Bytes b;
  b.Chunk(kRiff, riffSize).Put(kAvi).Chunk(kList, hdrlBytes).Put(kHeaderList);
  b.Chunk(kMainHeader, sizeof(MainHeader)).Put(mainHeader);
  b.Chunk(kList, strlBytes).Put(kStreamList);
  b.Chunk(kStreamHeader, sizeof(StreamHeader)).Put(streamHeader);
  b.Chunk(kStreamFormat, sizeof(format)).Put(format);
  if (extended) {
    b.Chunk(kSuperIndex, kSuperIndexHeader - 8 + 16 * kSuperIndexCapacity);
    b.Put(uint16_t{4}).Put(uint8_t{0}).Put(kIndexOfIndexes).Put(static_cast<uint32_t>(superIndex_.size()));
    b.Put(kFrameChunk).Zeros(12);
    for (const SuperEntry& e : superIndex_) b.Put(e.offset).Put(e.size).Put(e.duration);
    b.Zeros(16 * (kSuperIndexCapacity - superIndex_.size()));
    b.Chunk(kList, kOpenDmlListBytes - 8).Put(kOpenDmlList).Chunk(kOpenDmlHeader, kOpenDmlHeaderBytes);
    b.Put(frameCount).Zeros(kOpenDmlHeaderBytes - 4);
  }
  if (shift_ != 0) {
    // Pads so that the movi list lands right before the moved frames. In a grown file without a
    // super index, the JUNK chunk takes up the whole growth.
    const size_t junk = kMovieSizeOffset - 4 + shift_ - b.Size() - 8;
    b.Chunk(kJunk, static_cast<uint32_t>(junk)).Zeros(junk);
  }
  b.Put(kList).Put(moviSize).Put(kMovieList);
  return file.WriteAt(0, b.Data(), b.Size());
}

bool CAviWriter::Fail() {
  failed_ = true;
  // CutBack also clears the file's sticky failure, which lets Finish still write the index;
  // failed_ stays set and keeps AddFrame from adding more.
  file.CutBack(static_cast<int64_t>(end_));
  return false;
}

bool CAviWriter::FitsClassic() const {
  // Counts the coming frame too: with 99 frames written, the index is taken as 8 + 16 * 100 = 1608
  // bytes.
  const uint64_t frames = index.size() + 1;
  return framesEnd1_ + frameBytes_ + kChunkHeaderBytes + 8 + 16 * frames <= limit_;
}

int32_t CAviWriter::AddFrame(const uint8_t* pixels) {
  if (!open_ || failed_ || !pixels) return 0;
  // Every RIFF takes at least one frame, whatever the limit.
  if (shift_ == 0 && !index.empty() && !FitsClassic() && !Extend()) return Fail();
  // A segment without frames skips the size test, so it takes one even if that frame alone passes
  // the limit.
  if (shift_ != 0 && !segmentOffsets_.empty()) {
    const uint64_t segmentEnd = end_ + frameBytes_ + kChunkHeaderBytes + kStandardIndexHeader +
                                8 * (segmentOffsets_.size() + 1) - segments_.back().riffPos;
    if (segmentEnd > limit_ && (!CloseSegment() || !OpenSegment())) return Fail();
  }
  return WriteFrameChunk(pixels) ? 1 : Fail();
}

bool CAviWriter::WriteFrameChunk(const uint8_t* pixels) {
  const uint32_t head[2] = {kFrameChunk, frameBytes_};
  if (!file.WriteAt(static_cast<int64_t>(end_), head, sizeof(head)) || !file.Write(pixels, frameBytes_)) return false;
  const uint32_t chunk = frameBytes_ + kChunkHeaderBytes;
  if (shift_ == 0) {
    // idx1 offsets count from the "movi" code to the chunk header, so the first frame gets 4 and
    // growing the header leaves them valid.
    index.push_back(IndexEntry{kFrameChunk, kKeyFrame, static_cast<uint32_t>(end_ - kMoviCodeOffset), frameBytes_});
    framesEnd1_ = end_ + chunk;
    riffSize += chunk;
    moviSize += chunk;
  } else {
    // Standard index offsets point at the pixels, past the 8-byte chunk header, and count from the
    // segment's RIFF code to stay within 32 bits.
    segmentOffsets_.push_back(static_cast<uint32_t>(end_ + kChunkHeaderBytes - segments_.back().riffPos));
    ++segments_.back().frames;
  }
  end_ += chunk;
  ++frameCount;
  return true;
}

// The first RIFF is full: finalise it, grow the header and go on in AVIX.
bool CAviWriter::Extend() {
  // If the insertion fails, shift_ is still 0 and the recording can be finished in the classic
  // form.
  if (!file.InsertAtStart(kExtensionShift)) return false;
  shift_ = kExtensionShift;
  end_ += shift_;
  framesEnd1_ += shift_;
  moviSizePos += shift_;
  if (!FinaliseClassic()) return false;
  end_ = riff1End_;
  return OpenSegment();
}

bool CAviWriter::OpenSegment() {
  // The first extension uses two entries, one for the first RIFF and one for itself. CloseSegment
  // adds its entry without a check, so the room must be assured here.
  if (superIndex_.size() + 2 > kSuperIndexCapacity) return false;  // the header holds no more
  Bytes b;
  b.Chunk(kRiff, 0).Put(kAviExtension).Chunk(kList, 0).Put(kMovieList);
  if (!file.WriteAt(static_cast<int64_t>(end_), b.Data(), b.Size())) return false;
  const uint64_t riffPos = end_;
  end_ += kSegmentHeaderBytes;
  if (segments_.empty()) {
    // The first RIFF's standard index goes into the first extension.
    std::vector<uint32_t> offsets;
    const uint64_t movi = kMoviCodeOffset + shift_;
    // With base 0 these offsets are absolute: the moved "movi" position, plus the idx1 offset,
    // plus 8 to reach the pixels. The cast needs the first RIFF to end below 4 GiB.
    for (const IndexEntry& e : index) offsets.push_back(static_cast<uint32_t>(movi + e.offset + kChunkHeaderBytes));
    SuperEntry entry{};
    if (!WriteStandardIndex(0, offsets, &entry)) {
      // Puts end_ back before the AVIX header, so that Fail removes the header along with the
      // partial index.
      end_ = riffPos;
      return false;
    }
    superIndex_.push_back(entry);
  }
  segments_.push_back(Segment{riffPos, end_, 0, false});
  segmentOffsets_.clear();
  return true;
}

bool CAviWriter::WriteStandardIndex(uint64_t base, const std::vector<uint32_t>& offsets, SuperEntry* entry) {
  const auto count = static_cast<uint32_t>(offsets.size());
  Bytes b;
  b.Chunk(kStandardIndex, kStandardIndexHeader - 8 + 8 * count);
  b.Put(uint16_t{2}).Put(uint8_t{0}).Put(kIndexOfChunks).Put(count).Put(kFrameChunk).Put(base).Put(uint32_t{0});
  for (uint32_t offset : offsets) b.Put(offset).Put(frameBytes_);
  if (!file.WriteAt(static_cast<int64_t>(end_), b.Data(), b.Size())) return false;
  *entry = SuperEntry{end_, static_cast<uint32_t>(b.Size()), count};
  end_ += b.Size();
  return true;
}

// Ends the open extension with its standard index and patches its sizes.
bool CAviWriter::CloseSegment() {
  Segment& segment = segments_.back();
  SuperEntry entry{};
  if (segment.frames > 0 && !WriteStandardIndex(segment.riffPos, segmentOffsets_, &entry)) return false;
  // With end_ 1000 bytes past riffPos, riff is 992 and movi is 980, since the list's content
  // starts at the "movi" code, 20 bytes in.
  const uint32_t riff = static_cast<uint32_t>(end_ - segment.riffPos - 8);
  const uint32_t movi = riff - 12;
  if (!file.WriteAt(static_cast<int64_t>(segment.riffPos + 4), &riff, 4) ||
      !file.WriteAt(static_cast<int64_t>(segment.riffPos + 16), &movi, 4))
    return false;
  // Added last, so that a failed patch followed by another try does not enter the segment twice.
  if (segment.frames > 0) superIndex_.push_back(entry);
  segment.closed = true;
  return true;
}

// Writes the first RIFF's idx1 after its last frame, dropping frames from the
// end until the index fits (a full disk has room for what a frame freed).
bool CAviWriter::FinaliseClassic() {
  for (;;) {
    if (file.CutBack(static_cast<int64_t>(framesEnd1_))) {
      const auto entries = static_cast<uint32_t>(index.size());
      Bytes b;
      b.Chunk(kLegacyIndex, 16 * entries);
      for (const IndexEntry& e : index) b.Put(e);
      if (file.Write(b.Data(), b.Size())) {
        riff1End_ = framesEnd1_ + b.Size();
        riffSize = static_cast<uint32_t>(riff1End_ - 8);
        moviSize = static_cast<uint32_t>(framesEnd1_ - (kMoviCodeOffset + shift_));
        return true;
      }
    }
    if (index.empty()) return false;
    index.pop_back();
    framesEnd1_ -= frameBytes_ + kChunkHeaderBytes;
    --frameCount;
  }
}

bool CAviWriter::FinaliseExtension() {
  if (riff1End_ == 0) {  // the growth stopped before the first RIFF was finalised
    if (!FinaliseClassic()) return false;
    end_ = riff1End_;
    segments_.clear();
  }
  while (!segments_.empty() && !segments_.back().closed) {
    Segment& segment = segments_.back();
    // Recomputed because a failed close may have left end_ behind an index. The cut keeps the
    // first RIFF's index, which lies before framesStart in the first extension.
    end_ = segment.framesStart + uint64_t{segment.frames} * (frameBytes_ + kChunkHeaderBytes);
    if (file.CutBack(static_cast<int64_t>(end_)) && CloseSegment()) break;
    if (segment.frames == 0) return false;
    --segment.frames;
    segmentOffsets_.pop_back();
    --frameCount;
  }
  // Without super index entries only the first RIFF counts; anything after it is cut off and the
  // header gets no OpenDML parts.
  if (superIndex_.empty()) return file.CutBack(static_cast<int64_t>(riff1End_));
  return true;
}

void CAviWriter::ApplyRate(uint32_t rate) {
  if (rate == 0) return;
  // A rate of 2500, or 25 frames per second, gives 40,000 microseconds and a scale of 400,000.
  mainHeader.microSecPerFrame = 100'000'000 / rate;
  streamHeader.scale = 1'000'000'000 / rate;
}

int32_t CAviWriter::Finish(uint32_t rate) {
  if (!open_) return 0;
  bool complete = shift_ == 0 ? FinaliseClassic() : FinaliseExtension();
  // The main header counts the first RIFF's frames alone, the stream header those of the whole
  // file.
  mainHeader.totalFrames = static_cast<uint32_t>(index.size());
  streamHeader.length = frameCount;
  ApplyRate(rate);
  complete = complete && WriteHeader() && file.Commit();
  file.Close();
  open_ = false;
  return complete ? 1 : 0;
}
