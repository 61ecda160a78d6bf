// The preview on a real X server (Xvfb unless DISPLAY names one): what
// DrawPreview draws is what the server shows.
#include <gtest/gtest.h>

#include "display/preview_support.h"
#include "platform/screen.h"
#include "platform/xvfb_server.h"
#include "zintor/ZintorHost.h"

namespace {

using platform::WindowRect;

// Gradients, with the first ten sensor rows red (white in gray) so a
// picture shows which way up it is.
std::unique_ptr<CDibImage> Frame(int32_t width, int32_t height, int32_t bitCount) {
  return MakeFrame(width, height, bitCount, [=](int32_t c, int32_t r, uint8_t* p) {
    if (bitCount == 8) {
      p[0] = uint8_t(r < 10 ? 255 : (c * 4 + r) & 0xFF);
      return;
    }
    p[0] = uint8_t(c * 255 / width), p[1] = uint8_t(r * 255 / height), p[2] = uint8_t(r < 10 ? 255 : 0);
  });
}

// The server's pixels match the frame scaled by `scale`, first row on top.
void ExpectFrameShown(const platform::WindowPixels& shown, int32_t left, int32_t top, const CDibImage& frame,
                      int32_t scale) {
  for (int32_t y = 0; y < frame.height * scale; ++y)
    for (int32_t x = 0; x < frame.width * scale; ++x) {
      const uint8_t* s = frame.Row(y / scale) + (x / scale) * frame.BytesPerPixel();
      const uint8_t* p = shown.At(left + x, top + y);
      const bool gray = frame.bitCount == 8;
      ASSERT_TRUE(p[0] == s[0] && p[1] == (gray ? s[0] : s[1]) && p[2] == (gray ? s[0] : s[2]))
          << "screen (" << left + x << "," << top + y << ")";
    }
}

class PreviewOnScreen : public OnScreenTest {};

TEST_F(PreviewOnScreen, ATopLevelPreviewShowsTheFrameCentredOnTheScreen) {
  auto frame = Frame(320, 240, 24);
  Preview preview;
  ASSERT_TRUE(preview.Open(nullptr, WindowRect{0, 0, 3856, 2764}, 320, 240));
  ASSERT_EQ(preview.Draw(*frame, 2), 1);

  platform::WindowPixels client;
  ASSERT_TRUE(platform::ReadScreenPixelsForTesting(preview.window.Handle(), &client));
  ASSERT_EQ(client.width, 320);
  ASSERT_EQ(client.height, 240);
  ExpectFrameShown(client, 0, 0, *frame, 1);

  // Without a window manager the client area sits right where the frame
  // would put it: centred outer rectangle, less border and caption.
  platform::WindowParams params;
  ASSERT_TRUE(platform::GetWindowParams(preview.window.Handle(), &params));
  WindowRect origin{0, 0, 0, 0};
  platform::AdjustWindowRect(&origin, params.style);
  platform::WindowPixels screen;
  ASSERT_TRUE(platform::ReadScreenPixelsForTesting(nullptr, &screen));
  WritePpm("preview_screen.ppm", screen);
  ExpectFrameShown(screen, params.rect.x - origin.x, params.rect.y - origin.y, *frame, 1);
}

TEST_F(PreviewOnScreen, AnEmbeddedPreviewScalesInsideTheToolkitWindow) {
  const uint64_t toolkit = platform::CreateForeignWindowForTesting(400, 300);
  ZintorWindow parent = ZintorHost_WrapNativeWindow(toolkit);
  ASSERT_NE(parent, nullptr);
  auto frame = Frame(90, 60, 8);
  Preview preview;
  ASSERT_TRUE(preview.Open(parent, WindowRect{20, 10, 180, 120}));
  ASSERT_EQ(preview.Draw(*frame, 0), 1);

  // The toolkit's window as the server shows it, the preview at its place inside.
  platform::WindowPixels inside;
  ASSERT_TRUE(platform::ReadScreenPixelsForTesting(parent, &inside));
  ASSERT_EQ(inside.width, 400);
  ExpectFrameShown(inside, 20, 10, *frame, 2);
  WritePpm("preview_embedded.ppm", inside);

  ZintorHost_DestroyWindow(parent);
  EXPECT_FALSE(platform::IsLiveWindow(preview.window.Handle()));
  EXPECT_TRUE(platform::NativeWindowExistsForTesting(toolkit));
  preview.window.Destroy();
  platform::DestroyForeignWindowForTesting(toolkit);
}

TEST_F(PreviewOnScreen, AWindowTheUserResizesGetsTheFrameScaledToItsNewSize) {
  auto frame = Frame(100, 80, 24);
  Preview preview;
  ASSERT_TRUE(preview.Open(nullptr, WindowRect{0, 0, 100, 80}, 100, 80));
  ASSERT_EQ(preview.Draw(*frame, 2), 1);
  EXPECT_EQ(preview.displayImage, nullptr) << "one to one";
  ASSERT_TRUE(platform::ResizeOnScreenForTesting(preview.window.Handle(), 200, 160));
  ASSERT_EQ(preview.Draw(*frame, 2), 1);
  ASSERT_NE(preview.displayImage, nullptr);
  EXPECT_EQ(preview.displayImage->width, 200);
  platform::WindowPixels shown;
  ASSERT_TRUE(platform::ReadScreenPixelsForTesting(preview.window.Handle(), &shown));
  ASSERT_EQ(shown.width, 200);
  ExpectFrameShown(shown, 0, 0, *frame, 2);
}

TEST_F(PreviewOnScreen, ClosingTheWindowStopsTheDrawing) {
  auto frame = Frame(64, 48, 24);
  Preview preview;
  ASSERT_TRUE(preview.Open(nullptr, WindowRect{0, 0, 64, 48}, 128, 96));
  ASSERT_EQ(preview.Draw(*frame, 2), 1);
  ASSERT_NE(preview.displayImage, nullptr);
  CDibImage* kept = preview.displayImage.get();
  ASSERT_TRUE(platform::SendCloseRequestForTesting(preview.window.Handle()));
  EXPECT_EQ(preview.Draw(*frame, 2), 0);
  EXPECT_EQ(preview.displayImage.get(), kept);
  EXPECT_FALSE(platform::IsWindowVisible(preview.window.Handle()));
  const std::string name = preview.window.ClassName();
  preview.window.Destroy();
  EXPECT_FALSE(platform::IsWindowClassRegistered(name));
}

}  // namespace
