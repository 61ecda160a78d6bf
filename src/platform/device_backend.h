// The drivers behind device names: device I/O hands every open, control call
// and close to the backend registered for the name's prefix.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device_io.h"

namespace platform {

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;

  // Opens `name` as `handle`, a value device I/O minted and never reuses;
  // false when the device cannot be opened.
  virtual bool Open(DeviceHandle handle, const std::string& name, uint32_t access, uint32_t shareMode) = 0;
  // `bytesReturned` is never null and starts at 0.
  virtual bool Control(DeviceHandle handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                       uint32_t outputBytes, uint32_t* bytesReturned) = 0;
  // Called once for each handle Open accepted.
  virtual void Close(DeviceHandle handle) = 0;
  // Ends the request waiting on `handle` early; false when nothing can be cancelled.
  virtual bool Cancel(DeviceHandle) { return false; }
};

// Names that start with `prefix` open on `backend`; the longest matching
// prefix wins, and registering a prefix again replaces it for later opens.
// A backend serves its handles until they are closed, so it must live as long
// as the process.
void RegisterDeviceBackend(const std::string& prefix, DeviceBackend* backend);

}  // namespace platform
