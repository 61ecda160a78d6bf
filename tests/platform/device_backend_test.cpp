/*
 * Drives the device handle functions against recording backends and checks which backend a request
 * reaches. An open is matched by name prefix, the backend accepts or refuses it, and the returned
 * handle then leads later control and close calls to the same backend. The two recorders are
 * static and registered once, so what they recorded carries over from one test to the next. The
 * last test opens the simulated camera by its device name instead.
 */
#include "platform/device_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Records what reaches it; opens succeed for names ending in "ok".
class RecordingBackend : public platform::DeviceBackend {
 public:
  bool Open(platform::DeviceHandle handle, const std::string& name, uint32_t access, uint32_t shareMode) override {
    opened.push_back(name);
    lastAccess = access;
    lastShare = shareMode;
    // The length test comes first because size() - 2 would wrap round for a name shorter than two
    // characters.
    if (name.size() < 2 || name.compare(name.size() - 2, 2, "ok") != 0) return false;
    live.insert(handle);
    return true;
  }
  bool Control(platform::DeviceHandle handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
               uint32_t outputBytes, uint32_t* bytesReturned) override {
    // The count has to arrive as zero whatever the caller's variable held. One test passes 99 and
    // another passes no pointer at all, yet this code dereferences it both times.
    EXPECT_EQ(*bytesReturned, 0u);
    EXPECT_EQ(live.count(handle), 1u);
    lastCode = code;
    lastInput = input;
    lastInputBytes = inputBytes;
    *bytesReturned = outputBytes / 2;
    return output != nullptr;
  }
  // Erasing exactly one entry shows that the handle was open here and is closed once, not twice.
  void Close(platform::DeviceHandle handle) override { EXPECT_EQ(live.erase(handle), 1u); }

  std::vector<std::string> opened;
  std::set<platform::DeviceHandle> live;
  uint32_t lastAccess = 0, lastShare = 0, lastCode = 0, lastInputBytes = 0;
  const void* lastInput = nullptr;
};

// Registered for the whole test program: backends live as long as the process.
RecordingBackend& Short() {
  static RecordingBackend backend;
  // The comma expression makes registration part of a static's initialisation, so it runs on the
  // first call and is skipped when another test asks for the backend again.
  static const bool registered = (platform::RegisterDeviceBackend("\\\\.\\Recorder-", &backend), true);
  (void)registered;
  return backend;
}
RecordingBackend& Long() {
  static RecordingBackend backend;
  static const bool registered = (platform::RegisterDeviceBackend("\\\\.\\Recorder-Long", &backend), true);
  (void)registered;
  return backend;
}

TEST(DeviceBackend, RequestsReachTheBackendOfTheLongestPrefix) {
  RecordingBackend& shortBackend = Short();
  RecordingBackend& longBackend = Long();
  const platform::DeviceHandle a = platform::OpenDeviceHandle("\\\\.\\Recorder-ok", 0x40000000u, 2);
  // This name starts with both registered prefixes. The longer one must win even though the
  // shorter one was registered first.
  const platform::DeviceHandle b = platform::OpenDeviceHandle("\\\\.\\Recorder-Long-ok", 0x80000000u, 1);
  ASSERT_NE(a, platform::kInvalidDeviceHandle);
  ASSERT_NE(b, platform::kInvalidDeviceHandle);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(shortBackend.opened.back(), "\\\\.\\Recorder-ok");
  EXPECT_EQ(shortBackend.lastAccess, 0x40000000u);
  EXPECT_EQ(longBackend.opened.back(), "\\\\.\\Recorder-Long-ok");
  EXPECT_EQ(longBackend.lastShare, 1u);

  uint32_t pipe = 2;
  uint8_t buffer[64];
  uint32_t returned = 99;
  EXPECT_TRUE(platform::ControlDevice(a, 0x222051, &pipe, sizeof pipe, buffer, sizeof buffer, &returned));
  // The backend reports half the output size: 64 / 2 = 32, which replaces the 99.
  EXPECT_EQ(returned, 32u);
  EXPECT_EQ(shortBackend.lastCode, 0x222051u);
  EXPECT_EQ(shortBackend.lastInput, &pipe);
  EXPECT_EQ(shortBackend.lastInputBytes, sizeof pipe);
  // The backend returns false for a null output, and that result must come back unchanged. The
  // recorded code shows that the request did reach it.
  EXPECT_FALSE(platform::ControlDevice(b, 0x222051, &pipe, sizeof pipe, nullptr, 0, nullptr));
  EXPECT_EQ(longBackend.lastCode, 0x222051u);

  EXPECT_TRUE(platform::CloseDeviceHandle(a));
  EXPECT_TRUE(platform::CloseDeviceHandle(b));
  EXPECT_TRUE(shortBackend.live.empty());
  EXPECT_TRUE(longBackend.live.empty());
}

TEST(DeviceBackend, RefusedOpensAndClosedHandlesReachNothing) {
  RecordingBackend& backend = Short();
  EXPECT_EQ(platform::OpenDeviceHandle("\\\\.\\Recorder-refused", 0, 0), platform::kInvalidDeviceHandle);
  EXPECT_EQ(backend.opened.back(), "\\\\.\\Recorder-refused");
  // The count is taken after the refused open, which did reach the backend. The next two names
  // match no registered prefix of this recorder and must leave it as it is.
  const size_t opens = backend.opened.size();
  EXPECT_EQ(platform::OpenDeviceHandle("\\\\.\\Nobody-ok", 0, 0), platform::kInvalidDeviceHandle);
  EXPECT_EQ(platform::OpenDeviceHandle("", 0, 0), platform::kInvalidDeviceHandle);
  EXPECT_EQ(backend.opened.size(), opens);

  const platform::DeviceHandle handle = platform::OpenDeviceHandle("\\\\.\\Recorder-ok", 0, 0);
  ASSERT_NE(handle, platform::kInvalidDeviceHandle);
  ASSERT_TRUE(platform::CloseDeviceHandle(handle));
  uint8_t buffer[8];
  uint32_t returned = 99;
  EXPECT_FALSE(platform::ControlDevice(handle, 1, nullptr, 0, buffer, sizeof buffer, &returned));
  // A failed call on a closed handle still overwrites the 99 with zero, so a caller never takes a
  // stale count for data.
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(platform::CloseDeviceHandle(handle));
  EXPECT_FALSE(platform::CloseDeviceHandle(platform::kInvalidDeviceHandle));
  EXPECT_FALSE(platform::CloseDeviceHandle(0));
}

// The simulated camera's objects are linked into every test program: its
// backend claims the camera model's names without any call to set it up.
TEST(DeviceBackend, TheSimulatedCameraServesTheModelsNames) {
  ::setenv("ZINTOR_SIM_SLOTS", "0", 1);  // read when the simulator starts, at the first open
  const platform::DeviceHandle handle =
      platform::OpenDeviceHandle("\\\\.\\ZntrKV7200NXR-0", platform::kDeviceAccessWrite, platform::kDeviceShareWrite);
  ASSERT_NE(handle, platform::kInvalidDeviceHandle);
  EXPECT_TRUE(platform::CloseDeviceHandle(handle));
  // A name of the same model can still be refused, so the prefix only selects the backend and does
  // not guarantee an open.
  EXPECT_EQ(platform::OpenDeviceHandle("\\\\.\\ZntrKV7200NXR-W", platform::kDeviceAccessWrite,
                                       platform::kDeviceShareWrite),
            platform::kInvalidDeviceHandle);
}

}  // namespace
