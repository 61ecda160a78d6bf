/*
 * Reaches the camera through the driver by slot and cuts the effective window out of raw transfer
 * buffers. SelectSlot sets the device path, which commands then open and close for themselves
 * under the register lock. SetupBuffers checks the geometry, allocates a frame buffer and a ring,
 * and sends the camera the transfer size. The copies use that same geometry, together with the
 * pixel width, to locate lines in a source buffer. Slot selection therefore comes before commands,
 * and SetupBuffers before copies.
 */
#include "device/ztr_sdk_lib.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Allocations left until the one that fails; negative when none is to fail.
std::atomic<int32_t> g_allocationsBeforeFailure{-1};

// Counts down by compare-and-swap, so exactly one call is refused even when threads allocate at
// once. From 2, the calls see 2, 1 and 0: two succeed, the third fails and leaves -1, which ends
// the countdown.
bool AllocationRefused() {
  int32_t left = g_allocationsBeforeFailure.load();
  while (left >= 0) {
    // A failed exchange reloads `left`, so the next turn decides on the current count.
    if (g_allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

// Zero-filled frame memory; large blocks come as untouched zero pages.
void* AllocateFrameMemory(size_t bytes) { return AllocationRefused() ? nullptr : std::calloc(bytes, 1); }

// Expects a non-negative value. With a multiple of 1024, 1025 becomes 2048 / 1024 * 1024 = 2048,
// while 1024 stays 1024.
int64_t RoundUpToMultiple(int64_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Buffers hold two bytes per pixel and their size must fit the int32 fields.
constexpr int64_t kMaxTransferPixels = std::numeric_limits<int32_t>::max() / 2;

// Cuts long text to leave room for the terminator. The capacity must be at least 1, because 0 - 1
// would wrap to a huge length.
void CopyString(char* destination, size_t capacity, const std::string& source) {
  const size_t length = std::min(source.size(), capacity - 1);
  std::memcpy(destination, source.data(), length);
  destination[length] = '\0';
}

}  // namespace

CZTRSdkLib::CZTRSdkLib() = default;

CZTRSdkLib::~CZTRSdkLib() {
  // A stream still running would write into the ring freed below.
  if (StreamActive()) StopStream();
  ReleaseStream();
  CloseFrameHandle();
  ReleaseBuffers();
}

// The counter is shared by all device objects; a negative value switches the failure off.
void CZTRSdkLib::FailBufferAllocationForTesting(int32_t successes) { g_allocationsBeforeFailure.store(successes); }

// ---- Virtual slots ----

int32_t CZTRSdkLib::CopyFrame(uint8_t* destination, const uint8_t* source, size_t destinationBytes,
                              size_t destinationStride) {
  const size_t rowBytes = EffectiveRowBytes();
  // One block copy works only when neither side has gaps between rows. A window as large as the
  // frame also has zero offsets, since SetupBuffers keeps it inside. Everything else, bad
  // arguments included, goes to CopyLines, which checks and reports.
  const bool packed = destinationStride == 0 || destinationStride == rowBytes;
  if (lineTotal == lineEffective && frameLinesTotal == frameLinesEffective && packed && destination != nullptr &&
      source != nullptr && destinationBytes >= EffectiveFrameBytes()) {
    std::memcpy(destination, source, EffectiveFrameBytes());
    return kDeviceOk;
  }
  return CopyLines(destination, source, destinationBytes, destinationStride, false);
}

int32_t CZTRSdkLib::ConvertYuvRect(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t) { return -1; }

int32_t CZTRSdkLib::ConvertYuv(uint8_t*, const uint8_t*) { return -1; }

// Has no block-copy shortcut, because the lines need reordering even when the window fills the
// frame.
int32_t CZTRSdkLib::CopyInterlaced(uint8_t* destination, const uint8_t* source, size_t destinationBytes,
                                   size_t destinationStride) {
  return CopyLines(destination, source, destinationBytes, destinationStride, true);
}

int32_t CZTRSdkLib::CopyLines(uint8_t* destination, const uint8_t* source, size_t destinationBytes,
                              size_t destinationStride, bool interlaced) const {
  const size_t rowBytes = EffectiveRowBytes();
  const size_t stride = destinationStride == 0 ? rowBytes : destinationStride;
  const size_t lines = static_cast<size_t>(std::max(frameLinesEffective, 0));
  if (destination == nullptr || source == nullptr || stride < rowBytes) return kDeviceNullDestination;
  // The last row needs no padding: 3 rows of 100 bytes at stride 128 take 2 * 128 + 100 = 356
  // bytes.
  if (lines > 0 && destinationBytes < stride * (lines - 1) + rowBytes) return kDeviceNullDestination;
  // An interlaced frame holds the first field's lines, then the second
  // field's; they interleave into even and odd destination lines.
  const size_t firstField = (lines + 1) / 2;
  const size_t sampleBytes = BytesPerSample();
  // Each line depends on its index alone, so a runner can split the range. The lambda refers to
  // locals of this call and must not be used after Run returns.
  auto copy = [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      const size_t line = !interlaced ? i : (i % 2 == 0) ? i / 2 : firstField + i / 2;
      const size_t sample = (line + frameLineOffset) * static_cast<size_t>(lineTotal) + lineOffset;
      std::memcpy(destination + i * stride, source + sample * sampleBytes, rowBytes);
    }
  };
  if (lineRunner_ != nullptr)
    lineRunner_->Run(lines, copy);
  else
    copy(0, lines);
  return kDeviceOk;
}

int32_t CZTRSdkLib::SetOptionMode(uint32_t value) {
  // Values above 2 become 1, not 2; a negative argument converts to a large unsigned number and
  // ends there too.
  optionMode = value <= 2 ? static_cast<int32_t>(value) : 1;
  return 1;
}

// The result is 1 whether or not the command got through. The buffers need no new allocation, as
// they have room for either width.
int32_t CZTRSdkLib::SetPixelWidth(int32_t value) {
  sixteenBit = value;
  SendCommand(driver::CommandPacket::Make(driver::CMD_SET_PIXEL_WIDTH, {static_cast<uint8_t>(value != 0 ? 1 : 0)}));
  return 1;
}

int32_t CZTRSdkLib::CopyByFormat(uint8_t* destination, const uint8_t* source, size_t destinationBytes,
                                 size_t destinationStride) {
  switch (frameFormat) {
    case kFrameFormatInterlaced:
      return CopyInterlaced(destination, source, destinationBytes, destinationStride);
    case kFrameFormatHeader: {
      // Only 8-bit frames come with a header; the buffer must hold it besides the lines.
      const size_t frameEnd = static_cast<size_t>(frameLineOffset + frameLinesEffective) * lineTotal;
      // Samples are single bytes here, so frameEnd is a byte count. Ten lines of 1000 get a
      // 20480-byte buffer but would need 34080 + 10000, so they are refused.
      if (sixteenBit != 0 || static_cast<size_t>(bufferBytes) < kFrameHeaderBytes + frameEnd) return -1;
      // Tested before the header is skipped, since null plus an offset would pass the null check
      // in CopyFrame.
      if (source == nullptr) return kDeviceNullDestination;
      return CopyFrame(destination, source + kFrameHeaderBytes, destinationBytes, destinationStride);
    }
    default:
      return CopyFrame(destination, source, destinationBytes, destinationStride);
  }
}

// ---- Driver channel ----

int32_t CZTRSdkLib::SendCommand(const driver::CommandPacket& packet) {
  // Held from open to close, so packets of two threads cannot mix; being recursive, it also admits
  // a caller that already holds it.
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  platform::DeviceHandle handle = 0;
  if (driver::OpenDevice(&handle, devicePath) == 0) return 0;
  driver::CommandPacket copy = packet;
  const int32_t result = driver::SendPacket(handle, driver::kPipeCommand, driver::kPacketBytes, copy.data());
  driver::CloseDevice(&handle);
  return result == driver::kPacketOk ? 1 : 0;
}

void CZTRSdkLib::SetDriverTimeout(int32_t milliseconds) {
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  // Kept even when the device cannot be opened.
  timeoutMs = milliseconds;
  platform::DeviceHandle handle = 0;
  if (driver::OpenDevice(&handle, devicePath) == 0) return;
  uint8_t block[driver::kTimeoutBlockBytes] = {};
  const uint32_t selector = driver::kTimeoutSelectorFrame;
  const uint32_t value = static_cast<uint32_t>(milliseconds);
  // The selector fills bytes 0 to 3 and the time bytes 4 to 7, in host byte order; the rest of the
  // block stays zero.
  std::memcpy(block, &selector, sizeof selector);
  std::memcpy(block + 4, &value, sizeof value);
  uint32_t returned = 0;
  platform::ControlDevice(handle, driver::IOCTL_SET_TIMEOUT, block, sizeof block, nullptr, 0, &returned);
  driver::CloseDevice(&handle);
}

void CZTRSdkLib::ProbeSlots() {
  for (int32_t slot = 0; slot < driver::kSlotCount; ++slot) {
    char name[256];
    CopyString(name, sizeof name, DeviceNameOfSlot(slot));
    platform::DeviceHandle handle = 0;
    slotPresent[slot] = driver::OpenDevice(&handle, name);
    driver::CloseDevice(&handle);
  }
  // Resets the index only. The device path keeps its old text until SelectSlot is called.
  currentSlot = 0;
}

// Does not consult slotPresent: an absent slot is accepted and shows up later as a failed open.
int32_t CZTRSdkLib::SelectSlot(int32_t slot) {
  if (slot < 0 || slot >= driver::kSlotCount) return kDeviceSlotOutOfRange;
  // Register transactions on other threads open the device by this path.
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  currentSlot = slot;
  CopyString(devicePath, sizeof devicePath, DeviceNameOfSlot(slot));
  return kDeviceOk;
}

bool CZTRSdkLib::IsSlotPresent(int32_t slot) const {
  if (slot < 0 || slot >= driver::kSlotCount) return false;
  return slotPresent[slot] != 0;
}

std::string CZTRSdkLib::DevicePath() const {
  std::lock_guard<std::recursive_mutex> lock(RegisterLock());
  return devicePath;
}

std::string CZTRSdkLib::DeviceNameOfSlot(int32_t slot) const { return driver::DeviceName(devicePrefix, slot); }

// ---- Frame geometry and buffers ----

size_t CZTRSdkLib::EffectiveRowBytes() const {
  // A width that is not positive gives 0 instead of wrapping to a huge unsigned size.
  return lineEffective > 0 ? static_cast<size_t>(lineEffective) * BytesPerSample() : 0;
}

size_t CZTRSdkLib::EffectiveFrameBytes() const {
  return frameLinesEffective > 0 ? EffectiveRowBytes() * static_cast<size_t>(frameLinesEffective) : 0;
}

uint32_t CZTRSdkLib::TransferBytes() const {
  return static_cast<uint32_t>(transferPixels) * (sixteenBit != 0 ? 2u : 1u);
}

// Refusals before ReleaseBuffers leave the old geometry and buffers intact. A failure after it
// leaves the new geometry with no buffers.
int32_t CZTRSdkLib::SetupBuffers(int32_t lineTotalPixels, int32_t lineOffsetPixels, int32_t lineEffectivePixels,
                                 int32_t linesTotal, int32_t lineOffsetVertical, int32_t linesEffective,
                                 int32_t count) {
  // Offsets must keep the effective window inside the frame, or the copies
  // would read outside the buffers.
  if (lineTotalPixels <= 0 || lineEffectivePixels <= 0 || lineTotalPixels < lineEffectivePixels ||
      lineOffsetPixels < 0 || lineOffsetPixels > lineTotalPixels - lineEffectivePixels) {
    return kBuffersBadHorizontal;
  }
  if (linesTotal <= 0 || linesEffective <= 0 || lineOffsetVertical < 0 ||
      linesTotal - linesEffective < lineOffsetVertical) {
    return kBuffersBadVertical;
  }
  if (count < 2) return kBuffersTooFew;
  // The stream thread writes into the ring; never free it under a running stream.
  if (StreamActive()) return kDeviceStreamRunning;
  // Must come before ringCount changes, because the old ring is freed by its old count.
  ReleaseBuffers();
  lineTotal = lineTotalPixels;
  lineOffset = lineOffsetPixels;
  lineEffective = lineEffectivePixels;
  frameLinesTotal = linesTotal;
  frameLineOffset = lineOffsetVertical;
  frameLinesEffective = linesEffective;
  ringCount = count;
  // Lines below the window are not transferred. A width of 1000 with offset 4 and 20 lines gives
  // 24000 pixels, rounded up to 24576. The line sum cannot overflow, as it is at most linesTotal.
  const int64_t pixels = RoundUpToMultiple(
      static_cast<int64_t>(lineTotalPixels) * (lineOffsetVertical + linesEffective), kTransferPixelMultiple);
  // The clamp keeps the cast in range; the next line tests the unclamped count to refuse oversized
  // frames.
  transferPixels = static_cast<int32_t>(std::min(pixels, kMaxTransferPixels));
  if (pixels > kMaxTransferPixels || !AllocateBuffers()) return kBuffersNoMemory;
  const uint32_t size = static_cast<uint32_t>(transferPixels);
  // The count goes out low byte first: 24576 is 0x6000 and is sent as 00 60 00 00.
  SendCommand(driver::CommandPacket::Make(driver::CMD_SET_TRANSFER_SIZE,
                                          {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                           static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)}));
  return kDeviceOk;
}

bool CZTRSdkLib::AllocateBuffers() {
  const size_t bytes = static_cast<size_t>(transferPixels) * 2;
  frameBuffer = static_cast<uint8_t*>(AllocateFrameMemory(bytes));
  if (frameBuffer == nullptr) return false;
  bufferBytes = static_cast<int32_t>(bytes);
  ringBuffers = new (std::nothrow) RingBuffer[ringCount];
  if (ringBuffers == nullptr) {
    ReleaseBuffers();
    return false;
  }
  // A failure midway makes ReleaseBuffers walk the whole ring, so entries not yet reached must
  // start with null memory.
  for (int32_t i = 0; i < ringCount; ++i) {
    ringBuffers[i].memory = AllocateFrameMemory(bytes);
    ringBuffers[i].pixels = static_cast<uint8_t*>(ringBuffers[i].memory);
    if (ringBuffers[i].memory == nullptr) {
      ReleaseBuffers();
      return false;
    }
  }
  return true;
}

// Can be called repeatedly, as the pointers are cleared. It does not check for a stream, so
// callers stop that first. `pixels` aliases `memory` and is not freed separately.
void CZTRSdkLib::ReleaseBuffers() {
  std::free(frameBuffer);
  frameBuffer = nullptr;
  if (ringBuffers != nullptr) {
    for (int32_t i = 0; i < ringCount; ++i) std::free(ringBuffers[i].memory);
    delete[] ringBuffers;
    ringBuffers = nullptr;
  }
}
