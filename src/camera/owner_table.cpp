/*
 * Keeps one ownership record per camera number in memory shared between processes. Every public
 * method first checks that the record lies inside the section, then works on it in atomic 64-bit
 * fields. No lock spans a record, so the order of the accesses matters: a nonzero window marks the
 * record as taken.
 */
#include "camera/owner_table.h"

#include <atomic>
#include <cstring>

#include "camera/zintor.h"

namespace {

constexpr size_t kWindowOffset = 0;
constexpr size_t kModuleOffset = 8;
constexpr size_t kReservedOffset = 16;
constexpr size_t kNameOffset = 24;
constexpr size_t kNameSize = 128;

std::atomic_ref<uint64_t> Field(uint8_t* record, size_t offset) {
  // An atomic_ref needs 8-byte alignment; the field offsets, the table offset and the 152-byte
  // record size are all multiples of 8.
  return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(record + offset));
}

void StoreName(uint8_t* record, const char* name) {
  // Stored as 8-byte words so concurrent readers see no torn bytes.
  char text[kNameSize] = {};
  std::strncpy(text, name, kNameSize - 1);
  for (size_t i = 0; i < kNameSize; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    Field(record, kNameOffset + i).store(word, std::memory_order_relaxed);
  }
}

}  // namespace

bool OwnerTable::Valid(int32_t number) const {
  // The record's end must fit, not just its start: number 1 needs kOwnerTableOffset + 304 bytes.
  return base_ != nullptr && number >= 0 && number < kMaxCameras &&
         kOwnerTableOffset + (number + 1) * sizeof(OwnerRecord) <= size_;
}

uint8_t* OwnerTable::Record(int32_t number) const { return base_ + kOwnerTableOffset + number * sizeof(OwnerRecord); }

void OwnerTable::Claim(int32_t number, uint64_t window) {
  if (!Valid(number)) return;
  uint8_t* record = Record(number);
  Field(record, kModuleOffset).store(platform::CurrentProcessToken());
  Field(record, kReservedOffset).store(0);
  StoreName(record, kModuleName);
  // Stored last, so a reader that sees this window in a formerly free record also finds the
  // process token.
  Field(record, kWindowOffset).store(window);
}

void OwnerTable::Release(int32_t number, uint64_t window) {
  if (!Valid(number)) return;
  uint8_t* record = Record(number);
  if (Field(record, kWindowOffset).load() != window ||
      Field(record, kModuleOffset).load() != platform::CurrentProcessToken() ||
      Field(record, kReservedOffset).load() != 0)
    return;
  Field(record, kWindowOffset).store(0);
  Field(record, kModuleOffset).store(0);
  Field(record, kReservedOffset).store(0);
  StoreName(record, "");
}

uint64_t OwnerTable::Owner(int32_t number) const {
  if (!Valid(number)) return 0;
  uint8_t* record = Record(number);
  const uint64_t window = Field(record, kWindowOffset).load();
  if (window == 0) return 0;
  const uint64_t module = Field(record, kModuleOffset).load();
  return platform::ProcessTokenAlive(module) ? window : 0;
}
