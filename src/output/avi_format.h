// Byte layout of the recorder's AVI files: one uncompressed 24-bit video
// stream of bottom-up DIB frames. All integers little-endian.
#pragma once

#include <cstdint>

#include "platform/drawing_surface.h"

namespace avi {

// The first character lands in the lowest byte, so a little-endian store writes the code in
// reading order: "RIFF" becomes 0x46464952. The cast through uint8_t stops a negative char from
// spreading its sign into the higher bytes.
constexpr uint32_t FourCc(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) | static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

inline constexpr uint32_t kRiff = FourCc("RIFF");
inline constexpr uint32_t kAvi = FourCc("AVI ");
inline constexpr uint32_t kAviExtension = FourCc("AVIX");
inline constexpr uint32_t kList = FourCc("LIST");
inline constexpr uint32_t kHeaderList = FourCc("hdrl");
inline constexpr uint32_t kMainHeader = FourCc("avih");
inline constexpr uint32_t kStreamList = FourCc("strl");
inline constexpr uint32_t kStreamHeader = FourCc("strh");
inline constexpr uint32_t kStreamFormat = FourCc("strf");
inline constexpr uint32_t kMovieList = FourCc("movi");
inline constexpr uint32_t kFrameChunk = FourCc("00db");
inline constexpr uint32_t kLegacyIndex = FourCc("idx1");
inline constexpr uint32_t kVideoStream = FourCc("vids");
inline constexpr uint32_t kDibHandler = FourCc("DIB ");
inline constexpr uint32_t kSuperIndex = FourCc("indx");
inline constexpr uint32_t kStandardIndex = FourCc("ix00");
inline constexpr uint32_t kOpenDmlList = FourCc("odml");
inline constexpr uint32_t kOpenDmlHeader = FourCc("dmlh");
inline constexpr uint32_t kJunk = FourCc("JUNK");

inline constexpr uint32_t kMainHeaderFlags = 0x00010010;  // has index (bit 4), capture file (bit 16)
inline constexpr uint32_t kKeyFrame = 0x10;
inline constexpr uint32_t kNominalFramesPerSecond = 30;
// AVI's frame rate is rate / scale, so with this rate the scale is the frame time in units of 100
// ns: 333,333 means about 30 frames per second.
inline constexpr uint32_t kStreamRate = 10'000'000;
inline constexpr uint16_t kFrameBitCount = 24;

struct MainHeader {
  uint32_t microSecPerFrame;
  uint32_t maxBytesPerSec;
  uint32_t paddingGranularity;
  uint32_t flags;
  uint32_t totalFrames;
  uint32_t initialFrames;
  uint32_t streams;
  uint32_t suggestedBufferSize;
  uint32_t width;
  uint32_t height;
  uint32_t reserved[4];
};
static_assert(sizeof(MainHeader) == 56);

// The members leave no padding, and the 64 bytes are part of the list sizes and offsets below.
struct StreamHeader {
  uint32_t type;
  uint32_t handler;
  uint32_t flags;
  uint16_t priority;
  uint16_t language;
  uint32_t initialFrames;
  uint32_t scale;
  uint32_t rate;
  uint32_t start;
  uint32_t length;
  uint32_t suggestedBufferSize;
  uint32_t quality;
  uint32_t sampleSize;
  int32_t frame[4];
};
static_assert(sizeof(StreamHeader) == 64);

// The first frame chunk starts at file offset 232 and the "movi" code at 228, so its entry has
// offset 4.
struct IndexEntry {
  uint32_t chunkId;
  uint32_t flags;
  uint32_t offset;  // of the chunk's code, from the "movi" code
  uint32_t length;
};
static_assert(sizeof(IndexEntry) == 16);

// File offsets of the classic layout.
inline constexpr uint32_t kHeaderListSize = 200;
// The "strl" code (4), the stream header chunk (8 + 64) and a 40-byte format chunk (8 + 40) make
// 124. The header list holds its own code (4), the main header chunk (8 + 56) and this list (8 +
// 124), which makes 200.
inline constexpr uint32_t kStreamListSize = 124;
inline constexpr uint32_t kMainHeaderOffset = 32;
inline constexpr uint32_t kMainTotalFramesOffset = 48;
inline constexpr uint32_t kStreamHeaderOffset = 108;
// Scale lies 20 bytes into StreamHeader and length 32, hence 108 + 20 and 108 + 32; a change to
// the struct moves both.
inline constexpr uint32_t kStreamScaleOffset = 128;
inline constexpr uint32_t kStreamLengthOffset = 140;
inline constexpr uint32_t kMovieSizeOffset = 224;
inline constexpr uint32_t kHeaderBytes = 232;  // up to the first frame chunk
inline constexpr uint32_t kChunkHeaderBytes = 8;

// Bytes of one 24-bit frame and of its chunk.
inline uint32_t FrameBytes(int32_t width, int32_t height) {
  // DIB rows are padded to 4 bytes: a width of 5 takes 16 bytes rather than 15, so 3 rows take 48.
  // The height must not be negative, and the product has to fit in 32 bits.
  return static_cast<uint32_t>(platform::DibStride(width, kFrameBitCount)) * static_cast<uint32_t>(height);
}

}  // namespace avi
