/*
 * Creates preview windows on the headless display and reads back what the platform recorded for
 * them. The fixture picks the display and opens a parent window before a test body runs, and
 * closes that parent afterwards. The tests cover child windows placed by a given rectangle,
 * top-level windows sized by the frame and centred, and requests that are refused. They also check
 * that a window and its registered class go away together.
 */
#include "display/preview_window.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/frame_geometry.h"
#include "display/preview_support.h"
#include "platform/screen.h"

namespace {

using display::PreviewWindow;
using display::PreviewWindowRequest;
using platform::WindowRect;

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display has to be chosen first, because the parent is already a window on it.
    platform::SelectDisplayForTesting(platform::DisplayKind::Headless);
    parent_ = CreateVisibleParent();
  }
  void TearDown() override { platform::DestroyPlatformWindow(parent_); }

  platform::WindowParams Params(const PreviewWindow& preview) {
    platform::WindowParams params;
    // This is EXPECT and not ASSERT because ASSERT needs a function returning void. On failure the
    // caller goes on with default parameters.
    EXPECT_TRUE(platform::GetWindowParams(preview.Handle(), &params));
    return params;
  }

  // A test that destroys the parent itself sets this to null, so that TearDown does not get the
  // dead handle.
  platform::WindowHandle parent_ = nullptr;
};

TEST_F(PreviewWindowTest, EveryWindowRegistersItsOwnClassNamedAfterItsOwner) {
  PreviewWindow a, b;
  ASSERT_TRUE(a.Create(PreviewWindowRequest{parent_, WindowRect{0, 0, 64, 48}, 0, 0, 0x00007f12345678abull}));
  ASSERT_TRUE(b.Create(PreviewWindowRequest{parent_, WindowRect{0, 0, 64, 48}, 0, 0, 0x00007f12345679abull}));
  const std::string& name = a.ClassName();
  // The prefix of 14 characters, the low 32 bits of the owner value as 8 hex digits and an
  // underscore make 23. Eight more hex digits bring the name to 31.
  EXPECT_EQ(name.substr(0, 23), "VideoRenderer_345678ab_");
  EXPECT_EQ(name.size(), 31u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 23), std::string::npos) << name;
  EXPECT_NE(a.ClassName(), b.ClassName());
  EXPECT_TRUE(platform::IsWindowClassRegistered(a.ClassName()));
  EXPECT_TRUE(platform::IsWindowClassRegistered(b.ClassName()));
  EXPECT_EQ(Params(a).className, a.ClassName());

  // Name and handle are saved now, since after Destroy the object reports an empty name and a null
  // handle.
  const std::string kept = a.ClassName();
  platform::WindowHandle handle = a.Handle();
  a.Destroy();
  EXPECT_FALSE(platform::IsWindowClassRegistered(kept));
  EXPECT_FALSE(platform::IsLiveWindow(handle));
  EXPECT_EQ(a.Handle(), nullptr);
  EXPECT_EQ(a.Context(), nullptr);
  EXPECT_TRUE(a.ClassName().empty());
  EXPECT_TRUE(platform::IsLiveWindow(b.Handle()));
}

TEST_F(PreviewWindowTest, AChildTakesTheGivenPlacementInItsParent) {
  PreviewWindow preview;
  // The 999 x 999 frame size must have no effect here: a child takes its client size, 320 x 240,
  // from the rectangle.
  ASSERT_TRUE(preview.Create(PreviewWindowRequest{parent_, WindowRect{12, 34, 320, 240}, 999, 999, 1}));
  const platform::WindowParams params = Params(preview);
  EXPECT_EQ(params.title, "ActiveMovie Window");
  EXPECT_EQ(params.style, 0x52000000u);
  EXPECT_EQ(params.childId, 6540);
  EXPECT_EQ(params.parent, parent_);
  EXPECT_EQ(params.rect.x, 12);
  EXPECT_EQ(params.rect.y, 34);
  WindowRect client;
  ASSERT_TRUE(platform::GetClientRect(preview.Handle(), &client));
  EXPECT_EQ(client.width, 320);
  EXPECT_EQ(client.height, 240);
  EXPECT_TRUE(platform::IsWindowVisible(preview.Handle()));
  EXPECT_EQ(platform::FocusWindow(), preview.Handle());
  EXPECT_NE(preview.Context(), nullptr);
}

TEST_F(PreviewWindowTest, ATopLevelWindowShowsTheSubsampledFrameCentred) {
  // Capture 3856 x 2764 in sub-sampling mode 2.
  const int32_t divisor = SubSampleDivisor(2);
  PreviewWindow preview;
  ASSERT_TRUE(preview.Create(PreviewWindowRequest{nullptr, WindowRect{0, 0, 3856, 2764}, 3856 / divisor,
                                                  2764 / divisor, 1}));
  WindowRect client;
  ASSERT_TRUE(platform::GetClientRect(preview.Handle(), &client));
  // 3856 / 4 = 964 and 2764 / 4 = 691. The client area follows the frame size, not the full-size
  // rectangle also passed in.
  EXPECT_EQ(client.width, 964);
  EXPECT_EQ(client.height, 691);
  const platform::WindowParams params = Params(preview);
  EXPECT_EQ(params.title, "Active Window");
  EXPECT_EQ(params.style, 0x16CF0000u);
  EXPECT_EQ(params.parent, nullptr);
  // Centring applies to the outer window, so the client size is first grown by the frame that this
  // style adds.
  WindowRect outer{0, 0, 964, 691};
  platform::AdjustWindowRect(&outer, params.style);
  EXPECT_EQ(params.rect.width, outer.width);
  EXPECT_EQ(params.rect.height, outer.height);
  const WindowRect screen = platform::ScreenRect();
  EXPECT_EQ(params.rect.x, (screen.width - outer.width) / 2);
  EXPECT_EQ(params.rect.y, (screen.height - outer.height) / 2);
  EXPECT_TRUE(platform::IsWindowVisible(preview.Handle()));
}

TEST_F(PreviewWindowTest, AWindowLargerThanTheScreenStartsAtItsCorner) {
  PreviewWindow preview;
  ASSERT_TRUE(preview.Create(PreviewWindowRequest{nullptr, WindowRect{0, 0, 1, 0}, 3856, 2764, 1}));
  const platform::WindowParams params = Params(preview);
  // Centring would give a negative position here, which would put the title bar off the screen.
  EXPECT_EQ(params.rect.x, 0);
  EXPECT_EQ(params.rect.y, 0);
}

TEST_F(PreviewWindowTest, RefusedRequestsLeaveNothingBehind) {
  PreviewWindow preview;
  // With no parent, an all-zero rectangle is refused although the frame size is valid. The test
  // above passes with a width of 1.
  EXPECT_FALSE(preview.Create(PreviewWindowRequest{nullptr, WindowRect{0, 0, 0, 0}, 964, 691, 1}));
  EXPECT_EQ(preview.Handle(), nullptr);
  EXPECT_TRUE(preview.ClassName().empty());

  // Making and destroying a window yields a handle that is not null but no longer live.
  platform::WindowHandle gone = platform::CreateMessageWindow();
  platform::DestroyPlatformWindow(gone);
  EXPECT_FALSE(preview.Create(PreviewWindowRequest{gone, WindowRect{0, 0, 10, 10}, 0, 0, 1}));
  EXPECT_EQ(preview.Handle(), nullptr);
  EXPECT_EQ(preview.Context(), nullptr);
  EXPECT_TRUE(preview.ClassName().empty());
}

TEST_F(PreviewWindowTest, MakingAnotherWindowDestroysTheFirst) {
  PreviewWindow preview;
  ASSERT_TRUE(preview.Create(PreviewWindowRequest{parent_, WindowRect{0, 0, 10, 10}, 0, 0, 1}));
  const std::string first = preview.ClassName();
  platform::WindowHandle handle = preview.Handle();
  ASSERT_TRUE(preview.Create(PreviewWindowRequest{parent_, WindowRect{0, 0, 10, 10}, 0, 0, 1}));
  EXPECT_FALSE(platform::IsLiveWindow(handle));
  // The second window may happen to get the same name. The class is then rightly registered again,
  // so the check applies only when the names differ.
  if (preview.ClassName() != first) {
    EXPECT_FALSE(platform::IsWindowClassRegistered(first));
  }
}

TEST_F(PreviewWindowTest, DestroyAfterTheWindowWentIsHarmless) {
  PreviewWindow preview;
  ASSERT_TRUE(preview.Create(PreviewWindowRequest{parent_, WindowRect{0, 0, 10, 10}, 0, 0, 1}));
  const std::string name = preview.ClassName();
  platform::DestroyPlatformWindow(parent_);  // takes the child along
  EXPECT_FALSE(platform::IsLiveWindow(preview.Handle()));
  // The window is already gone, but its class is still Destroy's to unregister.
  preview.Destroy();
  EXPECT_FALSE(platform::IsWindowClassRegistered(name));
  parent_ = nullptr;
}

}  // namespace
