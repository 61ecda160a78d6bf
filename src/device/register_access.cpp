// Sensor register, FPGA register and SROM access of the device object.
#include <cstring>

#include "device/ztr_sdk_lib.h"
#include "platform/tick.h"

namespace {

// The SROM needs time to answer a read and to store a write.
constexpr uint32_t kSromReadPauseMs = 6;
// Spent after the send and before the handle closes, with the register lock held, so each SROM
// write blocks other register traffic for at least 10 ms.
constexpr uint32_t kSromWritePauseMs = 10;

// Compared with the whole model string read from the SROM, so case and every character must match.
constexpr const char* kMonochromeModels[] = {"3600KV-BW", "7200KV-BW"};

// High and Low split a 16-bit number for the wire, high byte first: 0x3046 goes out as 0x30, 0x46.
uint8_t High(uint16_t value) { return static_cast<uint8_t>(value >> 8); }
uint8_t Low(uint16_t value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

// Runs one command and its answer on a handle opened just for that. The lock spans both halves, so
// another thread that takes it cannot slip in between and pick up the wrong response. The answer
// overwrites the command in packet, so a caller must build a new packet for each query.
CZTRSdkLib::Exchange CZTRSdkLib::Query(driver::CommandPacket& packet, uint32_t pauseMs) {
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  platform::DeviceHandle handle = 0;
  if (driver::OpenDevice(&handle, devicePath) == 0) return Exchange::OpenFailed;
  if (driver::SendPacket(handle, driver::kPipeCommand, driver::kPacketBytes, packet.data()) != driver::kPacketOk) {
    driver::CloseDevice(&handle);
    return Exchange::SendFailed;
  }
  // The handle stays open during the pauses. With 6 ms before the reads and 6 ms after them, one
  // SROM byte costs at least 12 ms.
  if (pauseMs > 0) platform::SleepMs(pauseMs);
  // The first response read only primes the pipe; the second one counts.
  driver::ReceivePacket(handle, driver::kPipeResponse, driver::kPacketBytes, packet.data());
  const int32_t second = driver::ReceivePacket(handle, driver::kPipeResponse, driver::kPacketBytes, packet.data());
  if (pauseMs > 0) platform::SleepMs(pauseMs);
  driver::CloseDevice(&handle);
  return second == driver::kPacketOk ? Exchange::Ok : Exchange::ReceiveFailed;
}

// Joins the first two response bytes, high byte first: 0x12, 0x34 gives 0x12 * 256 + 0x34 =
// 0x1234. When the open or the send fails, *value is left as it was.
int32_t CZTRSdkLib::ReadSensorRegister(uint16_t address, uint16_t* value) {
  driver::CommandPacket packet = driver::CommandPacket::Make(
      driver::CMD_READ_REGISTER,
      {High(address), Low(address), driver::kReadRegisterFiller, driver::kReadRegisterFiller});
  const Exchange exchange = Query(packet, 0);
  if (exchange == Exchange::OpenFailed || exchange == Exchange::SendFailed) return 0;
  // The response bytes count as the value whether or not the read succeeded.
  if (value != nullptr) *value = static_cast<uint16_t>(packet.bytes[0] * 256 + packet.bytes[1]);
  return exchange == Exchange::Ok ? 1 : 0;
}

// Goes without Query because a write has no response to read; the result tells only whether the
// packet was sent.
int32_t CZTRSdkLib::WriteSensorRegister(uint16_t address, uint16_t value) {
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  platform::DeviceHandle handle = 0;
  if (driver::OpenDevice(&handle, devicePath) == 0) return 0;
  const uint8_t payload[] = {High(address), Low(address), High(value), Low(value)};
  const int32_t result = driver::SendRegisterPacket(handle, sizeof payload, payload);
  driver::CloseDevice(&handle);
  return result == driver::kPacketOk ? 1 : 0;
}

// Unlike ReadSensorRegister, a failed send or receive stores 0 in *value; only a failed open
// leaves it untouched.
int32_t CZTRSdkLib::ReadFpgaRegister(uint8_t reg, uint8_t* value) {
  driver::CommandPacket packet = driver::CommandPacket::Make(driver::CMD_READ_FPGA, {reg});
  const Exchange exchange = Query(packet, 0);
  if (exchange == Exchange::OpenFailed) return 0;
  if (value != nullptr) *value = exchange == Exchange::Ok ? packet.bytes[0] : 0;
  return exchange == Exchange::Ok ? 1 : 0;
}

int32_t CZTRSdkLib::WriteFpgaRegister(uint8_t reg, uint8_t value) {
  return SendCommand(driver::CommandPacket::Make(driver::CMD_WRITE_FPGA, {reg, value}));
}

// Addresses below kSromReadable are refused before the device is opened, and *value then keeps its
// content.
int32_t CZTRSdkLib::ReadSrom(uint16_t address, uint8_t* value) {
  if (address < driver::kSromReadable) return 0;
  driver::CommandPacket packet = driver::CommandPacket::Make(
      driver::CMD_READ_SROM,
      {driver::kSromDevice, driver::kSromReadOp, driver::kSromReadCount, High(address), Low(address)});
  const Exchange exchange = Query(packet, kSromReadPauseMs);
  if (exchange == Exchange::OpenFailed || exchange == Exchange::SendFailed) return 0;
  if (value != nullptr) *value = packet.bytes[0];
  return exchange == Exchange::Ok ? 1 : 0;
}

// Only the low byte of id counts, so 0x105 reads the same cell as 5 and the address cannot run
// past the 256 cells of the id area.
int32_t CZTRSdkLib::ReadSromId(int32_t id, uint8_t* value) {
  return ReadSrom(static_cast<uint16_t>(driver::kSromIdArea + (id & 0xFF)), value);
}

int32_t CZTRSdkLib::WriteSromId(int32_t id, uint8_t value) {
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  platform::DeviceHandle handle = 0;
  if (driver::OpenDevice(&handle, devicePath) == 0) return 0;
  driver::CommandPacket packet = driver::CommandPacket::Make(
      driver::CMD_WRITE_SROM,
      {driver::kSromDevice, driver::kSromWriteOp, driver::kSromWriteBank, static_cast<uint8_t>(id & 0xFF), value});
  const int32_t result = driver::SendPacket(handle, driver::kPipeCommand, driver::kPacketBytes, packet.data());
  // The wait comes even after a failed send, and before the handle and the lock are released, so
  // the next access cannot reach the SROM while it is still storing.
  platform::SleepMs(kSromWritePauseMs);
  driver::CloseDevice(&handle);
  return result == driver::kPacketOk ? 1 : 0;
}

// Returns 1 only when the stored model is one of the monochrome names; otherwise it returns 0 and
// leaves record alone.
int32_t CZTRSdkLib::LoadFactoryGraySettings(FactoryGraySettings* record) {
  // One byte longer than the stored model and zeroed, so the text is terminated even when the
  // model fills its whole field.
  char model[driver::kSromModelBytes + 1] = {};
  uint8_t first = 0;
  // The first byte decides early: an unreadable or erased SROM costs one read instead of the whole
  // name.
  if (ReadSrom(driver::kSromModel, &first) == 0 || first == driver::kSromErased) return 0;
  model[0] = static_cast<char>(first);
  for (uint16_t i = 1; i < driver::kSromModelBytes; ++i) {
    uint8_t byte = 0;
    ReadSrom(static_cast<uint16_t>(driver::kSromModel + i), &byte);
    model[i] = static_cast<char>(byte);
  }
  bool monochrome = false;
  for (const char* name : kMonochromeModels) monochrome = monochrome || std::strcmp(model, name) == 0;
  if (!monochrome) return 0;

  // Covers the mode cell to the last offset cell inclusive, hence the + 1. The zeroes stand for
  // cells whose read never reached the device.
  uint8_t cells[driver::kSromGrayOffsetB - driver::kSromGrayMode + 1] = {};
  for (uint16_t i = 0; i < sizeof cells; ++i) ReadSrom(static_cast<uint16_t>(driver::kSromGrayMode + i), &cells[i]);
  // A null record turns the call into a plain test for a monochrome model.
  if (record == nullptr) return 1;
  // Cell 1 (0x1911) carries nothing the library uses.
  record->mode = cells[0];
  record->gainR = cells[2];
  record->gainG1 = cells[3];
  record->gainG2 = cells[4];
  record->gainB = cells[5];
  record->offsetR = cells[6];
  record->offsetG1 = cells[7];
  record->offsetG2 = cells[8];
  record->offsetB = cells[9];
  return 1;
}
