#include "platform/device_io.h"

#include <atomic>

#include "simcam/sim_driver.h"

namespace platform {
namespace {

std::atomic<int32_t> g_timerPeriods{0};

}  // namespace

// The camera model's driver is the simulated one on this platform.
DeviceHandle OpenDeviceHandle(const std::string& name, uint32_t access, uint32_t shareMode) {
  const uint64_t handle = simcam::DriverOpen(name, access, shareMode);
  return handle != 0 ? static_cast<DeviceHandle>(handle) : kInvalidDeviceHandle;
}

bool ControlDevice(DeviceHandle handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                   uint32_t outputBytes, uint32_t* bytesReturned) {
  return simcam::DriverControl(handle, code, input, inputBytes, output, outputBytes, bytesReturned);
}

bool CloseDeviceHandle(DeviceHandle handle) { return simcam::DriverClose(handle); }

bool CancelDeviceIo(DeviceHandle handle) { return simcam::DriverCancel(handle); }

// The scheduler's tick is already fine-grained here; only the bracket is kept.
void BeginTimerPeriod() { g_timerPeriods.fetch_add(1); }
void EndTimerPeriod() { g_timerPeriods.fetch_sub(1); }
int32_t ActiveTimerPeriods() { return g_timerPeriods.load(); }

}  // namespace platform
