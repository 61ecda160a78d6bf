#include "simcam/sim_driver.h"

#include <cstring>
#include <map>
#include <mutex>

#include "protocol/driver_protocol.h"
#include "simcam/simulator.h"

namespace simcam {
namespace {

// Open handles and the slot each belongs to. Handle values are never reused.
struct HandleTable {
  std::mutex mutex;
  std::map<uint64_t, int32_t> slots;
  uint64_t next = 1;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

int32_t SlotOfHandle(uint64_t handle) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.slots.find(handle);
  return found == table.slots.end() ? -1 : found->second;
}

}  // namespace

int32_t SlotOfDeviceName(const std::string& name) {
  const std::string head = std::string(driver::kDeviceNameHead) + driver::kModelPrefix + "-";
  if (name.size() != head.size() + 1 || name.compare(0, head.size(), head) != 0) return -1;
  const char* found = std::strchr(driver::kSlotSuffixes, name.back());
  if (found == nullptr || name.back() == '\0') return -1;
  const int32_t slot = static_cast<int32_t>(found - driver::kSlotSuffixes);
  return slot < driver::kSlotCount ? slot : -1;
}

uint64_t DriverOpen(const std::string& name, uint32_t access, uint32_t shareMode) {
  const int32_t slot = SlotOfDeviceName(name);
  if (slot < 0) return 0;
  HandleTable& table = Handles();
  uint64_t handle = 0;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    handle = table.next++;
  }
  if (!Simulator::Instance().Camera(slot).Open(handle, access, shareMode)) return 0;
  std::lock_guard<std::mutex> lock(table.mutex);
  table.slots[handle] = slot;
  return handle;
}

bool DriverControl(uint64_t handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                   uint32_t outputBytes, uint32_t* returned) {
  if (returned != nullptr) *returned = 0;
  const int32_t slot = SlotOfHandle(handle);
  if (slot < 0) return false;
  return Simulator::Instance().Camera(slot).Control(handle, code, input, inputBytes, output, outputBytes, returned);
}

bool DriverCancel(uint64_t handle) {
  const int32_t slot = SlotOfHandle(handle);
  return slot >= 0 && Simulator::Instance().Camera(slot).Cancel(handle);
}

bool DriverClose(uint64_t handle) {
  int32_t slot = -1;
  {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.slots.find(handle);
    if (found == table.slots.end()) return false;
    slot = found->second;
    table.slots.erase(found);
  }
  Simulator::Instance().Camera(slot).Close(handle);
  return true;
}

}  // namespace simcam
