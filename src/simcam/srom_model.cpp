/*
 * Models the serial ROM as a byte array plus the time until which a write keeps it busy. Callers
 * pass in the current time, so nothing here waits: a packet that comes too early is ignored or
 * gets no answer.
 */
#include "simcam/srom_model.h"

#include <algorithm>
#include <cstring>

namespace simcam {
namespace {

// Factory gray coefficients in every camera: mode, spare cell, gains R G1 G2 B, offsets R G1 G2 B.
constexpr uint8_t kFactoryGray[] = {1, 0xEE, 101, 102, 103, 104, 5, 6, 7, 8};

}  // namespace

void SromModel::PowerOn(const std::string& model) {
  cells_.fill(driver::kSromErased);
  WriteModel(model);
  std::copy(std::begin(kFactoryGray), std::end(kFactoryGray), cells_.begin() + driver::kSromGrayMode);
  busyUntil_ = Clock::time_point{};
}

void SromModel::WriteModel(const std::string& model) {
  uint8_t* cells = cells_.data() + driver::kSromModel;
  if (model.empty()) {
    std::fill_n(cells, driver::kSromModelBytes, driver::kSromErased);
    return;
  }
  // Cells after a short model string are zero, not erased. A string that fills the area or is
  // longer is cut there, without a terminating zero.
  std::fill_n(cells, driver::kSromModelBytes, 0);
  std::memcpy(cells, model.data(), std::min(model.size(), driver::kSromModelBytes));
}

uint8_t SromModel::Byte(uint16_t address) const {
  return address < cells_.size() ? cells_[address] : driver::kSromErased;
}

void SromModel::SetByte(uint16_t address, uint8_t value) {
  if (address < cells_.size()) cells_[address] = value;
}

void SromModel::Write(const uint8_t* packet, Clock::time_point now) {
  if (packet[1] != driver::kSromDevice || packet[2] != driver::kSromWriteOp || packet[3] != driver::kSromWriteBank) {
    return;
  }
  if (now < busyUntil_) return;
  cells_[driver::kSromIdArea + packet[4]] = packet[5];
  // A write at 100 ms blocks until 108 ms: another write or a read at 107 ms is lost, one at 108
  // ms is taken.
  busyUntil_ = now + std::chrono::milliseconds(kSromWriteBusyMs);
}

std::optional<uint8_t> SromModel::Read(const uint8_t* packet, Clock::time_point now) const {
  if (packet[1] != driver::kSromDevice || packet[2] != driver::kSromReadOp || packet[3] != driver::kSromReadCount) {
    return std::nullopt;
  }
  // The address is high byte first: 0x01 0x20 means cell 288. The answer's latency is added by the
  // caller.
  const uint32_t address = static_cast<uint32_t>(packet[4] << 8 | packet[5]);
  if (address >= cells_.size() || now < busyUntil_) return std::nullopt;
  return cells_[address];
}

}  // namespace simcam
