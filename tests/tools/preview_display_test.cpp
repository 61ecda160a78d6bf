// zintor preview on an X server: the program opens its own window, hands it
// to the SDK and closes it cleanly, whether or not frames come.
#include <cstdlib>

#include "cli_runner.h"
#include "platform/xvfb_server.h"

namespace {

using PreviewDisplayTest = CliTest;

TEST_F(PreviewDisplayTest, OwnWindowOnTheServerOfDisplay) {
  XvfbServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  const CliResult result = Run({"preview", "--seconds", "0.3", "-s", "window=0,0,64,32"},
                               {{"DISPLAY", std::getenv("DISPLAY")}});
  ASSERT_NE(result.status, -1) << "the program must end by itself";
  EXPECT_EQ(result.err.find("no X server answered"), std::string::npos) << result.err;
  if (result.status == 0) {
    EXPECT_EQ(result.out.compare(0, 14, "preview done: "), 0) << result.out;
  } else {
    EXPECT_NE(result.err.find("Zintor_SetPreviewWindow failed: code "), std::string::npos) << result.err;
  }
}

TEST_F(PreviewDisplayTest, UnreachableServerFallsBackToNoWindow) {
  const CliResult result = Run({"preview", "--seconds", "0.3"}, {{"DISPLAY", ":999"}});
  ASSERT_NE(result.status, -1);
  EXPECT_NE(result.err.find("no X server answered; the preview runs without a window"), std::string::npos)
      << result.err;
}

}  // namespace
