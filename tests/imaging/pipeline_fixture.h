// The frame pipeline with a camera's images made by hand and a host that
// keeps the "live" settings the automatic functions write back into.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "image/dib_image.h"
#include "imaging/bayer.h"
#include "imaging/frame_pipeline.h"
#include "imaging/pipeline_host.h"
#include "platform/critical_section.h"

// Writes back as the camera does, into `live`; iris results are kept apart.
class RecordingHost : public PipelineHost {
 public:
  // Keeps a reference, not a copy: stored values show up in the caller's settings at once, and
  // those settings must outlive the host.
  explicit RecordingHost(FrameSettings& live) : live_(live) {}
  IrisControl* Iris() override { return iris; }
  void StoreIrisGain(int32_t gain) override { irisGain = gain; }
  void StoreIrisExposure(int32_t lines) override { irisExposure = lines; }
  void StoreBayerGains(int32_t red, int32_t green, int32_t blue) override {
    live_.image.bayerGainRed = red, live_.image.bayerGainGreen = green, live_.image.bayerGainBlue = blue;
  }
  void EndWhiteBalanceOnce() override {
    live_.image.bayerGainAuto = live_.image.bayerGainOnce = live_.image.bayerGainOnceArmed = 0;
  }
  void StoreGrayCoefficients(const int32_t (&c)[kGrayClasses]) override {
    FrameGraySettings& g = live_.gray;
    // Maps positions to fields: the four gains come first, then the four offsets, both in the
    // order G1, R, B, G2. So c[1] lands in grayGainR and c[4] in grayOffsetG1.
    int32_t* const fields[kGrayClasses] = {&g.grayGainG1,   &g.grayGainR,    &g.grayGainB,   &g.grayGainG2,
                                           &g.grayOffsetG1, &g.grayOffsetR, &g.grayOffsetB, &g.grayOffsetG2};
    for (int i = 0; i < kGrayClasses; ++i) *fields[i] = c[i];
  }
  // Takes one off per call, so a test that starts the count at 3 reads 1 after two calls.
  void CountDownGrayGainAuto() override { --live_.gray.grayGainAuto; }

  // Null until a test sets it, and Iris() hands it out as it is.
  IrisControl* iris = nullptr;
  // -1 stands for "nothing stored yet", here and in the exposure below.
  int32_t irisGain = -1;
  int32_t irisExposure = -1;

 private:
  FrameSettings& live_;
};

class PipelineTest : public testing::Test {
 protected:
  void SetUp() override {
    pipeline.SetPool(nullptr);
    // The defaults the settings restore when nothing is stored.
    live.image.bayerMode = 3;
    live.image.bayerGainRed = live.image.bayerGainGreen = live.image.bayerGainBlue = 100;
    live.image.gamma = 100;
    live.gray.grayGainR = live.gray.grayGainG1 = live.gray.grayGainG2 = live.gray.grayGainB = 128;
    live.captureWidth = 3856;
    live.captureHeight = 2764;
  }

  // EXPECT is used because ASSERT cannot appear in a function that returns a value. A failed
  // Create is reported, but the pointer returned is still not null.
  static std::unique_ptr<CDibImage> Image(int w, int h, int bits) {
    auto image = std::make_unique<CDibImage>();
    EXPECT_EQ(image->Create(w, h, bits), 1);
    return image;
  }

  // Borrowed pointers in the member order of PipelineImages; images a test has not made are passed
  // as null. Process builds the set anew on each call, so images can be swapped between frames.
  PipelineImages Images() const {
    return PipelineImages{image8.get(),    image16.get(),    image24.get(),     image32.get(),   image48.get(),
                          image64.get(),   sharpenSource.get(), maskDark8.get(),   maskWhite8.get(), maskDark16.get(),
                          maskWhite16.get(), hotMap8.get(),  deadMap8.get(),    hotMap16.get(),  deadMap16.get(),
                          defectWork8.get(), defectWork16.get()};
  }

  // One frame on a copy of the live settings, as the camera runs it.
  void Process() { pipeline.Process(live, Images(), maskLock, host); }

  int32_t Phase() const { return MirroredPhase(live.image.bayerMode, live.mirrorH != 0, live.mirrorV != 0); }

  FramePipeline pipeline;
  // Declared before `host`, which refers to it, so it is built first and destroyed last. Values
  // written back during one frame are what the next Process call starts from.
  FrameSettings live;
  RecordingHost host{live};
  platform::CriticalSection maskLock;
  std::unique_ptr<CDibImage> image8, image16, image24, image32, image48, image64, sharpenSource;
  std::unique_ptr<CDibImage> maskDark8, maskWhite8, maskDark16, maskWhite16;
  std::unique_ptr<CDibImage> hotMap8, deadMap8, hotMap16, deadMap16, defectWork8, defectWork16;
};
