// Conversions of an output image (first sensor row in memory row 0) into
// bottom-up 8-bit or 24-bit images, as the JPEG intermediate and the AVI
// frames need them: memory row r of the result holds sensor row
// height - 1 - r. 16-bit samples keep bits 4..11 (v >> 4).
#pragma once

#include <cstdint>

#include "image/dib_image.h"

// Into an 8-bit image of the same size: 8-bit sources copied, 16-bit ones
// shifted. 0 for other depths or a target of another size or depth.
int32_t ConvertToBottomUp8(const CDibImage& source, CDibImage* target);

// Into a 24-bit image of the same size (B, G, R):
//   8 bits: through the source's colour table, as the drawing services expand it
//   16 bits: v >> 4 in all three channels
//   24, 32 bits: B, G, R copied, X dropped
//   48, 64 bits: each channel v >> 4, X dropped
// 0 for other depths or a target of another size or depth. This is the frame
// conversion of the recorder: the caller creates the 24-bit frame image once
// per recording and hands its pixels to CAviWriter::AddFrame.
int32_t ConvertFrameTo24(const CDibImage& source, CDibImage* target);
