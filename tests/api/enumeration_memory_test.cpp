// Enumerating again and again must not make the process grow: the simulated
// camera logs every probe, also of the slots without a camera.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "isolated_instance.h"
#include "zintor/ZintorSdk.h"

namespace {

// Each enumeration logs one failed open per empty slot: the first ones fill
// the logs, the rest must not grow them.
constexpr int kFillingEnumerations = static_cast<int>(simcam::kDefaultLogEntries) + 100;
constexpr int kEnumerations = 1500;
// Far below what keeping every probe would take (over 100 KB per enumeration).
constexpr long kAllowedGrowthBytes = 8L << 20;

// The address sanitizer holds freed memory in quarantine: the resident size
// says nothing there, the log sizes still do.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeTells = false;
#else
constexpr bool kResidentSizeTells = true;
#endif

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

using EnumerationMemory = IsolatedInstanceTest;

TEST_F(EnumerationMemory, ThousandsOfEnumerationsKeepTheProcessFlat) {
  const int32_t handle = Zintor_Initialize(nullptr);
  ASSERT_NE(handle, 0);
  static char names[32 * 256];
  for (int i = 0; i < kFillingEnumerations; ++i) ASSERT_EQ(Zintor_EnumDevice(handle, names), 1) << i;
  const long before = ResidentBytes();
  ASSERT_GT(before, 0);
  for (int i = 0; i < kEnumerations; ++i) ASSERT_EQ(Zintor_EnumDevice(handle, names), 1) << i;
  if (kResidentSizeTells) {
    EXPECT_LT(ResidentBytes() - before, kAllowedGrowthBytes);
  }
  for (int32_t slot = 0; slot < 32; ++slot) {
    const simcam::SimCamera& camera = simcam::Simulator::Instance().Camera(slot);
    EXPECT_LE(camera.LogSize(), simcam::kDefaultLogEntries) << slot;
  }
  EXPECT_GT(simcam::Simulator::Instance().Camera(31).LogDropped(), 0u);
  EXPECT_EQ(Zintor_Release(handle), 1);
}

}  // namespace
