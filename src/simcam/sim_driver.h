// Entry points of the simulated driver, called by the platform's device I/O.
#pragma once

#include <cstdint>
#include <string>

namespace simcam {

// Slot of a driver name "\\.\ZntrKV7200NXR-<suffix>", or -1 for any other name.
int32_t SlotOfDeviceName(const std::string& name);

// A non-zero handle, or 0 when the device cannot be opened.
uint64_t DriverOpen(const std::string& name, uint32_t access, uint32_t shareMode);
bool DriverControl(uint64_t handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                   uint32_t outputBytes, uint32_t* returned);
bool DriverClose(uint64_t handle);
// Cancels the request waiting on the handle; false when it is not open.
bool DriverCancel(uint64_t handle);

}  // namespace simcam
