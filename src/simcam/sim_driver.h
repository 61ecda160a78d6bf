// The simulated driver: the device backend of the camera model's names
// "\\.\ZntrKV7200NXR-<suffix>", passing each handle's requests to the
// simulated camera of its slot. It registers itself when its object file is
// linked in (the shared library, every test program and benchmark).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/device_backend.h"

namespace simcam {

// Slot of a driver name "\\.\ZntrKV7200NXR-<suffix>", or -1 for any other name.
int32_t SlotOfDeviceName(const std::string& name);

class SimDriver : public platform::DeviceBackend {
 public:
  bool Open(platform::DeviceHandle handle, const std::string& name, uint32_t access, uint32_t shareMode) override;
  bool Control(platform::DeviceHandle handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
               uint32_t outputBytes, uint32_t* returned) override;
  void Close(platform::DeviceHandle handle) override;
  bool Cancel(platform::DeviceHandle handle) override;

 private:
  // Slot of an open handle, or -1.
  int32_t SlotOfHandle(platform::DeviceHandle handle);

  std::mutex mutex_;
  std::map<platform::DeviceHandle, int32_t> slots_;
};

}  // namespace simcam
