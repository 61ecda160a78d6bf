/*
 * Translates between the camera object and the frame pipeline in both directions. On the way in, a
 * frame's settings copy is reduced to the pipeline's own records and the camera's images are lent
 * as raw pointers. On the way back, the results of the automatic functions go through
 * UpdateSettings into the live settings, so later copies carry them while the frame in progress
 * keeps its own. Iris values reach the sensor through DeviceIris, and line copies are split into
 * bands on the pipeline's pool.
 */
#include "camera/camera_pipeline_host.h"

#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "imaging/band_pool.h"
#include "imaging/frame_pipeline.h"
#include "imaging/pixel_op.h"

// The pipeline's records mirror the settings field for field (imaging sits
// below settings and cannot name them); a field added to one needs the other.
static_assert(sizeof(FrameImageSettings) == sizeof(settings::ImageSettings));
static_assert(sizeof(FrameGraySettings) == sizeof(settings::GraySettings));

FrameSettings FrameSettingsOf(const settings::CameraSettings& s) {
  const settings::ImageSettings& i = s.image;
  const settings::GraySettings& g = s.gray;
  FrameSettings frame;
  // Initialised by position: the order must follow the declaration of FrameImageSettings, because
  // two values of the same type that change places still compile.
  frame.image = FrameImageSettings{i.brightness,    i.contrast,     i.hue,           i.saturation,
                                   i.sharpness,     i.bayerGainRed, i.bayerGainGreen, i.bayerGainBlue,
                                   i.gamma,         i.bayerMode,    i.bayerGainAuto, i.bayerGainOnce,
                                   i.bayerGainOnceArmed, i.maskFilter, i.dotFilter};
  frame.gray = FrameGraySettings{g.grayMode,    g.grayGainR,    g.grayGainG1,   g.grayGainG2, g.grayGainB,
                                 g.grayOffsetR, g.grayOffsetG1, g.grayOffsetG2, g.grayOffsetB, g.grayGainAuto};
  frame.colorMode = s.format.colorMode;
  frame.subSampleMode = s.format.subSampleMode;
  frame.captureWidth = s.format.captureWidth;
  frame.captureHeight = s.format.captureHeight;
  frame.captureX = s.format.captureX;
  frame.captureY = s.format.captureY;
  frame.mirrorV = s.analog.mirrorV;
  frame.mirrorH = s.analog.mirrorH;
  frame.autoIris = s.analog.autoIris;
  return frame;
}

PipelineImages PipelineImagesOf(CZintor& c, const settings::CameraSettings& frame) {
  // Has to run before the pointers below are read; a mask image made on first use would otherwise
  // still be passed as null.
  c.PrepareMaskImages(frame);
  return PipelineImages{c.image8.get(),      c.image16.get(),     c.image24.get(),     c.image32.get(),
                        c.image48.get(),     c.image64.get(),     c.sharpenSource.get(), c.maskDark8.get(),
                        c.maskWhite8.get(),  c.maskDark16.get(),  c.maskWhite16.get(), c.hotMap8.get(),
                        c.deadMap8.get(),    c.hotMap16.get(),    c.deadMap16.get(),   c.defectWork8.get(),
                        c.defectWork16.get()};
}

int32_t DeviceIris::Gain() { return device_.GetGlobalGain(); }
int32_t DeviceIris::MinGain() { return CZintor7200KVNXRSdk::GetMinGlobalGain(); }
int32_t DeviceIris::MaxGain() { return CZintor7200KVNXRSdk::GetMaxGlobalGain(); }
void DeviceIris::SetGain(int32_t gain) { device_.SetGlobalGain(gain); }

bool DeviceIris::Exposure(int32_t* lines) {
  uint16_t value = 0;
  // On a failed read `*lines` keeps its former value, so the caller must look at the result first.
  if (device_.GetExposureLines(&value) == 0) return false;
  *lines = value;
  return true;
}

int32_t DeviceIris::MaxExposure() { return CZintor7200KVNXRSdk::GetMaxExposureLines(); }
void DeviceIris::SetExposure(int32_t lines) { device_.SetExposureLines(lines); }

void PoolLineRunner::Run(size_t lines, const LineBody& body) {
  ForEachBand(camera_.Pipeline().Pool(), 0, static_cast<int32_t>(lines), kMinBandRows,
              [&](int32_t first, int32_t end) { body(static_cast<size_t>(first), static_cast<size_t>(end)); });
}

IrisControl* CameraPipelineHost::Iris() {
  if (!camera_.device) return nullptr;
  // The adapter is made once and keeps a reference to the device object, so that object must not
  // be replaced while this host exists.
  if (!iris_) iris_ = std::make_unique<DeviceIris>(*camera_.device);
  return iris_.get();
}

void CameraPipelineHost::StoreIrisGain(int32_t gain) {
  camera_.UpdateSettings([gain](settings::CameraSettings& s) {
    // One value overwrites the global gain and the four channel gains: 40 gives 40 in all five,
    // and channel gains set separately before are lost.
    s.analog.globalGain = s.analog.gainRed = s.analog.gainGreen1 = s.analog.gainGreen2 = s.analog.gainBlue = gain;
  });
}

void CameraPipelineHost::StoreIrisExposure(int32_t lines) {
  camera_.UpdateSettings([lines](settings::CameraSettings& s) { s.analog.exposureLines = lines; });
}

void CameraPipelineHost::StoreBayerGains(int32_t red, int32_t green, int32_t blue) {
  camera_.UpdateSettings([=](settings::CameraSettings& s) {
    s.image.bayerGainRed = red;
    s.image.bayerGainGreen = green;
    s.image.bayerGainBlue = blue;
  });
}

void CameraPipelineHost::EndWhiteBalanceOnce() {
  camera_.UpdateSettings([](settings::CameraSettings& s) {
    // All three flags fall in one locked update, so no settings copy shows only some of them
    // cleared.
    s.image.bayerGainAuto = s.image.bayerGainOnce = s.image.bayerGainOnceArmed = 0;
  });
}

void CameraPipelineHost::StoreGrayCoefficients(const int32_t (&c)[kGrayClasses]) {
  camera_.UpdateSettings([&c](settings::CameraSettings& s) {
    settings::GraySettings& g = s.gray;
    // The coefficients come in the order G1, R, B, G2, gains in 0 to 3 and offsets in 4 to 7,
    // which differs from the order in FrameSettingsOf. For example, c[1] goes to grayGainR and
    // c[5] to grayOffsetR.
    int32_t* const fields[kGrayClasses] = {&g.grayGainG1,   &g.grayGainR,    &g.grayGainB,   &g.grayGainG2,
                                           &g.grayOffsetG1, &g.grayOffsetR, &g.grayOffsetB, &g.grayOffsetG2};
    for (int i = 0; i < kGrayClasses; ++i) *fields[i] = c[i];
  });
}

void CameraPipelineHost::CountDownGrayGainAuto() {
  // Counts down the live value, not the frame's copy, so a count the application set meanwhile is
  // the one reduced.
  camera_.UpdateSettings([](settings::CameraSettings& s) { --s.gray.grayGainAuto; });
}
