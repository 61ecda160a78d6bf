/*
 * Checks scheduled and random faults at two levels. The first tests parse a plan's text and draw
 * from it frame by frame without a camera. The fixture tests then hand plans to a simulated camera
 * and read frames through raw driver calls, where a read that reaches the camera uses up one frame
 * number of the plan. Results are judged by the read's return value and byte count, by the
 * camera's counters, and by the checks that recognise a frame the camera produced. The last test
 * passes the plan through the environment instead, and has to put the simulator back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "protocol/sensor_registers.h"
#include "raw_device.h"
#include "sim_test_support.h"
#include "simcam/fault_plan.h"

namespace {

using simcam::FaultKind;
using simcam::FaultPlan;
using simcam::InjectedFault;
using simtest::RawDevice;

// The faults a plan gives to its first `frames` reads, as "kind:arg@frame".
std::string Faults(FaultPlan plan, uint32_t frames) {
  // Indexed by the numeric value of FaultKind, so the order must follow the enum.
  static const char* const kNames[] = {"drop", "corrupt", "truncate", "delay", "unplug"};
  std::string text;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    InjectedFault fault;
    // Next moves the plan on by one frame even when it reports no fault, which keeps the loop
    // counter equal to the plan's frame number.
    if (!plan.Next(&fault)) continue;
    text += std::string(kNames[static_cast<int>(fault.kind)]) + ":" + std::to_string(fault.arg) + "@" +
            std::to_string(frame) + " ";
  }
  return text;
}

TEST(FaultPlanTest, TextForms) {
  // A scheduled entry is kind@frame with an optional :argument, and entries may come in any frame
  // order. Left-out arguments become 1 for corrupt, 50 for truncate, 5 for delay and 0 for unplug.
  // A random entry is random:rate:seed with an optional list of kinds. Where both apply to a frame
  // the scheduled one wins: with random unplugs at rate 1 and delay@1:7, frame 1 gets the delay.
  const struct {
    const char* text;
    const char* faults;  // of the first 8 frames; nullptr: not understood
  } cases[] = {
      {"", ""},
      {"drop@1", "drop:0@1 "},
      {"corrupt@0:5,truncate@2,delay@3:200,unplug@4", "corrupt:5@0 truncate:50@2 delay:200@3 unplug:0@4 "},
      {"unplug@7:100,truncate@6:10,corrupt@5", "corrupt:1@5 truncate:10@6 unplug:100@7 "},
      {"delay@2", "delay:5@2 "},
      {"random:0:9", ""},
      {"random:1:9:drop", "drop:0@0 drop:0@1 drop:0@2 drop:0@3 drop:0@4 drop:0@5 drop:0@6 drop:0@7 "},
      {"random:1:9:unplug,delay@1:7", "unplug:50@0 delay:7@1 unplug:50@2 unplug:50@3 unplug:50@4 unplug:50@5 "
                                      "unplug:50@6 unplug:50@7 "},
      {"drop@1:2", nullptr},         // drop takes no argument
      {"truncate@1:100", nullptr},   // a whole frame is no truncation
      {"drop", nullptr},
      {"drop@", nullptr},
      {"drop@-1", nullptr},
      {"smash@1", nullptr},
      {"drop@1,", nullptr},
      {"random:1.5:1", nullptr},
      {"random:0.1", nullptr},
      {"random:0.1:1:drop+melt", nullptr},
      {"random:0.1:1,random:0.2:2", nullptr},
      {"delay@1:5:6", nullptr},
  };
  for (const auto& c : cases) {
    FaultPlan plan;
    EXPECT_EQ(plan.Parse(c.text), c.faults != nullptr) << c.text;
    // Text that is not understood must also leave the plan without faults, even when its first
    // entry was valid, as in "drop@1,".
    EXPECT_EQ(Faults(plan, 8), c.faults != nullptr ? c.faults : "") << c.text;
  }
}

TEST(FaultPlanTest, RandomFaultsAreSeededAtTheirRateAndOfTheListedKinds) {
  FaultPlan a, b, c;
  ASSERT_TRUE(a.Parse("random:0.25:42:drop+delay"));
  ASSERT_TRUE(b.Parse("random:0.25:42:drop+delay"));
  ASSERT_TRUE(c.Parse("random:0.25:43:drop+delay"));
  // Faults takes its plan by value, so these calls do not advance a, and the loop below starts at
  // its first frame.
  EXPECT_EQ(Faults(a, 400), Faults(b, 400));
  EXPECT_NE(Faults(a, 400), Faults(c, 400));
  int struck = 0;
  int kinds[simcam::kFaultKinds] = {};
  for (int i = 0; i < 20000; ++i) {
    InjectedFault fault;
    if (!a.Next(&fault)) continue;
    ++struck;
    ++kinds[static_cast<int>(fault.kind)];
  }
  // A rate of 0.25 over 20000 frames gives 5000 expected faults with a standard deviation of about
  // 61, so 300 leaves nearly five deviations. The seed is fixed, so the count does not vary
  // between runs.
  EXPECT_NEAR(struck, 5000, 300);
  // The two listed kinds add up to all the faults, so no unlisted kind was drawn.
  EXPECT_EQ(kinds[static_cast<int>(FaultKind::Drop)] + kinds[static_cast<int>(FaultKind::Delay)], struck);
  // An even choice gives each kind about half of the faults; a third is a loose lower limit.
  EXPECT_GT(kinds[static_cast<int>(FaultKind::Drop)], struck / 3);
  EXPECT_GT(kinds[static_cast<int>(FaultKind::Delay)], struck / 3);
}

// Raw frame reads of 1024 samples from a streaming camera.
class FaultInjectionTest : public simtest::SimulatedCameraTest {
 protected:
  // Serves both as the transfer size in pixels and as the read length in bytes, which agree while
  // a sample takes one byte.
  static constexpr uint32_t kBytes = 1024;
  void SetUp() override {
    SimulatedCameraTest::SetUp();
    // Puts the sensor into streaming; without it no frame is sent and reads run into the driver
    // timeout.
    camera().SetSensorRegister(sensor::kRegReset, 0x10DC);
    camera().SetFrameStamps(true);
    ASSERT_TRUE(device_.SetTransferPixels(kBytes));
  }
  bool Read(uint32_t* returned = nullptr) { return device_.ReadFrame(kBytes, returned); }
  void SetDriverTimeout(uint32_t ms) {
    // The timeout is stored low byte first from byte 4, and byte 0 has to be 1 for the driver to
    // accept the block. Two bytes are filled in, so ms can go up to 65535; 50 gives 50, 0.
    uint8_t block[44] = {1, 0, 0, 0, static_cast<uint8_t>(ms), static_cast<uint8_t>(ms >> 8)};
    ASSERT_TRUE(device_.Control(driver::IOCTL_SET_TIMEOUT, block, 44, nullptr, 0));
  }
  // The cast drops fractions, so 40.9 ms counts as 40 and a lower bound checked with this is never
  // met too early.
  static int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
  RawDevice device_;
};

TEST_F(FaultInjectionTest, StampedFramesAreTellApartAndKnownToTheCamera) {
  ASSERT_TRUE(Read());
  // A copy is needed because the next read overwrites device_.frame.
  const std::vector<uint8_t> first = device_.frame;
  ASSERT_TRUE(Read());
  EXPECT_NE(first, device_.frame);
  EXPECT_TRUE(camera().IsProducedFrame(first.data(), first.size()));
  EXPECT_TRUE(camera().IsProducedFrame(device_.frame.data(), device_.frame.size()));
  uint32_t firstNumber = 0, secondNumber = 0;
  ASSERT_TRUE(simcam::CheckFrameStamp(first.data(), first.size(), &firstNumber));
  ASSERT_TRUE(simcam::CheckFrameStamp(device_.frame.data(), device_.frame.size(), &secondNumber));
  EXPECT_EQ(secondNumber, firstNumber + 1);
  // A frame that mixes the two reads is neither.
  std::vector<uint8_t> mixed = device_.frame;
  // The first 512 bytes stay from the second read and the last 512 come from the first, as in a
  // buffer torn between two frames.
  std::copy(first.begin() + kBytes / 2, first.end(), mixed.begin() + kBytes / 2);
  EXPECT_FALSE(camera().IsProducedFrame(mixed.data(), mixed.size()));
  EXPECT_FALSE(simcam::CheckFrameStamp(mixed.data(), mixed.size()));
  mixed = first;
  // A single flipped bit in byte 341, away from both ends, must break the stamp check, so the
  // check covers the content as well.
  mixed[kBytes / 3] ^= 1;
  EXPECT_FALSE(simcam::CheckFrameStamp(mixed.data(), mixed.size()));
  // The length counts too: an intact frame cut by one byte is not recognised.
  EXPECT_FALSE(camera().IsProducedFrame(first.data(), first.size() - 1));
}

// Without stamps or effects a frame is copied and hashed in one pass; the
// camera knows it all the same, and a changed byte anywhere makes it unknown.
TEST_F(FaultInjectionTest, UnstampedFramesAreKnownToTheCamera) {
  camera().SetFrameStamps(false);
  ASSERT_TRUE(Read());
  std::vector<uint8_t> frame = device_.frame;
  EXPECT_TRUE(camera().IsProducedFrame(frame.data(), frame.size()));
  // Tries the first byte, byte 515 and the last byte, so that damage at the edges and at an uneven
  // offset inside is noticed. The second XOR restores the byte, leaving one wrong byte at a time.
  for (size_t at : {size_t{0}, size_t{kBytes / 2 + 3}, size_t{kBytes - 1}}) {
    frame[at] ^= 0x10;
    EXPECT_FALSE(camera().IsProducedFrame(frame.data(), frame.size())) << at;
    frame[at] ^= 0x10;
  }
}

TEST_F(FaultInjectionTest, EachKindStrikesItsFrameAndIsCounted) {
  // The reads below must stay in step with this plan: read 0 is clean, reads 1 to 4 meet the first
  // four faults, read 5 is clean and read 6 unplugs the camera.
  ASSERT_TRUE(camera().InjectFaults("drop@1,corrupt@2:5,truncate@3:25,delay@4:40,unplug@6:60"));
  ASSERT_TRUE(Read());  // frame 0
  const std::vector<uint8_t> good = device_.frame;

  EXPECT_FALSE(Read()) << "drop";
  // ReadFrame fills the buffer with 0xCC before the transfer, so bytes that were not written can
  // be told from data.
  EXPECT_EQ(device_.frame, std::vector<uint8_t>(kBytes, 0xCC)) << "a dropped transfer writes nothing";

  EXPECT_FALSE(Read()) << "corrupt: the driver reports the CRC error";
  // Unlike a drop, a corrupt transfer fails but still leaves its damaged data in the buffer.
  EXPECT_FALSE(camera().IsProducedFrame(device_.frame.data(), kBytes));
  EXPECT_FALSE(simcam::CheckFrameStamp(device_.frame.data(), kBytes));
  int differing = 0;
  // The stamps of the two frames differ in their low bytes, the rest only where damaged.
  for (uint32_t i = 4; i < kBytes - 4; ++i) differing += device_.frame[i] != good[i];
  EXPECT_GE(differing, 1);
  // The argument 5 is an upper bound for the damage seen here, since the four bytes at either end
  // are not compared.
  EXPECT_LE(differing, 5);

  uint32_t returned = 0;
  EXPECT_TRUE(Read(&returned)) << "truncate";
  // The argument is the percentage kept: 25 of 1024 bytes is 256. The transfer itself succeeds, so
  // the byte count is the only sign of the loss.
  EXPECT_EQ(returned, kBytes / 4);

  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Read(&returned)) << "delay";
  EXPECT_GE(MsSince(start), 40);
  EXPECT_EQ(returned, kBytes);
  EXPECT_TRUE(camera().IsProducedFrame(device_.frame.data(), kBytes));
  ASSERT_TRUE(Read());  // frame 5

  EXPECT_FALSE(Read()) << "unplug";
  EXPECT_FALSE(camera().Present());
  EXPECT_FALSE(device_.Send(driver::CMD_REQUEST_FRAME)) << "handles opened before are gone";
  EXPECT_FALSE(RawDevice().IsOpen());
  // An unplug with a non-zero argument ends by itself. The old handle stays dead, so a new one is
  // opened to see that the camera is back.
  ASSERT_TRUE(simtest::WaitUntil([] { return camera().Present(); }));
  RawDevice again;
  EXPECT_TRUE(again.IsOpen()) << "plugged in again";

  const simcam::CameraCounters counters = camera().Counters();
  EXPECT_EQ(counters.faults.Of(FaultKind::Drop), 1u);
  EXPECT_EQ(counters.faults.Of(FaultKind::Corrupt), 1u);
  EXPECT_EQ(counters.faults.Of(FaultKind::Truncate), 1u);
  EXPECT_EQ(counters.faults.Of(FaultKind::Delay), 1u);
  EXPECT_EQ(counters.faults.Of(FaultKind::Unplug), 1u);
  EXPECT_EQ(counters.faults.Total(), 5u);
  EXPECT_EQ(counters.transferFailures, 2u) << "drop and corrupt";
  EXPECT_EQ(counters.shortTransfers, 1u);
  // Frames 0, 4 and 5 count as delivered. The truncated one is counted as short instead, and the
  // unplugged read is in none of these three counters.
  EXPECT_EQ(counters.framesDelivered, 3u);
}

TEST_F(FaultInjectionTest, DelayBeyondTheDriverTimeoutFails) {
  SetDriverTimeout(50);
  ASSERT_TRUE(camera().InjectFaults("delay@0:5000"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Read());
  // Allows 5 ms below the 50 ms timeout. The upper limit of 2000 shows that the read did not sit
  // out the 5000 ms delay.
  EXPECT_GE(MsSince(start), 45);
  EXPECT_LT(MsSince(start), 2000);
  // The fault belonged to frame 0 and is used up, so a timed-out read does not block the next one.
  EXPECT_TRUE(Read());
}

TEST_F(FaultInjectionTest, UnplugWithoutReplugStaysAwayUntilPluggedIn) {
  ASSERT_TRUE(camera().InjectFaults("unplug@0"));
  EXPECT_FALSE(Read());
  // Gives a replug that should not happen time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(camera().Present());
  EXPECT_FALSE(RawDevice().IsOpen());
  camera().SetPresent(true);
  EXPECT_TRUE(RawDevice().IsOpen());
}

TEST_F(FaultInjectionTest, TextNotUnderstoodLeavesNoPlan) {
  ASSERT_TRUE(camera().InjectFaults("drop@0"));
  EXPECT_FALSE(camera().InjectFaults("drop@0,oops"));
  // Neither the earlier drop@0 nor the valid first half of the refused text may strike this frame.
  EXPECT_TRUE(Read());
  EXPECT_EQ(camera().Counters().faults.Total(), 0u);
}

TEST(FaultEnvironmentTest, EnvironmentPlanReachesEveryCamera) {
  setenv("ZINTOR_SIM_SLOTS", "0,2", 1);
  setenv("ZINTOR_SIM_TIMING", "fast", 1);
  setenv("ZINTOR_SIM_FAULTS", "drop@0", 1);
  // The variables take effect here, so they have to be set before this call.
  simcam::Simulator::Instance().ResetFromEnvironment();
  for (int32_t slot : {0, 2}) {
    simtest::Camera(slot).SetSensorRegister(sensor::kRegReset, 0x10DC);
    RawDevice device(slot);
    ASSERT_TRUE(device.SetTransferPixels(1024));
    // Each camera counts its own frames, so drop@0 strikes the first read of slot 0 and again that
    // of slot 2.
    EXPECT_FALSE(device.ReadFrame(1024)) << slot;
    EXPECT_TRUE(device.ReadFrame(1024)) << slot;
    EXPECT_EQ(simtest::Camera(slot).Counters().faults.Of(FaultKind::Drop), 1u);
  }
  // Tests in one process share the simulator and the environment; both must go back to their
  // defaults or later tests would inherit the faults.
  for (const char* name : {"ZINTOR_SIM_SLOTS", "ZINTOR_SIM_TIMING", "ZINTOR_SIM_FAULTS"}) unsetenv(name);
  simcam::Simulator::Instance().ResetFromEnvironment();
}

}  // namespace
