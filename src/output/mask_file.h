// The defect-mask file: a 40-byte header and the four references as their
// pixel memory lies. The camera holds its mask lock around each call and
// pushes error 14 when one returns 0.
#pragma once

#include <cstdint>

#include "output/mask_images.h"

inline constexpr char kMaskMagic[] = "QORMEX MASK7200";
inline constexpr uint32_t kMaskHeaderBytes = 40;
// Header and the four references: 63,947,944 bytes.
inline constexpr uint32_t kMaskFileBytes =
    kMaskHeaderBytes + 2u * kMaskWidth * kMaskHeight + 2u * (2u * kMaskWidth * kMaskHeight);

// Reads the four references from a mask file and derives all four maps.
// Only a regular file of exactly kMaskFileBytes with the magic and the
// sensor geometry in its header is taken; anything else (missing, short,
// long, damaged, a FIFO) returns 0 (error 14) and changes no image.
int32_t LoadMaskFile(const char* path, const MaskImages& images);

// Writes the four references. 0 (error 14) when the file cannot be created
// or written completely, or the references do not have the sensor geometry;
// a file already at the path then stays as it was.
int32_t SaveMaskFile(const char* path, const MaskImages& images);
