/*
 * Checks that the packet log stays within its capacity by discarding the oldest entries and
 * counting what it discards. The first test drives a log directly; the others produce entries by
 * opening and closing device handles and inspect the log inside the simulated camera.
 */
#include "simcam/packet_log.h"

#include <gtest/gtest.h>

#include "raw_device.h"
#include "sim_test_support.h"

namespace {

using simtest::RawDevice;

// The handle serves as a serial number, so the order of the survivors can be read off.
simcam::LogEntry Entry(uint64_t handle) {
  simcam::LogEntry entry;
  entry.handle = handle;
  return entry;
}

std::vector<uint64_t> Handles(const std::vector<simcam::LogEntry>& entries) {
  std::vector<uint64_t> handles;
  for (const auto& entry : entries) handles.push_back(entry.handle);
  return handles;
}

TEST(PacketLog, KeepsTheNewestEntriesInOrderAndCountsTheRest) {
  simcam::PacketLog log(3);
  for (uint64_t h = 1; h <= 7; ++h) log.Append(Entry(h));
  // Seven entries into room for three push out 1 to 4, hence four dropped.
  EXPECT_EQ(Handles(log.Entries()), (std::vector<uint64_t>{5, 6, 7}));
  EXPECT_EQ(log.dropped(), 4u);

  log.SetCapacity(2);  // shrinking keeps the newest
  EXPECT_EQ(Handles(log.Entries()), (std::vector<uint64_t>{6, 7}));
  // Entry 5 is lost by shrinking and counts like any other loss: 4 + 1.
  EXPECT_EQ(log.dropped(), 5u);
  log.SetCapacity(4);  // growing keeps everything and makes room
  log.Append(Entry(8));
  log.Append(Entry(9));
  log.Append(Entry(10));
  // 8 and 9 fill the four places beside 6 and 7; 10 then pushes out 6.
  EXPECT_EQ(Handles(log.Entries()), (std::vector<uint64_t>{7, 8, 9, 10}));

  log.Clear();
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(log.dropped(), 0u);
  EXPECT_EQ(log.capacity(), 4u);
  simcam::PacketLog none(0);
  none.Append(Entry(1));
  EXPECT_TRUE(none.Entries().empty());
  // With no room at all an entry is dropped at once, but still counted.
  EXPECT_EQ(none.dropped(), 1u);
}

class SimCameraLogTest : public simtest::SimulatedCameraTest {};

// Probes of a slot without a camera are logged too; they must not pile up.
TEST_F(SimCameraLogTest, AnAbsentSlotProbedForeverKeepsASmallLog) {
  simcam::SimCamera& absent = camera(5);
  ASSERT_FALSE(absent.Present());
  const size_t probes = 3 * simcam::kDefaultLogEntries;
  for (size_t i = 0; i < probes; ++i) EXPECT_FALSE(RawDevice(5).IsOpen());
  EXPECT_EQ(absent.LogSize(), simcam::kDefaultLogEntries);
  // A failed open adds one entry, so a third of the probes remain and two thirds are dropped.
  EXPECT_EQ(absent.LogDropped(), probes - simcam::kDefaultLogEntries);
  EXPECT_EQ(absent.Counters().openFailures, probes);
}

TEST_F(SimCameraLogTest, CaptureKeepsTheWholeHistoryUntilPowerOn) {
  const size_t opens = simcam::kDefaultLogEntries;  // an open and a close each
  camera().CaptureLog(4 * opens);
  // The temporary closes its handle at the end of the statement, which gives the second entry per
  // round.
  for (size_t i = 0; i < opens; ++i) EXPECT_TRUE(RawDevice().IsOpen());
  const auto log = Log();
  ASSERT_EQ(log.size(), 2 * opens);
  EXPECT_EQ(camera().LogDropped(), 0u);
  EXPECT_EQ(log.front().kind, simcam::LogKind::Open);
  EXPECT_EQ(log.back().kind, simcam::LogKind::Close);
  EXPECT_EQ(simcam::CountKind(log, simcam::LogKind::Open), opens);

  // Configuring powers the cameras on afresh, which empties the log and ends the larger capture
  // capacity.
  simcam::Simulator::Instance().Configure(simtest::FastConfig());
  EXPECT_EQ(camera().LogCapacity(), simcam::kDefaultLogEntries);
  EXPECT_EQ(camera().LogSize(), 0u);
}

}  // namespace
