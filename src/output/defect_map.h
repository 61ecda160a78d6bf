// Defect maps from the references, and the frame-to-reference update.
// The camera holds its frame lock (UpdateMaskData) or mask lock around them.
#pragma once

#include <cstdint>

#include "output/mask_images.h"

// Thresholds: strict, unsigned.
inline constexpr uint32_t kHotThreshold8 = 192;
inline constexpr uint32_t kDeadThreshold8 = 64;
inline constexpr uint32_t kHotThreshold16 = 3072;
inline constexpr uint32_t kDeadThreshold16 = 1024;
inline constexpr int32_t kDefectBorder = 2;

// Re-derives one map: depth 0 or 1 (8 or 16 bits), kind 0 (hot map from the
// dark reference: value > 192 or > 3072) or 1 (dead map from the white
// reference: value < 64 or < 1024). Entries become 1 or 0 inside a border of
// two pixels; the border keeps its values. 0 when depth or kind is above 1.
// A reference that is neither 8 nor 16 bits, or a map of another size or
// depth, changes nothing.
int32_t DeriveDefectMap(const MaskImages& images, int32_t depth, int32_t kind);

// Takes the raw frame (8 or 16 bits) as reference: kind 0 dark, 1 white,
// when it has the sensor size; then re-derives the map of its depth (hot for
// kind 0, dead for any other kind). 0 (error 12) for a sensor-size frame with
// another kind, which copies nothing; a frame of another size copies nothing
// and returns 1.
int32_t UpdateMaskData(const CDibImage& raw, int32_t kind, const MaskImages& images);
