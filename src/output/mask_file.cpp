/*
 * Moves the four reference frames between memory and one fixed-size file. Loading and saving share
 * the geometry check, the expected header and the file order, so a file that one writes is laid
 * out as the other reads it. A load compares the header, reads all pixels into a scratch buffer,
 * and then copies them out and derives the maps.
 */
#include "output/mask_file.h"

#include <cstring>
#include <memory>
#include <new>

#include "output/defect_map.h"
#include "output/file_access.h"

namespace {

// Written and read as raw memory, so the field order is the file layout: 16 + 4 + 4 + 4 * 4 = 40
// bytes, without padding.
struct MaskHeader {
  char magic[16];
  int32_t width;
  int32_t height;
  int32_t bytes[4];  // dark 8, white 8, dark 16, white 16
};
static_assert(sizeof(MaskHeader) == kMaskHeaderBytes);

constexpr int32_t kBytes8 = kMaskWidth * kMaskHeight;
constexpr int32_t kBytes16 = 2 * kMaskWidth * kMaskHeight;

// The references in file order.
struct References {
  CDibImage* images[4];
};

References InFileOrder(const MaskImages& m) { return References{{m.maskDark8, m.maskWhite8, m.maskDark16, m.maskWhite16}}; }

// The byte count must match as well, since rows are moved as one block: 3856 * 2764 = 10,657,984
// bytes at 8 bits, twice that at 16.
bool HasSensorGeometry(const CDibImage* image, int32_t bitCount, int32_t bytes) {
  return image && !image->Empty() && image->width == kMaskWidth && image->height == kMaskHeight &&
         image->bitCount == bitCount && image->ImageBytes() == static_cast<size_t>(bytes);
}

bool ReferencesReady(const MaskImages& m) {
  return HasSensorGeometry(m.maskDark8, 8, kBytes8) && HasSensorGeometry(m.maskWhite8, 8, kBytes8) &&
         HasSensorGeometry(m.maskDark16, 16, kBytes16) && HasSensorGeometry(m.maskWhite16, 16, kBytes16);
}

MaskHeader ExpectedHeader() {
  MaskHeader h{};
  // Fifteen characters and the terminating NUL fill the 16-byte field exactly.
  std::memcpy(h.magic, kMaskMagic, sizeof(kMaskMagic));
  h.width = kMaskWidth;
  h.height = kMaskHeight;
  h.bytes[0] = h.bytes[1] = kBytes8;
  h.bytes[2] = h.bytes[3] = kBytes16;
  return h;
}

}  // namespace

int32_t LoadMaskFile(const char* path, const MaskImages& images) {
  if (!ReferencesReady(images)) return 0;
  CFileAccess file;
  if (!file.OpenForRead(path) || file.Length() != kMaskFileBytes) return 0;
  const MaskHeader expected = ExpectedHeader();
  MaskHeader header;
  if (!file.Read(&header, sizeof(header)) || std::memcmp(&header, &expected, sizeof(header)) != 0) return 0;
  // All of it first: a read that fails halfway must not leave half-loaded references.
  constexpr size_t kPixelBytes = kMaskFileBytes - sizeof(MaskHeader);
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[kPixelBytes]);
  if (!pixels || !file.Read(pixels.get(), kPixelBytes)) return 0;
  const uint8_t* cursor = pixels.get();
  for (CDibImage* reference : InFileOrder(images).images) {
    std::memcpy(reference->bits, cursor, reference->ImageBytes());
    cursor += reference->ImageBytes();
  }
  // The maps depend on the references just replaced, so they are derived after all four copies.
  for (int32_t depth : {kMaskDepth8, kMaskDepth16})
    for (int32_t kind : {kMaskDark, kMaskWhite}) DeriveDefectMap(images, depth, kind);
  return 1;
}

int32_t SaveMaskFile(const char* path, const MaskImages& images) {
  if (!ReferencesReady(images)) return 0;
  CFileAccess file;
  if (!file.OpenForWrite(path)) return 0;
  const MaskHeader header = ExpectedHeader();
  bool written = file.Write(&header, sizeof(header));
  // After the first failed write the rest are skipped, and Commit is not reached.
  for (const CDibImage* reference : InFileOrder(images).images)
    written = written && file.Write(reference->bits, reference->ImageBytes());
  return written && file.Commit() ? 1 : 0;
}
