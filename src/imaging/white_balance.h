// Automatic white balance and the demosaic it feeds.
#pragma once

#include "image/dib_image.h"

class CZintor;

// Means of the red, green and blue sites of the rectangle (phase in the
// block), turned into the gains in percent that bring red and blue to
// green's mean; green's result is 100. Returns 0 and leaves the results
// unchanged when a colour has no samples or a zero mean (no finite gain).
// Parameters: BayerMeansBlock; OpContext.
extern const PixelOp BayerMeans8;
extern const PixelOp BayerMeans16;

// Demosaics the camera's raw image into the colour image with its
// white-balance gains, measuring them first while automatic white balance
// is on ("Once" then switches it off). Always 1.
int32_t WhiteBalanceDemosaic(CZintor& camera, CDibImage* color, CDibImage* raw);
// The same with the Bayer phase the frame's other steps use.
int32_t WhiteBalanceDemosaic(CZintor& camera, CDibImage* color, CDibImage* raw, int32_t phase);
