/*
 * Connects device names and handles to the simulated cameras. Open turns the name's last character
 * into a slot and records it for the handle; Control and Cancel look the slot up, and Close
 * removes it. The map's mutex is not held during a call into a camera, because a frame read can
 * block for its whole time-out and a Cancel or another handle must get through meanwhile.
 */
#include "simcam/sim_driver.h"

#include <cstring>

#include "protocol/driver_protocol.h"
#include "simcam/simulator.h"

namespace simcam {
namespace {

std::string DeviceNamePrefix() { return std::string(driver::kDeviceNameHead) + driver::kModelPrefix + "-"; }

// Handles may still be closed while the process exits: never destroyed.
SimDriver& Driver() {
  static SimDriver* driver = new SimDriver;
  return *driver;
}

// The simulator's objects are linked whole, so this runs in every program
// that has them; the simulator itself starts at the first open.
const bool kRegistered = [] {
  platform::RegisterDeviceBackend(DeviceNamePrefix(), &Driver());
  return true;
}();

}  // namespace

int32_t SlotOfDeviceName(const std::string& name) {
  const std::string head = DeviceNamePrefix();
  if (name.size() != head.size() + 1 || name.compare(0, head.size(), head) != 0) return -1;
  // The position of the character in the suffix string is the slot number. strchr also finds the
  // terminating zero, hence the separate test for a name that ends in one.
  const char* found = std::strchr(driver::kSlotSuffixes, name.back());
  if (found == nullptr || name.back() == '\0') return -1;
  const int32_t slot = static_cast<int32_t>(found - driver::kSlotSuffixes);
  return slot < driver::kSlotCount ? slot : -1;
}

int32_t SimDriver::SlotOfHandle(platform::DeviceHandle handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = slots_.find(handle);
  return found == slots_.end() ? -1 : found->second;
}

bool SimDriver::Open(platform::DeviceHandle handle, const std::string& name, uint32_t access, uint32_t shareMode) {
  const int32_t slot = SlotOfDeviceName(name);
  if (slot < 0) return false;
  // The camera decides first, so a refused open leaves no entry in the map.
  if (!Simulator::Instance().Camera(slot).Open(handle, access, shareMode)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  slots_[handle] = slot;
  return true;
}

bool SimDriver::Control(platform::DeviceHandle handle, uint32_t code, const void* input, uint32_t inputBytes,
                        void* output, uint32_t outputBytes, uint32_t* returned) {
  const int32_t slot = SlotOfHandle(handle);
  if (slot < 0) return false;
  return Simulator::Instance().Camera(slot).Control(handle, code, input, inputBytes, output, outputBytes, returned);
}

bool SimDriver::Cancel(platform::DeviceHandle handle) {
  const int32_t slot = SlotOfHandle(handle);
  return slot >= 0 && Simulator::Instance().Camera(slot).Cancel(handle);
}

void SimDriver::Close(platform::DeviceHandle handle) {
  int32_t slot = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = slots_.find(handle);
    if (found == slots_.end()) return;
    slot = found->second;
    // Removed before the camera is told, so a second Close of the same handle finds nothing and
    // returns.
    slots_.erase(found);
  }
  Simulator::Instance().Camera(slot).Close(handle);
}

}  // namespace simcam
