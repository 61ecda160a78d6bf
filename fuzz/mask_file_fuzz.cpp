// Fuzz target: the mask file's header and size checks, loaded from disk as
// the camera object does.
//
// The real file has 63,947,944 bytes, too many to fuzz, so the first input
// byte chooses the file's length and the rest is its head:
//   mode & 3 == 0   the head alone is the file
//   mode & 3 == 1   the head, zero-filled to exactly the mask file's size
//   mode & 3 == 2   zero-filled to that size + 1 + (mode >> 2)
//   mode & 3 == 3   cut or filled to that size - 1 - (mode >> 2)
// Only the exact size with the header of the sensor geometry may load; a
// file that does not load leaves every reference and map as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "output/defect_map.h"
#include "output/mask_file.h"
#include "platform/file.h"

namespace {

constexpr size_t kSentinelBytes = 16;
constexpr uint8_t kSentinel = 0x5C;
constexpr int32_t kCheckedColumns = 64;

struct Images {
  CDibImage all[8];  // dark 8, white 8, dark 16, white 16, hot 8, dead 8, hot 16, dead 16
  MaskImages mask;
  Images() {
    for (int i = 0; i < 8; ++i) FUZZ_CHECK(all[i].Create(kMaskWidth, kMaskHeight, (i / 2) % 2 == 0 ? 8 : 16) == 1);
    mask = MaskImages{&all[0], &all[1], &all[2], &all[3], &all[4], &all[5], &all[6], &all[7]};
  }
};

Images& TheImages() {
  static Images* images = new Images;
  return *images;
}

const std::string& InputPath() {
  static const std::string path =
      platform::TemporaryDirectory() + "/zintor-fuzz-mask-" + std::to_string(::getpid()) + ".msk";
  return path;
}

// The header of the sensor geometry, written out field by field.
void ExpectedHeader(uint8_t header[kMaskHeaderBytes]) {
  std::memset(header, 0, kMaskHeaderBytes);
  std::memcpy(header, "QORMEX MASK7200", 15);
  const uint32_t fields[6] = {3856, 2764, 10657984, 10657984, 21315968, 21315968};
  for (int f = 0; f < 6; ++f)
    for (int b = 0; b < 4; ++b) header[16 + 4 * f + b] = static_cast<uint8_t>(fields[f] >> (8 * b));
}

int64_t FileLength(uint8_t mode, size_t headBytes) {
  const int64_t extra = 1 + (mode >> 2);
  switch (mode & 3) {
    case 0: return static_cast<int64_t>(headBytes);
    case 1: return kMaskFileBytes;
    case 2: return int64_t{kMaskFileBytes} + extra;
    default: return int64_t{kMaskFileBytes} - extra;
  }
}

void MarkEnds(CDibImage& image) {
  std::memset(image.bits, kSentinel, kSentinelBytes);
  std::memset(image.bits + image.ImageBytes() - kSentinelBytes, kSentinel, kSentinelBytes);
}

bool EndsMarked(const CDibImage& image) {
  for (size_t i = 0; i < kSentinelBytes; ++i)
    if (image.bits[i] != kSentinel || image.bits[image.ImageBytes() - 1 - i] != kSentinel) return false;
  return true;
}

// Byte `offset` of the file: the head, then zeros.
uint8_t FileByte(const uint8_t* head, size_t headBytes, size_t offset) { return offset < headBytes ? head[offset] : 0; }

// A loaded reference holds the file's bytes; its map marks row 2 by the threshold.
void CheckLoaded(const CDibImage& reference, const CDibImage& map, size_t fileOffset, bool hot, const uint8_t* head,
                 size_t headBytes) {
  const bool wide = reference.bitCount == 16;
  const size_t last = reference.ImageBytes() - 1;
  for (size_t i = 0; i < kSentinelBytes; ++i) {
    FUZZ_CHECK(reference.bits[i] == FileByte(head, headBytes, fileOffset + i));
    FUZZ_CHECK(reference.bits[last - i] == FileByte(head, headBytes, fileOffset + last - i));
  }
  const uint32_t hotLimit = wide ? kHotThreshold16 : kHotThreshold8;
  const uint32_t deadLimit = wide ? kDeadThreshold16 : kDeadThreshold8;
  const uint8_t* row = reference.Row(kDefectBorder);
  const uint8_t* marks = map.Row(kDefectBorder);
  for (int32_t c = kDefectBorder; c < kCheckedColumns; ++c) {
    const uint32_t value = wide ? static_cast<uint32_t>(row[2 * c] | row[2 * c + 1] << 8) : row[c];
    const uint32_t mark = wide ? static_cast<uint32_t>(marks[2 * c] | marks[2 * c + 1] << 8) : marks[c];
    FUZZ_CHECK(mark == ((hot ? value > hotLimit : value < deadLimit) ? 1u : 0u));
  }
  // Rows 0 and the last are border: the map keeps what it held.
  FUZZ_CHECK(EndsMarked(map));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const uint8_t* head = data + 1;
  const size_t headBytes = size - 1;
  platform::File file;
  FUZZ_CHECK(file.OpenForWrite(InputPath()));
  FUZZ_CHECK(file.Write(head, headBytes));
  FUZZ_CHECK(file.Truncate(FileLength(mode, headBytes)));
  file.Close();

  Images& images = TheImages();
  for (CDibImage& image : images.all) MarkEnds(image);
  const int32_t loaded = LoadMaskFile(InputPath().c_str(), images.mask);
  platform::RemoveFile(InputPath());

  uint8_t header[kMaskHeaderBytes];
  ExpectedHeader(header);
  bool headerMatches = true;
  for (size_t i = 0; i < kMaskHeaderBytes; ++i) {
    headerMatches = headerMatches && FileByte(head, headBytes, i) == header[i];
  }
  const bool accepted = FileLength(mode, headBytes) == kMaskFileBytes && headerMatches;
  FUZZ_CHECK(loaded == (accepted ? 1 : 0));
  if (!accepted) {
    for (const CDibImage& image : images.all) FUZZ_CHECK(EndsMarked(image));
    return 0;
  }
  size_t offset = kMaskHeaderBytes;
  for (int r = 0; r < 4; ++r) {
    CheckLoaded(images.all[r], images.all[4 + r], offset, r % 2 == 0, head, headBytes);
    offset += images.all[r].ImageBytes();
  }
  return 0;
}
