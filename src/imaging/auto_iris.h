// Automatic iris: five region means of each raw frame decide one factor by
// which the sensor's global gain or its exposure is scaled.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "imaging/pipeline_host.h"

class FramePipeline;

// Analog dialog edit controls that show what the iris chose.
inline constexpr int32_t kAnalogGainEdit = 1015;
inline constexpr int32_t kAnalogExposureEdit = 1027;

inline constexpr int32_t kAutoIrisOff = 0;
inline constexpr int32_t kAutoIrisExposure = 1;
inline constexpr int32_t kAutoIrisGain = 2;
inline constexpr int32_t kIrisRegions = 5;

// Mean of the rectangle (16-bit samples count bits 2..9), 0 when empty.
extern const PixelOp RegionMean8;
extern const PixelOp RegionMean16;

// Region k (0..4) of a width x height frame in displayed coordinates.
DibRect IrisRegion(int32_t k, int32_t width, int32_t height);
// The factor of the five region means; the iris acts unless 0.6 < f < 1.2.
double IrisFactor(const int32_t means[kIrisRegions]);
bool IrisActs(double factor);
// New gain and exposure for a factor, within the device's limits.
int32_t IrisGain(int32_t current, double factor, int32_t minGain, int32_t maxGain);
int32_t IrisExposure(int32_t current, double factor, int32_t maxExposure);

// Measures the raw image in iris mode `mode` and, when the picture is clearly
// too dark or too bright, writes the new gain or exposure through the host's
// iris control, stores it in the host's settings and tells the analog dialog
// hook. Returns 0 when the iris is off, there is no image or no control, else 1.
int32_t AutoIris(FramePipeline& pipeline, PipelineHost& host, int32_t mode, CDibImage* raw);
