// A camera instance ready for acquisition tests: a small capture window by
// default (frames are cheap), and waits for frame notifications with bounds.
#pragma once

#include <chrono>
#include <optional>
#include <tuple>
#include <vector>

#include "camera_fixture.h"
#include "image/dib_image.h"

class AcquisitionFixture : public CameraFixture {
 protected:
  static constexpr uint32_t kFrameWaitMs = 10000;

  // A fresh instance with a `width` x `height` window at (x, y) and colour mode `bits`.
  int32_t OpenWith(int32_t width, int32_t height, int32_t bits = 24, int32_t x = 0, int32_t y = 0) {
    const int32_t h = Open();
    EXPECT_EQ(Zintor_SetCaptureWindowEx(h, sensor::kWidth, x, width, sensor::kHeight, y, height), 1);
    EXPECT_EQ(Zintor_SetColorMode(h, bits), 1);
    EXPECT_EQ(Zintor_SetWaitTime(h, 1), 1);
    return h;
  }

  // The next 0x8002 on `window` within the bound; error notifications are skipped.
  static std::optional<platform::WindowMessage> NextFrameMessage(platform::WindowHandle window,
                                                                 uint32_t timeoutMs = kFrameWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      platform::WindowMessage message;
      const uint32_t wait = static_cast<uint32_t>(std::max<int64_t>(left.count(), 0));
      if (!platform::GetWindowMessage(window, &message, wait)) return std::nullopt;
      if (message.message == kMessageFrame) return message;
    }
  }

  // Waits for a frame notification with lParam `code` (0: a delivered frame).
  static bool WaitForFrameCode(platform::WindowHandle window, int64_t code, uint32_t timeoutMs = kFrameWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const auto message = NextFrameMessage(window, static_cast<uint32_t>(left.count()));
      if (!message) return false;
      if (message->lParam == code) return true;
    }
  }

  // Callback preview into `buffer`, up to its first delivered frame.
  static bool PreviewInto(int32_t h, platform::WindowHandle target, std::vector<uint8_t>& buffer, int32_t rowOrder) {
    return Zintor_CallBackPreview(h, target, buffer.data(), static_cast<int32_t>(buffer.size()), rowOrder) == 1 &&
           WaitForFrameCode(target, 0);
  }

  // The frame record as the frame threads last wrote it.
  static ZintorFrameInfo FrameInfoOf(CZintor& camera) {
    platform::CriticalSectionGuard frame(camera.frameLock);
    return camera.LastFrameInfo();
  }
  // Checks that the frame notifications' wParams are records of the camera
  // object, one of its own for each frame: a frame never rewrites the
  // record the application may still be reading for the frame before.
  static void ExpectOwnRecordPerFrame(CZintor& camera, const std::vector<uint64_t>& wParams) {
    const uint64_t first = reinterpret_cast<uint64_t>(camera.frameInfo.data());
    const uint64_t end = reinterpret_cast<uint64_t>(camera.frameInfo.data() + camera.frameInfo.size());
    for (size_t i = 0; i < wParams.size(); ++i) {
      EXPECT_TRUE(wParams[i] >= first && wParams[i] < end) << "frame " << i << " posts a record of the camera";
      if (i > 0) {
        EXPECT_NE(wParams[i], wParams[i - 1]) << "frame " << i << " posts its own record";
      }
    }
  }
  static auto Fields(const ZintorFrameInfo& i) {
    return std::make_tuple(i.size, i.width, i.height, i.bits, i.rate, i.reserved, i.buffer);
  }

  // The output image as rowOrder 0 delivers it: the last memory row first.
  static std::vector<uint8_t> BottomUp(const CDibImage& image) {
    std::vector<uint8_t> bytes(image.ImageBytes());
    for (int32_t row = 0; row < image.height; ++row) {
      std::copy_n(image.Row(image.height - 1 - row), image.stride, bytes.data() + size_t(row) * image.stride);
    }
    return bytes;
  }

  static std::vector<uint8_t> Pixels(const CDibImage& image) {
    return std::vector<uint8_t>(image.bits, image.bits + image.ImageBytes());
  }
};
