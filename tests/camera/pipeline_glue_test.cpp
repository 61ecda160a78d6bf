/*
 * Exercises the exchange between a camera object and its frame pipeline, on cameras built directly
 * and without starting a preview. Values go in through UpdateSettings, the device object or the
 * pipeline host, and are read back from copies taken afterwards. Automatic results land in the
 * camera's shared settings, while a frame is processed with the settings copy handed to it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera/camera_fixture.h"
#include "camera/camera_pipeline_host.h"
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "imaging/frame_pipeline.h"

namespace {

using PipelineGlue = CameraFixture;

TEST_F(PipelineGlue, MissingAnalogSettingsTakeTheMirrorsFromTheSensor) {
  CZintor camera;
  // The value 7 is neither 0 nor 1, the values set on the device below, so it shows which source
  // the mirrors came from.
  camera.UpdateSettings([](settings::CameraSettings& s) { s.analog.mirrorV = s.analog.mirrorH = 7; });
  EXPECT_EQ(camera.DeviceAnalogDefaults().mirrorV, 7) << "no device: the mirrors stay";
  camera.device = std::make_unique<CZintor7200KVNXRSdk>();
  // The two mirrors differ in each pair, so swapping vertical and horizontal would fail in both
  // rounds.
  for (const auto& [v, h] : {std::pair{0, 1}, std::pair{1, 0}}) {
    camera.device->SetMirrorV(v);
    camera.device->SetMirrorH(h);
    const settings::AnalogSettings defaults = camera.DeviceAnalogDefaults();
    EXPECT_EQ(defaults.mirrorV, v);
    EXPECT_EQ(defaults.mirrorH, h);
    EXPECT_EQ(defaults.globalGain, 64);
    EXPECT_EQ(defaults.gainGreen2, 64);
    EXPECT_EQ(defaults.exposureLines, 2600);
    EXPECT_EQ(defaults.autoIris, 0);
  }
}

TEST_F(PipelineGlue, AutomaticResultsReachTheCameraSettings) {
  CZintor camera;
  CameraPipelineHost host(camera);
  // One automatic gain is written to the global gain and all four channel gains.
  host.StoreIrisGain(12);
  host.StoreIrisExposure(900);
  // Eight distinct values show where each index ends up: 1 to 4 become the gains in the order G1,
  // R, B, G2, and 5 to 8 the offsets in that same order.
  const int32_t coefficients[kGrayClasses] = {1, 2, 3, 4, 5, 6, 7, 8};
  host.StoreGrayCoefficients(coefficients);
  // Set to 1 so that a single count down brings it to 0.
  camera.UpdateSettings([](settings::CameraSettings& s) { s.gray.grayGainAuto = 1; });
  host.CountDownGrayGainAuto();
  const settings::CameraSettings s = camera.Settings();
  const settings::AnalogSettings& a = s.analog;
  EXPECT_EQ(std::vector<int32_t>({a.globalGain, a.gainRed, a.gainGreen1, a.gainGreen2, a.gainBlue, a.exposureLines}),
            (std::vector<int32_t>{12, 12, 12, 12, 12, 900}));
  const settings::GraySettings& g = s.gray;
  EXPECT_EQ(std::vector<int32_t>({g.grayGainG1, g.grayGainR, g.grayGainB, g.grayGainG2, g.grayOffsetG1, g.grayOffsetR,
                                  g.grayOffsetB, g.grayOffsetG2, g.grayGainAuto}),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
  EXPECT_EQ(host.Iris(), nullptr) << "no device object, no iris";
}

TEST_F(PipelineGlue, FrameRunsOnItsCopyAndWhiteBalanceWritesBack) {
  CZintor camera;
  camera.image8 = std::make_unique<CDibImage>();
  camera.image24 = std::make_unique<CDibImage>();
  ASSERT_EQ(camera.image8->Create(10, 8, 8), 1);
  ASSERT_EQ(camera.image24->Create(10, 8, 24), 1);
  // Phase 0: even rows G B, odd rows R G.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 10; ++c) camera.image8->Row(r)[c] = (r % 2) == (c % 2) ? 100 : (r % 2) ? 20 : 200;
  camera.UpdateSettings([](settings::CameraSettings& s) {
    s.format.colorMode = 2;
    s.format.subSampleMode = 17;
    s.image.bayerMode = 0;
    s.image.gamma = 100;
    s.image.bayerGainAuto = s.image.bayerGainOnce = s.image.bayerGainOnceArmed = 1;
  });
  const settings::CameraSettings frame = camera.Settings();
  camera.UpdateSettings([](settings::CameraSettings& s) { s.format.colorMode = 0; });  // after the copy
  camera.Pipeline().SetPool(nullptr);
  camera.ProcessFrame(frame);
  const settings::ImageSettings image = camera.ImageSettingsCopy();
  // The gains are percentages that bring red and blue to the green level. Blue is 100 * 100 / 200
  // = 50. Red would be 100 * 100 / 20 = 500, but 400 is expected, so the gain is held below the
  // full ratio.
  EXPECT_EQ(image.bayerGainRed, 400);
  EXPECT_EQ(image.bayerGainGreen, 100);
  EXPECT_EQ(image.bayerGainBlue, 50);
  EXPECT_EQ(image.bayerGainAuto + image.bayerGainOnce + image.bayerGainOnceArmed, 0) << "Once ran";
  // Offset 2 in the pixel at column 5 is red. The pattern's red of 20 times the new gain of 400
  // percent gives 80, so the gains already apply to the frame they were measured on.
  EXPECT_EQ(camera.image24->Row(4)[3 * 5 + 2], 80) << "the colour mode of the frame's copy was used";
}

}  // namespace
