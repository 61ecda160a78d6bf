// The requests of the simulated driver's handles: command packets,
// responses, frame reads with their timing and trigger, the time-out block.
#include <algorithm>
#include <cstring>

#include "protocol/driver_protocol.h"
#include "simcam/sim_camera.h"

namespace simcam {
namespace {

using namespace std::chrono_literals;

uint32_t LoadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

// Each call ends in one log entry, refused ones included, so the branches only set `ok` and none
// returns early. The mutex is held from the handle lookup to the append. ReadFrame receives the
// lock itself because it has to let go of it while it waits and while it builds the image.
bool SimCamera::Control(uint64_t handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                        uint32_t outputBytes, uint32_t* returned) {
  LogEntry entry;
  entry.timeUs = SimulatorTimeUs();
  entry.handle = handle;
  entry.code = code;
  entry.length = outputBytes;
  uint32_t done = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  // Nothing else in this call brings an unplugged camera back, so a due replug has to be applied
  // before `present_` is tested.
  ReplugIfDue();
  const auto found = handles_.find(handle);
  // Holding the state keeps it alive while a frame read waits unlocked.
  const std::shared_ptr<HandleState> state = found != handles_.end() ? found->second : nullptr;
  bool ok = false;
  // Unplug raises `generation_`, so a handle opened before the unplug stays refused after the
  // camera has returned; it has to be opened again.
  if (state == nullptr || !present_ || state->generation != generation_) {
    ok = false;
  } else if (code == driver::IOCTL_SET_TIMEOUT) {
    ok = SetTimeout(input, inputBytes, outputBytes, entry);
  } else if (driver::IsTransferCode(code) && input != nullptr && inputBytes == driver::kPipeNumberBytes) {
    entry.pipe = LoadLe32(static_cast<const uint8_t*>(input));
    auto* bytes = static_cast<uint8_t*>(output);
    if (entry.pipe == driver::kPipeCommand) {
      // Copied before the command runs, so that a command made to fail is still logged with its
      // packet. A shorter buffer is not read.
      if (bytes != nullptr && outputBytes >= driver::kPacketBytes) std::memcpy(entry.packet.data(), bytes, 64);
      ok = Command(*state, bytes, outputBytes, &done);
    } else if (entry.pipe == driver::kPipeResponse) {
      ok = ReadResponse(*state, bytes, outputBytes, &done);
      // The buffer holds a response only after a successful read, so the log copy waits for that.
      if (ok) std::memcpy(entry.packet.data(), bytes, driver::kPacketBytes);
    } else if (entry.pipe == driver::kPipeFrame) {
      ok = ReadFrame(lock, *state, driver::IsLargeTransferCode(code), bytes, outputBytes, &done);
    }
  }
  if (returned != nullptr) *returned = done;
  entry.ok = ok;
  entry.returned = done;
  log_.Append(entry);
  return ok;
}

// The block is two little-endian words, the selector and the milliseconds. It goes into the log
// entry before the selector is checked, so a block with a foreign selector is refused but still
// visible in the log.
bool SimCamera::SetTimeout(const void* input, uint32_t inputBytes, uint32_t outputBytes, LogEntry& entry) {
  if (input == nullptr || inputBytes != driver::kTimeoutBlockBytes || outputBytes != 0) return false;
  const auto* block = static_cast<const uint8_t*>(input);
  std::memcpy(entry.packet.data(), block, driver::kTimeoutBlockBytes);
  if (LoadLe32(block) != driver::kTimeoutSelectorFrame) return false;
  // The value is capped before it becomes signed: 0xFFFFFFFF turns into 2147483647 and not -1,
  // which would put each frame deadline in the past.
  timeoutMs_ = static_cast<int32_t>(std::min<uint32_t>(LoadLe32(block + 4), INT32_MAX));
  return true;
}

// A refused packet changes neither the counters nor the pending response. Once accepted, the
// command succeeds whatever its code; one that has an answer leaves it in the handle's state
// through Respond, for ReadResponse to fetch.
bool SimCamera::Command(HandleState& state, const uint8_t* packet, uint32_t length, uint32_t* returned) {
  if (packet == nullptr || length != driver::kPacketBytes) return false;
  if (failCommands_.Take(packet[0])) return false;
  *returned = length;
  ++counters_.commands;
  // A response belongs to the command before it.
  state.responseReads = 0;
  // Register addresses and values travel high byte first, so bytes 0x12 0x34 give 0x1234. The
  // transfer size below is low byte first.
  const uint16_t address = static_cast<uint16_t>(packet[1] << 8 | packet[2]);
  switch (packet[0]) {
    case driver::CMD_REQUEST_FRAME:
      ++state.frameRequests;
      ++counters_.frameRequests;
      break;
    case driver::CMD_WRITE_REGISTER:
      sensor_.WriteRegister(address, static_cast<uint16_t>(packet[3] << 8 | packet[4]));
      break;
    case driver::CMD_SET_TRANSFER_SIZE:
      sensor_.SetTransferPixels(LoadLe32(packet + 1));
      break;
    case driver::CMD_SET_PIXEL_WIDTH:
      pixelWidthFlag_ = packet[1];
      break;
    case driver::CMD_READ_REGISTER: {
      const uint16_t value = sensor_.ReadRegister(address);
      Respond(state, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}, 0ms);
      break;
    }
    case driver::CMD_WRITE_FPGA:
      if (sensor_.WriteFpga(packet[1], packet[2])) {
        triggerLatched_ = true;
        ++counters_.triggersFired;
      }
      // Waiting reads are woken even when no trigger fired, because WaitForTrigger must also look
      // at the trigger mode again.
      changed_.notify_all();
      break;
    case driver::CMD_READ_FPGA:
      Respond(state, {sensor_.ReadFpga(packet[1])}, 0ms);
      break;
    case driver::CMD_WRITE_SROM:
      srom_.Write(packet, Clock::now());
      break;
    case driver::CMD_READ_SROM:
      // During a write, or with a header that does not match, there is no value. The command still
      // succeeds, but no response becomes pending and ReadResponse fails.
      if (const auto value = srom_.Read(packet, Clock::now())) {
        Respond(state, {*value}, std::chrono::milliseconds(kSromReadLatencyMs));
      }
      break;
    default:  // CMD_PREPARE_TRANSFER, CMD_INITIALIZE and unknown commands change nothing here
      break;
  }
  return true;
}

void SimCamera::Respond(HandleState& state, std::initializer_list<uint8_t> bytes, Clock::duration latency) {
  state.response.fill(0);
  std::copy(bytes.begin(), bytes.end(), state.response.begin());
  // One answer can be read twice; a third read fails until another command produces a response.
  state.responseReads = 2;
  state.responseReady = Clock::now() + latency;
}

bool SimCamera::ReadResponse(HandleState& state, uint8_t* output, uint32_t length, uint32_t* returned) {
  if (output == nullptr || length != driver::kPacketBytes) return false;
  // An injected failure comes before the pending response is touched, so a retry can still get it.
  if (failResponses_.Take()) return false;
  // Nothing pending yet (or any more): the read fails and takes nothing.
  if (state.responseReads == 0 || Clock::now() < state.responseReady) return false;
  --state.responseReads;
  std::memcpy(output, state.response.data(), driver::kPacketBytes);
  *returned = length;
  ++counters_.responses;
  return true;
}

// Returns true when the deadline passes undisturbed and false when the read was interrupted. The
// lock is released during the wait, so other requests can change the camera meanwhile.
bool SimCamera::WaitPlugged(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, uint32_t generation,
                            const HandleState& state) {
  const auto interrupted = [&] { return Interrupted(state, generation); };
  return !changed_.wait_until(lock, deadline, interrupted);
}

// Waits for a latched trigger, the end of trigger mode or the next periodic tick, whichever comes
// first, and gives up at the deadline. Each wake-up that is not a time-out goes round the loop
// again and judges the state afresh.
bool SimCamera::WaitForTrigger(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                               const HandleState& state) {
  const uint32_t generation = generation_;
  ++readsWaiting_;
  bool triggered = false;
  for (;;) {
    if (Interrupted(state, generation)) break;
    // Leaving trigger mode releases the waiting request as a free-running frame.
    if (triggerLatched_ || !sensor_.TriggerMode()) {
      // One trigger releases one read. A trigger that fires while no read is waiting stays latched
      // for the next one.
      triggerLatched_ = false;
      triggered = true;
      break;
    }
    const auto now = Clock::now();
    auto wake = deadline;
    bool periodic = false;
    if (triggerPeriodMs_ > 0) {
      const auto period = std::chrono::milliseconds(triggerPeriodMs_);
      // Ticks lie on a fixed grid from `triggerEpoch_`, however late the read starts. With a
      // period of 100 ms and 250 ms elapsed, 250 / 100 + 1 = 3 gives the tick at 300 ms; at
      // exactly 300 ms the next is 400 ms.
      const auto next = triggerEpoch_ + ((now - triggerEpoch_) / period + 1) * period;
      if (next <= deadline) {
        wake = next;
        periodic = true;
      }
    }
    if (now >= deadline) break;
    if (changed_.wait_until(lock, wake) == std::cv_status::timeout && Clock::now() >= wake) {
      triggered = periodic;
      if (periodic || Clock::now() >= deadline) break;
    }
  }
  --readsWaiting_;
  if (!triggered) ++counters_.triggerTimeouts;
  return triggered;
}

// The checks run in a fixed order: queued request, injected failures, fault plan, buffer size,
// streaming, trigger, delay, readout time. Only then is the image made, with the mutex released.
// The lock is held again on every return, as Control still has to write the log.
bool SimCamera::ReadFrame(std::unique_lock<std::mutex>& lock, HandleState& state, bool large, uint8_t* output,
                          uint32_t length, uint32_t* returned) {
  // Taken once at the start, so the trigger wait and an injected delay share a single time-out.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  const uint32_t generation = generation_;
  if (output == nullptr || state.frameRequests == 0) return false;
  // The request is used up even if the read fails further down.
  --state.frameRequests;
  state.cancelled = false;
  if (failTransfers_.Take()) {
    ++counters_.transferFailures;
    return false;
  }
  if (stallFrames_.Take()) {
    ++counters_.stalls;
    WaitPlugged(lock, deadline, generation, state);
    return false;
  }
  InjectedFault fault;
  // The plan advances only for reads that got past the two checks above; a transfer failed or
  // stalled there takes no entry from it.
  const bool injected = plan_.Next(&fault);
  if (injected) counters_.faults.Count(fault.kind);
  const auto struck = [&](FaultKind kind) { return injected && fault.kind == kind; };
  if (struck(FaultKind::Drop)) {
    ++counters_.transferFailures;
    return false;
  }
  if (struck(FaultKind::Unplug)) {
    Unplug(fault.arg);
    return false;
  }
  const Readout readout = sensor_.CurrentReadout();
  const uint32_t bytes = readout.FrameBytes();
  // A buffer too small for the frame overflows; normal transfers stop below the large size.
  if (length < bytes || (!large && length >= driver::kLargeTransferBytes)) {
    ++counters_.transferFailures;
    return false;
  }
  // A sensor that does not stream sends nothing until the driver gives up.
  if (!sensor_.Streaming()) {
    WaitPlugged(lock, deadline, generation, state);
    return false;
  }
  if (sensor_.TriggerMode() && !WaitForTrigger(lock, deadline, state)) return false;
  if (struck(FaultKind::Delay)) {
    // A delay that reaches the driver time-out is a stalled transfer.
    const auto until = Clock::now() + std::chrono::milliseconds(fault.arg);
    // The delay starts after the trigger. With a time-out of 1000 ms, a trigger at 800 ms and a
    // delay of 300 ms, the end at 1100 ms is past the deadline and the read stalls.
    if (until >= deadline) {
      WaitPlugged(lock, deadline, generation, state);
      return false;
    }
    if (!WaitPlugged(lock, until, generation, state)) return false;
  }
  const int64_t readoutUs = sensor_.FrameTimeMicroseconds();
  if (timing_ == Timing::Sensor &&
      !WaitPlugged(lock, Clock::now() + std::chrono::microseconds(readoutUs), generation, state)) {
    return false;
  }
  const FrameEffects effects{noise_ != nullptr ? noise_->data() : nullptr, motion_};
  const auto noise = noise_;  // keeps the table alive while unlocked
  // The number, like the stamp setting and the effects, is fixed while the lock is held. Short and
  // corrupted frames use up a number too.
  const uint32_t frameNumber = counters_.frameNumber++;
  const bool truncated = struck(FaultKind::Truncate);
  // Take() stands first so that it is called for a truncated frame as well.
  const bool shortFrame = shortTransfers_.Take() || truncated;
  const bool stamp = stamps_;
  lock.unlock();
  const FrameBytes frame = synthesizer_.Frame(readout);
  // The fault's argument is a percentage: 30 of a 1000-byte frame delivers 300 bytes. The product
  // is formed in 64 bits because it can exceed 32. A short transfer without truncation delivers
  // half.
  const uint32_t delivered =
      truncated ? static_cast<uint32_t>(uint64_t{bytes} * fault.arg / 100) : shortFrame ? bytes / 2 : bytes;
  const InjectedFault* corrupt = struck(FaultKind::Corrupt) ? &fault : nullptr;
  uint64_t hash = 0;
  // One pass is enough only if nothing alters the bytes after the copy, since the hash must match
  // what the caller receives. The size condition also keeps the tail length below from wrapping
  // under zero.
  if (!shortFrame && effects.noise == nullptr && !effects.motion && !stamp && corrupt == nullptr &&
      readout.ImageBytes() <= delivered) {
    // The frame as synthesised: copied and hashed in one pass.
    hash = CopyHashed(output, frame->data(), readout.ImageBytes());
    std::memcpy(output + readout.ImageBytes(), frame->data() + readout.ImageBytes(), delivered - readout.ImageBytes());
  } else {
    // The order matters: effects first, so that the stamp's checksum covers them, then the stamp,
    // then the damage, which has to come after the checksum to be detectable.
    std::memcpy(output, frame->data(), delivered);
    if (!shortFrame) ApplyFrameEffects(output, readout, effects, frameNumber);
    hash = shortFrame ? 0 : FinishFrame(output, readout.ImageBytes(), frameNumber, stamp, corrupt);
  }
  lock.lock();
  counters_.readoutUs += readoutUs;
  if (corrupt != nullptr) {
    // The damaged data stay in the buffer; the driver reports the CRC error.
    ++counters_.transferFailures;
    return false;
  }
  *returned = delivered;
  // A short frame still succeeds, with fewer bytes in `returned`. It has no hash and is not
  // remembered, so IsProducedFrame is not told of it.
  ++(shortFrame ? counters_.shortTransfers : counters_.framesDelivered);
  if (!shortFrame) RememberFrame(hash, readout.ImageBytes());
  return true;
}

}  // namespace simcam
