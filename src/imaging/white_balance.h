// Automatic white balance and the demosaic it feeds.
#pragma once

#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/frame_settings.h"
#include "imaging/pipeline_host.h"

class FramePipeline;

// Means of the red, green and blue sites of the rectangle (phase in the
// block), turned into the gains in percent that bring red and blue to
// green's mean; green's result is 100. Returns 0 and leaves the results
// unchanged when a colour has no samples or a zero mean (no finite gain).
// Parameters: BayerMeansBlock; OpContext.
extern const PixelOp BayerMeans8;
extern const PixelOp BayerMeans16;

// Demosaics the raw image into the colour image with the white-balance gains
// of `image`, measuring them first while automatic white balance is on: the
// measured gains go into `image` and to the host ("Once" then switches it
// off in both). `afterRows`, when given, runs on each band of finished
// output rows (DemosaicFrame). Always 1.
int32_t WhiteBalanceDemosaic(FramePipeline& pipeline, PipelineHost& host, FrameImageSettings& image,
                             CDibImage* color, CDibImage* raw, int32_t phase, const BandBody* afterRows = nullptr);
