#include "platform/device_io.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/device_backend.h"

namespace platform {
namespace {

std::atomic<int32_t> g_timerPeriods{0};

// Backends by name prefix and the backend of each open handle.
struct DeviceTable {
  std::mutex mutex;
  std::map<std::string, DeviceBackend*> backends;
  std::map<DeviceHandle, DeviceBackend*> open;
  DeviceHandle next = 1;

  DeviceBackend* BackendOfName(const std::string& name) {
    DeviceBackend* found = nullptr;
    size_t longest = 0;
    for (const auto& [prefix, backend] : backends) {
      if (prefix.size() >= longest && name.compare(0, prefix.size(), prefix) == 0) {
        found = backend;
        longest = prefix.size();
      }
    }
    return found;
  }

  DeviceBackend* BackendOfHandle(DeviceHandle handle) {
    const auto found = open.find(handle);
    return found == open.end() ? nullptr : found->second;
  }
};

// Never destroyed: backends register during static initialisation and
// handles may still be closed while the process exits.
DeviceTable& Devices() {
  static DeviceTable* table = new DeviceTable;
  return *table;
}

}  // namespace

void RegisterDeviceBackend(const std::string& prefix, DeviceBackend* backend) {
  DeviceTable& table = Devices();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.backends[prefix] = backend;
}

DeviceHandle OpenDeviceHandle(const std::string& name, uint32_t access, uint32_t shareMode) {
  DeviceTable& table = Devices();
  DeviceBackend* backend = nullptr;
  DeviceHandle handle = kInvalidDeviceHandle;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    backend = table.BackendOfName(name);
    if (backend == nullptr) return kInvalidDeviceHandle;
    handle = table.next++;
  }
  // Opening may take long; other devices are not held up meanwhile.
  if (!backend->Open(handle, name, access, shareMode)) return kInvalidDeviceHandle;
  std::lock_guard<std::mutex> lock(table.mutex);
  table.open[handle] = backend;
  return handle;
}

bool ControlDevice(DeviceHandle handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                   uint32_t outputBytes, uint32_t* bytesReturned) {
  uint32_t returned = 0;
  DeviceBackend* backend = nullptr;
  {
    DeviceTable& table = Devices();
    std::lock_guard<std::mutex> lock(table.mutex);
    backend = table.BackendOfHandle(handle);
  }
  // Requests block until the device answers: never under the table's lock.
  const bool ok =
      backend != nullptr && backend->Control(handle, code, input, inputBytes, output, outputBytes, &returned);
  if (bytesReturned != nullptr) *bytesReturned = returned;
  return ok;
}

bool CloseDeviceHandle(DeviceHandle handle) {
  DeviceBackend* backend = nullptr;
  {
    DeviceTable& table = Devices();
    std::lock_guard<std::mutex> lock(table.mutex);
    backend = table.BackendOfHandle(handle);
    if (backend == nullptr) return false;
    table.open.erase(handle);
  }
  backend->Close(handle);
  return true;
}

bool CancelDeviceIo(DeviceHandle handle) {
  DeviceBackend* backend = nullptr;
  {
    DeviceTable& table = Devices();
    std::lock_guard<std::mutex> lock(table.mutex);
    backend = table.BackendOfHandle(handle);
  }
  return backend != nullptr && backend->Cancel(handle);
}

// The scheduler's tick is already fine-grained here; only the bracket is kept.
void BeginTimerPeriod() { g_timerPeriods.fetch_add(1); }
void EndTimerPeriod() { g_timerPeriods.fetch_sub(1); }
int32_t ActiveTimerPeriods() { return g_timerPeriods.load(); }

}  // namespace platform
