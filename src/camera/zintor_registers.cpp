// Raw sensor, FPGA, SROM and I/O-port access for the application.
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"

namespace {
constexpr uint8_t kFpgaIoPort = 7;
}

int32_t CZintor::ReadRegister(int32_t address, int32_t* ok) {
  if (ok) *ok = 0;
  if (!CheckReady()) return 0;
  uint16_t value = 0;
  if (!device->ReadSensorRegister(static_cast<uint16_t>(address), &value)) {
    PushError(ZINTOR_ERR_REGISTER);
    return 0;
  }
  if (ok) *ok = 1;
  return value;
}

int32_t CZintor::WriteRegister(int32_t address, int32_t value) {
  if (!CheckReady()) return 0;
  if (!device->WriteSensorRegister(static_cast<uint16_t>(address), static_cast<uint16_t>(value))) {
    PushError(ZINTOR_ERR_REGISTER);
    return 0;
  }
  return 1;
}

int32_t CZintor::FpgaReadRegister(int32_t address, int32_t* ok) {
  if (ok) *ok = 0;
  if (!CheckReady()) return 0;
  uint8_t value = 0;
  if (!device->ReadFpgaRegister(static_cast<uint8_t>(address), &value)) {
    PushError(ZINTOR_ERR_REGISTER);
    return 0;
  }
  if (ok) *ok = 1;
  return value;
}

int32_t CZintor::FpgaWriteRegister(int32_t address, int32_t value) {
  if (!CheckReady()) return 0;
  if (!device->WriteFpgaRegister(static_cast<uint8_t>(address), static_cast<uint8_t>(value))) {
    PushError(ZINTOR_ERR_REGISTER);
    return 0;
  }
  return 1;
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
