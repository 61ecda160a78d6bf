// Stops, closes and releases while frames flow, with the application's
// threads reading images at the same time. Meant for ThreadSanitizer too.
#include <atomic>
#include <thread>

#include "acquisition_fixture.h"

namespace {

using AcquisitionRace = AcquisitionFixture;

// Copies the output image over and over until told to stop.
class ImageReader {
 public:
  explicit ImageReader(int32_t handle) : handle_(handle), buffer_(kBytes) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (Zintor_GetImage(handle_, buffer_.data(), kBytes, 0) == 1) copies_.fetch_add(1);
      }
    });
  }
  ~ImageReader() {
    stop_.store(true);
    thread_.join();
  }
  int32_t Copies() const { return copies_.load(); }
  static constexpr int32_t kBytes = 160 * 3 * 120;

 private:
  const int32_t handle_;
  std::vector<uint8_t> buffer_;
  std::atomic<bool> stop_{false};
  std::atomic<int32_t> copies_{0};
  std::thread thread_;
};

TEST_F(AcquisitionRace, StopAndCloseWhileFramesFlow) {
  const int32_t h = OpenWith(160, 120);
  ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
  std::vector<uint8_t> callback(160 * 3 * 120);
  ImageReader reader(h);
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(PreviewInto(h, window_, callback, round % 2)) << round;
    EXPECT_EQ(round % 2 == 0 ? Zintor_StopPreview(h) : Zintor_Close(h), 1) << round;
    EXPECT_EQ(Camera(h).runMode.load(), 0);
    EXPECT_FALSE(Camera(h).acquisitionThread.Exists());
    ASSERT_EQ(Zintor_Trigger(h, window_, callback.data(), static_cast<int32_t>(callback.size()), 0), 1);
    Sim(0).FireTrigger();
    EXPECT_EQ(Zintor_Close(h), 1) << round;
  }
  EXPECT_GT(reader.Copies(), 0);
  EXPECT_EQ(Sim(0).OpenHandles(), 0);
}

TEST_F(AcquisitionRace, ReleaseWhileFramesFlow) {
  for (int round = 0; round < 4; ++round) {
    const int32_t h = OpenWith(160, 120);
    ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
    std::vector<uint8_t> callback(160 * 3 * 120);
    ASSERT_TRUE(PreviewInto(h, window_, callback, 1)) << round;
    Release(h);
    // Posted notifications may still name the released object's record;
    // they are never sent, so dropping them is all the window needs.
    while (NextFrameMessage(window_, 0)) {
    }
  }
  EXPECT_EQ(Sim(0).OpenHandles(), 0);
}

// Two application threads steering one instance: neither the modes nor the
// thread get mixed up, and nothing deadlocks.
TEST_F(AcquisitionRace, ConcurrentStartsAndStops) {
  const int32_t h = OpenWith(160, 120, 8);
  ASSERT_EQ(Zintor_SetPreviewWindow(h, nullptr, 0, 0, 0, 0), 1);
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    while (!stop.load()) Zintor_StopPreview(h);
  });
  for (int i = 0; i < 20; ++i) {
    Zintor_StartPreview(h);
    uint8_t pixel[160 * 120];
    Zintor_GetImage(h, pixel, sizeof pixel, 1);
  }
  stop.store(true);
  stopper.join();
  EXPECT_EQ(Zintor_StopPreview(h), 1);
  EXPECT_EQ(Camera(h).runMode.load(), 0);
  EXPECT_FALSE(Camera(h).acquisitionThread.Exists());
  EXPECT_EQ(Zintor_SnapShot(h, nullptr, 0, 0), 1) << "the camera is free again";
}

}  // namespace
