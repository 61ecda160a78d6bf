// Operations of one instance called from several application threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "camera_fixture.h"

namespace {

// Two cameras give the selection thread something to switch between.
class ConfigLock : public CameraFixture {
 protected:
  std::vector<int32_t> Slots() const override { return {0, 1}; }
};

// Results inside the threads are ignored because they depend on the interleaving; the state is
// judged after the joins.
TEST_F(ConfigLock, WindowAndSelectionChangesOnOneHandleTakeTurns) {
  const int32_t h = Open();
  constexpr int kRounds = 16;
  std::thread windows([h] {
    for (int i = 0; i < kRounds; ++i) {
      // Widths run 640, 648, 656, 664; the last round, i = 15, has 15 % 4 = 3 and leaves 664, the
      // width expected below.
      Zintor_SetCaptureWindowEx(h, 3856, 0, 640 + 8 * (i % 4), 2764, 0, 480);
      Zintor_SetSubSample(h, i % 2);
      Zintor_SetColorMode(h, i % 2 ? 8 : 24);
    }
  });
  std::thread selection([h] {
    for (int i = 0; i < kRounds; ++i) {
      Zintor_SetDeviceNumber(h, i % 2);
      Zintor_SetCaptureWindowEx(h, 3856, 16, 1024, 2764, 8, 768);
      Zintor_SetHalfClock(h, i % 3);
    }
  });
  std::thread exposure([h] {
    int32_t ok = 0;
    for (int i = 0; i < kRounds; ++i) {
      Zintor_SetRealExposureTime(h, 20000 + i);
      Zintor_GetRealExposureTime(h, &ok);
    }
  });
  windows.join();
  selection.join();
  exposure.join();
  // Both threads' last windows are valid: whichever came last is the one in force.
  int32_t v[6] = {};
  ASSERT_EQ(Zintor_GetCaptureWindowEx(h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
  // A mixed pair such as 664 by 768 would mean that one thread's window was stored over half of
  // the other's.
  EXPECT_TRUE((v[2] == 664 && v[5] == 480) || (v[2] == 1024 && v[5] == 768)) << v[2] << "x" << v[5];
  EXPECT_EQ(Zintor_SetCaptureWindowEx(h, 3856, 0, 640, 2764, 0, 480), 1);
}

}  // namespace
