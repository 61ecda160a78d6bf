// The fault plan of the simulated camera's frame reads, the unplug that
// comes back by itself, and the frame stamps and hashes that let tests tell
// a delivered frame from a damaged one.
#include <algorithm>
#include <cstring>

#include "simcam/sim_camera.h"

namespace simcam {
namespace {

constexpr uint32_t kStampBytes = 4;
constexpr uint8_t kCorruptionMask = 0xA5;
// Spreads the damaged bytes over the frame, differently for every frame.
constexpr uint32_t kCorruptFrameStride = 2654435761u;

constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;
constexpr uint64_t kMixPrime = 0x9E3779B97F4A7C15ull;
constexpr int kHashLanes = 4;

uint64_t Mix(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * kMixPrime;
  return hash ^ (hash >> 29);
}

// Every frame is hashed as it is produced, so the hash runs at memory speed:
// four independent lanes of 64-bit words, the tail bytes FNV-1a, the lanes
// folded in order with the length. With kCopy the bytes are copied to `to`
// in the same pass.
template <bool kCopy>
uint64_t HashWords(uint8_t* to, const uint8_t* bytes, size_t count) {
  uint64_t lanes[kHashLanes] = {kFnvBasis, kFnvBasis + 1, kFnvBasis + 2, kFnvBasis + 3};
  constexpr size_t kBlock = kHashLanes * sizeof(uint64_t);
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (int k = 0; k < kHashLanes; ++k) {
      uint64_t word;
      std::memcpy(&word, bytes + i + k * sizeof word, sizeof word);
      if constexpr (kCopy) std::memcpy(to + i + k * sizeof word, &word, sizeof word);
      lanes[k] = Mix(lanes[k], word);
    }
  }
  uint64_t hash = kFnvBasis;
  for (; i < count; ++i) {
    if constexpr (kCopy) to[i] = bytes[i];
    hash = (hash ^ bytes[i]) * kFnvPrime;
  }
  for (uint64_t lane : lanes) hash = Mix(hash, lane);
  return Mix(hash, count);
}

uint64_t HashBytes(const uint8_t* bytes, size_t count) { return HashWords<false>(nullptr, bytes, count); }

void StoreStamp(uint8_t* at, uint32_t value) {
  for (uint32_t i = 0; i < kStampBytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadStamp(const uint8_t* at) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < kStampBytes; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

uint32_t StampChecksum(const uint8_t* image, size_t bytes) {
  const uint64_t hash = HashBytes(image, bytes - kStampBytes);
  return static_cast<uint32_t>(hash ^ hash >> 32);
}

}  // namespace

bool CheckFrameStamp(const void* image, size_t bytes, uint32_t* frameNumber) {
  const auto* data = static_cast<const uint8_t*>(image);
  if (bytes < 2 * kStampBytes || LoadStamp(data + bytes - kStampBytes) != StampChecksum(data, bytes)) return false;
  if (frameNumber != nullptr) *frameNumber = LoadStamp(data);
  return true;
}

uint64_t CopyHashed(uint8_t* to, const uint8_t* from, size_t count) { return HashWords<true>(to, from, count); }

uint64_t FinishFrame(uint8_t* frame, uint32_t imageBytes, uint32_t frameNumber, bool stamp,
                     const InjectedFault* corrupt) {
  if (stamp && imageBytes >= 2 * kStampBytes) {
    StoreStamp(frame, frameNumber);
    StoreStamp(frame + imageBytes - kStampBytes, StampChecksum(frame, imageBytes));
  }
  if (corrupt == nullptr || imageBytes == 0) return HashBytes(frame, imageBytes);
  // A run of distinct bytes from a place that moves with the frame.
  const uint32_t first = frameNumber * kCorruptFrameStride % imageBytes;
  const uint32_t count = std::min(static_cast<uint32_t>(corrupt->arg), imageBytes);
  for (uint32_t i = 0; i < count; ++i) frame[(first + i) % imageBytes] ^= kCorruptionMask;
  return 0;
}

bool SimCamera::InjectFaults(const std::string& text) {
  FaultPlan plan;
  const bool parsed = plan.Parse(text);
  std::lock_guard<std::mutex> lock(mutex_);
  plan_ = plan;
  return parsed;
}

void SimCamera::SetFrameStamps(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  stamps_ = on;
}

bool SimCamera::IsProducedFrame(const void* image, size_t bytes) const {
  const uint64_t hash = HashBytes(static_cast<const uint8_t*>(image), bytes);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const RecentFrame& frame : recent_)
    if (frame.bytes != 0 && frame.bytes == bytes && frame.hash == hash) return true;
  return false;
}

void SimCamera::Unplug(int32_t replugMs) {
  present_ = false;
  ++generation_;
  replugPending_ = replugMs > 0;
  replugAt_ = Clock::now() + std::chrono::milliseconds(replugMs);
  changed_.notify_all();
}

void SimCamera::ReplugIfDue() {
  if (!replugPending_ || Clock::now() < replugAt_) return;
  replugPending_ = false;
  present_ = true;
}

void SimCamera::RememberFrame(uint64_t hash, uint32_t imageBytes) {
  recent_[recentNext_] = RecentFrame{hash, imageBytes};
  recentNext_ = (recentNext_ + 1) % kRecentFrames;
}

}  // namespace simcam
