// Raw sensor, FPGA, SROM and I/O-port access for the application.
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "protocol/driver_protocol.h"

namespace {

// A register access of the device: code 1 without a device, code 6 when the
// exchange fails; `ok` tells whether the result is a value read.
template <typename Access>
int32_t RegisterAccess(CZintor& camera, int32_t* ok, Access access) {
  // Cleared first, so both early returns leave it at 0. The caller needs it because a register may
  // hold 0, the same value a failure returns.
  if (ok) *ok = 0;
  if (!camera.Ready()) {
    camera.PushError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  int32_t value = 0;
  if (!access(*camera.device, value)) {
    camera.PushError(ZINTOR_ERR_REGISTER);
    return 0;
  }
  if (ok) *ok = 1;
  return value;
}

// Address and Value are deduced from the member function passed in, so one template serves
// registers of different widths. The address is narrowed to the driver's type and the result
// widened: a byte of 0xFF comes back as 255.
template <typename Address, typename Value>
int32_t RegisterRead(CZintor& camera, int32_t* ok, int32_t (CZTRSdkLib::*read)(Address, Value*), int32_t address) {
  return RegisterAccess(camera, ok, [&](CZintor7200KVNXRSdk& device, int32_t& out) {
    Value value = 0;
    const bool done = (device.*read)(static_cast<Address>(address), &value) != 0;
    out = value;
    return done;
  });
}

template <typename Address, typename Value>
int32_t RegisterWrite(CZintor& camera, int32_t (CZTRSdkLib::*write)(Address, Value), int32_t address,
                      int32_t value) {
  return RegisterAccess(camera, nullptr, [&](CZintor7200KVNXRSdk& device, int32_t& out) {
    // Becomes the return value only when the write succeeds; RegisterAccess returns 0 otherwise,
    // which gives the usual 1 or 0.
    out = 1;
    return (device.*write)(static_cast<Address>(address), static_cast<Value>(value)) != 0;
  });
}

}  // namespace

int32_t CZintor::ReadRegister(int32_t address, int32_t* ok) {
  return RegisterRead(*this, ok, &CZTRSdkLib::ReadSensorRegister, address);
}

int32_t CZintor::WriteRegister(int32_t address, int32_t value) {
  return RegisterWrite(*this, &CZTRSdkLib::WriteSensorRegister, address, value);
}

int32_t CZintor::FpgaReadRegister(int32_t address, int32_t* ok) {
  return RegisterRead(*this, ok, &CZTRSdkLib::ReadFpgaRegister, address);
}

int32_t CZintor::FpgaWriteRegister(int32_t address, int32_t value) {
  return RegisterWrite(*this, &CZTRSdkLib::WriteFpgaRegister, address, value);
}

// Doesn't go through RegisterAccess: a missing device and a failed read both end in the same
// not-ready code, sent with NotifyError.
int32_t CZintor::ReadSromID(int32_t address, int32_t* ok) {
  uint8_t value = 0;
  // Ready is tested first, so the device pointer isn't used without a device.
  if (Ready() && device->ReadSromId(address, &value)) {
    if (ok) *ok = 1;
    return value;
  }
  if (ok) *ok = 0;
  NotifyError(ZINTOR_ERR_NOT_READY);
  return 0;
}

// Only the low byte is written: 0x1FF is stored as 0xFF.
int32_t CZintor::WriteSromID(int32_t address, int32_t value) {
  if (Ready() && device->WriteSromId(address, static_cast<uint8_t>(value))) return 1;
  NotifyError(ZINTOR_ERR_NOT_READY);
  return 0;
}

int32_t CZintor::GetIOPort(uint8_t* port) {
  // Tested before readiness, so a null pointer gives the argument error even when there is no
  // device.
  if (port == nullptr) {
    NotifyError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  if (!Ready()) {
    NotifyError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  device->ReadFpgaRegister(driver::kFpgaIoPort, port);
  return 1;
}

int32_t CZintor::SetIOPort(int32_t value) {
  if (!Ready()) {
    NotifyError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  // The driver's result is returned as it is. The value is cut to 8 bits, so 256 would be written
  // as 0.
  return device->WriteFpgaRegister(driver::kFpgaIoPort, static_cast<uint8_t>(value));
}
