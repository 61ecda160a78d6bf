// A camera object with its images made by hand, isolated from the machine's
// settings and shared memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "camera/zintor.h"
#include "image/dib_image.h"
#include "imaging/frame_pipeline.h"
#include "platform/file.h"

class CameraTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string tag =
        std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("ZINTOR_SHARED_SECTION", ("zintor_imaging_" + tag).c_str(), 1);
    setenv("ZINTOR_REGISTRY", (platform::TemporaryDirectory() + "/zintor_imaging_registry_" + tag).c_str(), 1);
    camera = std::make_unique<CZintor>();
    camera->pipeline->SetPool(nullptr);
    // The defaults the settings restore when nothing is stored.
    camera->bayerMode = 3;
    camera->bayerGainRed = camera->bayerGainGreen = camera->bayerGainBlue = 100;
    camera->gamma = 100;
    for (Setting* g : {&camera->grayGainR, &camera->grayGainG1, &camera->grayGainG2, &camera->grayGainB}) *g = 128;
  }

  static std::unique_ptr<CDibImage> Image(int w, int h, int bits) {
    auto image = std::make_unique<CDibImage>();
    EXPECT_EQ(image->Create(w, h, bits), 1);
    return image;
  }

  std::unique_ptr<CZintor> camera;
};
