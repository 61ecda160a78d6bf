// Device objects of kernel drivers: open by name, synchronous control calls, close.
//
// The driver of a name is the backend registered for its prefix (see
// device_backend.h); names no backend claims fail to open.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An open device; 0 and kInvalidDeviceHandle are never valid.
using DeviceHandle = uintptr_t;
inline constexpr DeviceHandle kInvalidDeviceHandle = ~static_cast<DeviceHandle>(0);

// Access rights and share modes of an open, with the system's flag values.
inline constexpr uint32_t kDeviceAccessRead = 0x80000000u;
inline constexpr uint32_t kDeviceAccessWrite = 0x40000000u;
inline constexpr uint32_t kDeviceShareRead = 0x00000001u;
inline constexpr uint32_t kDeviceShareWrite = 0x00000002u;

// Opens an existing device; kInvalidDeviceHandle when it cannot be opened.
DeviceHandle OpenDeviceHandle(const std::string& name, uint32_t access, uint32_t shareMode);

// One synchronous request. `bytesReturned` (may be null) receives the count
// the driver reports, also when the request fails.
bool ControlDevice(DeviceHandle handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                   uint32_t outputBytes, uint32_t* bytesReturned);

// False for a handle that is not open.
bool CloseDeviceHandle(DeviceHandle handle);

// From another thread: makes the request waiting on the handle fail at once
// (as CancelIoEx does). False for a handle that is not open.
bool CancelDeviceIo(DeviceHandle handle);

// Requests 1 ms timer resolution for the duration of a transfer; calls nest
// and every Begin needs its End.
void BeginTimerPeriod();
void EndTimerPeriod();
// Begin calls not yet ended, for tests that check the bracket is balanced.
int32_t ActiveTimerPeriods();

}  // namespace platform
