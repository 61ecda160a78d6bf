// Raw sensor, FPGA, SROM and I/O-port access for the application.
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"

namespace {

constexpr uint8_t kFpgaIoPort = 7;

// A register access of the device: code 1 without a device, code 6 when the
// exchange fails; `ok` tells whether the result is a value read.
template <typename Access>
int32_t RegisterAccess(CZintor& camera, int32_t* ok, Access access) {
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

}  // namespace

int32_t CZintor::ReadRegister(int32_t address, int32_t* ok) {
  return RegisterAccess(*this, ok, [address](CZintor7200KVNXRSdk& d, int32_t& out) {
    uint16_t value = 0;
    const bool read = d.ReadSensorRegister(static_cast<uint16_t>(address), &value);
    out = value;
    return read;
  });
}

int32_t CZintor::WriteRegister(int32_t address, int32_t value) {
  return RegisterAccess(*this, nullptr, [address, value](CZintor7200KVNXRSdk& d, int32_t& out) {
    out = 1;
    return d.WriteSensorRegister(static_cast<uint16_t>(address), static_cast<uint16_t>(value)) != 0;
  });
}

int32_t CZintor::FpgaReadRegister(int32_t address, int32_t* ok) {
  return RegisterAccess(*this, ok, [address](CZintor7200KVNXRSdk& d, int32_t& out) {
    uint8_t value = 0;
    const bool read = d.ReadFpgaRegister(static_cast<uint8_t>(address), &value);
    out = value;
    return read;
  });
}

int32_t CZintor::FpgaWriteRegister(int32_t address, int32_t value) {
  return RegisterAccess(*this, nullptr, [address, value](CZintor7200KVNXRSdk& d, int32_t& out) {
    out = 1;
    return d.WriteFpgaRegister(static_cast<uint8_t>(address), static_cast<uint8_t>(value)) != 0;
  });
}

int32_t CZintor::ReadSromID(int32_t address, int32_t* ok) {
  uint8_t value = 0;
  if (Ready() && device->ReadSromId(address, &value)) {
    if (ok) *ok = 1;
    return value;
  }
  if (ok) *ok = 0;
  NotifyError(ZINTOR_ERR_NOT_READY);
  return 0;
}

int32_t CZintor::WriteSromID(int32_t address, int32_t value) {
  if (Ready() && device->WriteSromId(address, static_cast<uint8_t>(value))) return 1;
  NotifyError(ZINTOR_ERR_NOT_READY);
  return 0;
}

int32_t CZintor::GetIOPort(uint8_t* port) {
  if (port == nullptr) {
    NotifyError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  if (!Ready()) {
    NotifyError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  device->ReadFpgaRegister(kFpgaIoPort, port);
  return 1;
}

int32_t CZintor::SetIOPort(int32_t value) {
  if (!Ready()) {
    NotifyError(ZINTOR_ERR_NOT_READY);
    return 0;
  }
  return device->WriteFpgaRegister(kFpgaIoPort, static_cast<uint8_t>(value));
}
