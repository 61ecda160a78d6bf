#include "simcam/sim_camera.h"

#include <algorithm>
#include <cstring>

#include "device/driver_protocol.h"
#include "device/sensor_registers.h"
#include "platform/device_io.h"

namespace simcam {
namespace {

using namespace std::chrono_literals;

const auto kClockStart = std::chrono::steady_clock::now();

// Factory gray coefficients in the SROM of every camera; cell 0x1911 is spare.
constexpr uint8_t kFactoryGray[] = {1, 0xEE, 101, 102, 103, 104, 5, 6, 7, 8};
constexpr const char* kMonochromeModels[] = {"7200KV-BW", "3600KV-BW"};

bool IsMonochrome(const std::string& model) {
  return std::any_of(std::begin(kMonochromeModels), std::end(kMonochromeModels),
                     [&](const char* name) { return model == name; });
}

bool IsTransferCode(uint32_t code) {
  return code == driver::IOCTL_PIPE_OUT_DIRECT || code == driver::IOCTL_PIPE_IN_DIRECT ||
         code == driver::IOCTL_PIPE_OUT_DIRECT_LARGE || code == driver::IOCTL_PIPE_IN_DIRECT_LARGE;
}

bool IsLargeCode(uint32_t code) {
  return code == driver::IOCTL_PIPE_OUT_DIRECT_LARGE || code == driver::IOCTL_PIPE_IN_DIRECT_LARGE;
}

uint32_t LoadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

int64_t SimulatorTimeUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - kClockStart).count();
}

bool SimCamera::Fault::Take(int32_t actual) {
  if (count <= 0 || (command != kAnyCommand && command != actual)) return false;
  --count;
  return true;
}

SimCamera::SimCamera(int32_t slot) : slot_(slot) { PowerOn(CameraSetup{}); }

// ---- Configuration ----

void SimCamera::PowerOn(const CameraSetup& setup) {
  std::lock_guard<std::mutex> lock(mutex_);
  sensor_.PowerOn();
  sensor_.PowerOnFpga();
  PowerOnSrom(setup.model);
  monochrome_ = IsMonochrome(setup.model);
  scene_.reset();
  synthesizer_.SetScene(nullptr, monochrome_);
  pixelWidthFlag_ = 0;
  timing_ = setup.timing;
  timeoutMs_ = kPowerOnTimeoutMs;
  triggerPeriodMs_ = setup.triggerPeriodMs;
  triggerEpoch_ = Clock::now();
  triggerLatched_ = false;
  noise_ = setup.noiseAmplitude > 0 ? std::make_shared<std::vector<int16_t>>(
                                          MakeNoiseTable(setup.noiseAmplitude, setup.noiseSeed))
                                    : nullptr;
  motion_ = setup.motion;
  failTransfers_ = shortTransfers_ = stallFrames_ = failCommands_ = failResponses_ = Fault{};
  log_.clear();
  counters_ = CameraCounters{};
  sromBusyUntil_ = Clock::time_point{};
}

void SimCamera::PowerOnSrom(const std::string& model) {
  srom_.fill(driver::kSromErased);
  WriteModel(model);
  std::copy(std::begin(kFactoryGray), std::end(kFactoryGray), srom_.begin() + driver::kSromGrayMode);
}

void SimCamera::WriteModel(const std::string& model) {
  uint8_t* cells = srom_.data() + driver::kSromModel;
  if (model.empty()) {
    std::fill_n(cells, driver::kSromModelBytes, driver::kSromErased);
    return;
  }
  std::fill_n(cells, driver::kSromModelBytes, 0);
  std::memcpy(cells, model.data(), std::min(model.size(), driver::kSromModelBytes));
}

void SimCamera::SetPresent(bool present) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (present_ == present) return;
  present_ = present;
  // Handles do not survive the device going away.
  ++generation_;
  changed_.notify_all();
}

bool SimCamera::Present() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return present_;
}

void SimCamera::SetModel(const std::string& model) {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteModel(model);
  monochrome_ = IsMonochrome(model);
  synthesizer_.SetScene(scene_, monochrome_);
}

void SimCamera::SetTiming(Timing timing) {
  std::lock_guard<std::mutex> lock(mutex_);
  timing_ = timing;
}

void SimCamera::SetScene(std::shared_ptr<const Scene> scene) {
  std::lock_guard<std::mutex> lock(mutex_);
  scene_ = std::move(scene);
  synthesizer_.SetScene(scene_, monochrome_);
}

void SimCamera::SetNoise(int32_t amplitude, uint32_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  noise_ = amplitude > 0 ? std::make_shared<std::vector<int16_t>>(MakeNoiseTable(amplitude, seed)) : nullptr;
}

void SimCamera::SetMotion(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  motion_ = on;
}

void SimCamera::SetTriggerPeriodMs(int32_t periodMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  triggerPeriodMs_ = std::max(periodMs, 0);
  triggerEpoch_ = Clock::now();
  changed_.notify_all();
}

void SimCamera::FireTrigger() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++counters_.triggersFired;
  // The trigger input counts only in trigger mode.
  if (!sensor_.TriggerMode()) return;
  triggerLatched_ = true;
  changed_.notify_all();
}

void SimCamera::FailNextTransfers(int32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  failTransfers_ = Fault{count};
}

void SimCamera::ShortNextTransfers(int32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  shortTransfers_ = Fault{count};
}

void SimCamera::StallNextFrames(int32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  stallFrames_ = Fault{count};
}

void SimCamera::FailNextCommands(int32_t count, int32_t command) {
  std::lock_guard<std::mutex> lock(mutex_);
  failCommands_ = Fault{count, command};
}

void SimCamera::FailNextResponses(int32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  failResponses_ = Fault{count};
}

// ---- Direct access ----

uint16_t SimCamera::SensorRegister(uint16_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sensor_.ReadRegister(address);
}

void SimCamera::SetSensorRegister(uint16_t address, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  sensor_.WriteRegister(address, value);
}

uint8_t SimCamera::FpgaRegister(uint8_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sensor_.ReadFpga(reg);
}

void SimCamera::SetFpgaRegister(uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  sensor_.WriteFpga(reg, value);
  changed_.notify_all();
}

uint8_t SimCamera::SromByte(uint16_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return address < srom_.size() ? srom_[address] : driver::kSromErased;
}

void SimCamera::SetSromByte(uint16_t address, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address < srom_.size()) srom_[address] = value;
}

int32_t SimCamera::DriverTimeoutMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeoutMs_;
}

int32_t SimCamera::OpenHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(handles_.size());
}

int32_t SimCamera::ReadsWaitingForTrigger() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readsWaiting_;
}

std::vector<LogEntry> SimCamera::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<LogEntry>(log_.begin(), log_.end());
}

void SimCamera::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

CameraCounters SimCamera::Counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

void SimCamera::Append(const LogEntry& entry) {
  if (log_.size() >= kLogCapacity) {
    log_.pop_front();
    ++counters_.logDropped;
  }
  log_.push_back(entry);
}

// ---- Driver side ----

bool SimCamera::SharingAllows(uint32_t access, uint32_t shareMode) const {
  for (const auto& [id, state] : handles_) {
    if (state->generation != generation_) continue;
    if ((access & platform::kDeviceAccessWrite) != 0 && (state->shareMode & platform::kDeviceShareWrite) == 0) {
      return false;
    }
    if ((access & platform::kDeviceAccessRead) != 0 && (state->shareMode & platform::kDeviceShareRead) == 0) {
      return false;
    }
    if ((state->access & platform::kDeviceAccessWrite) != 0 && (shareMode & platform::kDeviceShareWrite) == 0) {
      return false;
    }
    if ((state->access & platform::kDeviceAccessRead) != 0 && (shareMode & platform::kDeviceShareRead) == 0) {
      return false;
    }
  }
  return true;
}

bool SimCamera::Open(uint64_t handle, uint32_t access, uint32_t shareMode) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogEntry entry;
  entry.kind = LogKind::Open;
  entry.timeUs = SimulatorTimeUs();
  entry.handle = handle;
  entry.code = access;
  entry.pipe = shareMode;
  entry.ok = present_ && SharingAllows(access, shareMode);
  if (entry.ok) {
    auto state = std::make_shared<HandleState>();
    state->access = access;
    state->shareMode = shareMode;
    state->generation = generation_;
    handles_[handle] = std::move(state);
    ++counters_.opens;
  } else {
    ++counters_.openFailures;
  }
  Append(entry);
  return entry.ok;
}

void SimCamera::Close(uint64_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  handles_.erase(handle);
  LogEntry entry;
  entry.kind = LogKind::Close;
  entry.timeUs = SimulatorTimeUs();
  entry.handle = handle;
  entry.ok = true;
  ++counters_.closes;
  Append(entry);
}

bool SimCamera::Control(uint64_t handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
                        uint32_t outputBytes, uint32_t* returned) {
  LogEntry entry;
  entry.timeUs = SimulatorTimeUs();
  entry.handle = handle;
  entry.code = code;
  entry.length = outputBytes;
  uint32_t done = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  const auto found = handles_.find(handle);
  // Holding the state keeps it alive while a frame read waits unlocked.
  const std::shared_ptr<HandleState> state = found != handles_.end() ? found->second : nullptr;
  bool ok = false;
  if (state == nullptr || !present_ || state->generation != generation_) {
    ok = false;
  } else if (code == driver::IOCTL_SET_TIMEOUT) {
    ok = SetTimeout(input, inputBytes, outputBytes, entry);
  } else if (IsTransferCode(code) && input != nullptr && inputBytes == driver::kPipeNumberBytes) {
    entry.pipe = LoadLe32(static_cast<const uint8_t*>(input));
    auto* bytes = static_cast<uint8_t*>(output);
    if (entry.pipe == driver::kPipeCommand) {
      if (bytes != nullptr && outputBytes >= driver::kPacketBytes) std::memcpy(entry.packet.data(), bytes, 64);
      ok = Command(*state, bytes, outputBytes, &done);
    } else if (entry.pipe == driver::kPipeResponse) {
      ok = ReadResponse(*state, bytes, outputBytes, &done);
      if (ok) std::memcpy(entry.packet.data(), bytes, driver::kPacketBytes);
    } else if (entry.pipe == driver::kPipeFrame) {
      ok = ReadFrame(lock, *state, IsLargeCode(code), bytes, outputBytes, &done);
    }
  }
  if (returned != nullptr) *returned = done;
  entry.ok = ok;
  entry.returned = done;
  Append(entry);
  return ok;
}

bool SimCamera::SetTimeout(const void* input, uint32_t inputBytes, uint32_t outputBytes, LogEntry& entry) {
  if (input == nullptr || inputBytes != driver::kTimeoutBlockBytes || outputBytes != 0) return false;
  const auto* block = static_cast<const uint8_t*>(input);
  std::memcpy(entry.packet.data(), block, driver::kTimeoutBlockBytes);
  if (LoadLe32(block) != driver::kTimeoutSelectorFrame) return false;
  timeoutMs_ = static_cast<int32_t>(std::min<uint32_t>(LoadLe32(block + 4), INT32_MAX));
  return true;
}

bool SimCamera::Command(HandleState& state, const uint8_t* packet, uint32_t length, uint32_t* returned) {
  if (packet == nullptr || length != driver::kPacketBytes) return false;
  if (failCommands_.Take(packet[0])) return false;
  *returned = length;
  ++counters_.commands;
  // A response belongs to the command before it.
  state.responseReads = 0;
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
      changed_.notify_all();
      break;
    case driver::CMD_READ_FPGA:
      Respond(state, {sensor_.ReadFpga(packet[1])}, 0ms);
      break;
    case driver::CMD_WRITE_SROM:
      WriteSrom(packet);
      break;
    case driver::CMD_READ_SROM:
      ReadSrom(state, packet);
      break;
    default:  // CMD_PREPARE_TRANSFER, CMD_INITIALIZE and unknown commands change nothing here
      break;
  }
  return true;
}

void SimCamera::Respond(HandleState& state, std::initializer_list<uint8_t> bytes, Clock::duration latency) {
  state.response.fill(0);
  std::copy(bytes.begin(), bytes.end(), state.response.begin());
  state.responseReads = 2;
  state.responseReady = Clock::now() + latency;
}

void SimCamera::WriteSrom(const uint8_t* packet) {
  // The SROM ignores commands with another header and while it is busy writing.
  if (packet[1] != driver::kSromDevice || packet[2] != driver::kSromWriteOp || packet[3] != driver::kSromWriteBank) {
    return;
  }
  const auto now = Clock::now();
  if (now < sromBusyUntil_) return;
  srom_[driver::kSromIdArea + packet[4]] = packet[5];
  sromBusyUntil_ = now + std::chrono::milliseconds(kSromWriteBusyMs);
}

void SimCamera::ReadSrom(HandleState& state, const uint8_t* packet) {
  if (packet[1] != driver::kSromDevice || packet[2] != driver::kSromReadOp || packet[3] != driver::kSromReadCount) {
    return;
  }
  const uint32_t address = static_cast<uint32_t>(packet[4] << 8 | packet[5]);
  if (address >= srom_.size() || Clock::now() < sromBusyUntil_) return;
  Respond(state, {srom_[address]}, std::chrono::milliseconds(kSromReadLatencyMs));
}

bool SimCamera::ReadResponse(HandleState& state, uint8_t* output, uint32_t length, uint32_t* returned) {
  if (output == nullptr || length != driver::kPacketBytes) return false;
  if (failResponses_.Take()) return false;
  // Nothing pending yet (or any more): the read fails and takes nothing.
  if (state.responseReads == 0 || Clock::now() < state.responseReady) return false;
  --state.responseReads;
  std::memcpy(output, state.response.data(), driver::kPacketBytes);
  *returned = length;
  ++counters_.responses;
  return true;
}

bool SimCamera::WaitPlugged(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, uint32_t generation) {
  const auto unplugged = [&] { return generation_ != generation; };
  return !changed_.wait_until(lock, deadline, unplugged);
}

bool SimCamera::WaitForTrigger(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
  const uint32_t generation = generation_;
  ++readsWaiting_;
  bool triggered = false;
  for (;;) {
    if (generation_ != generation) break;
    // Leaving trigger mode releases the waiting request as a free-running frame.
    if (triggerLatched_ || !sensor_.TriggerMode()) {
      triggerLatched_ = false;
      triggered = true;
      break;
    }
    const auto now = Clock::now();
    auto wake = deadline;
    bool periodic = false;
    if (triggerPeriodMs_ > 0) {
      const auto period = std::chrono::milliseconds(triggerPeriodMs_);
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

bool SimCamera::ReadFrame(std::unique_lock<std::mutex>& lock, HandleState& state, bool large, uint8_t* output,
                          uint32_t length, uint32_t* returned) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  const uint32_t generation = generation_;
  if (output == nullptr || state.frameRequests == 0) return false;
  --state.frameRequests;
  if (failTransfers_.Take()) {
    ++counters_.transferFailures;
    return false;
  }
  if (stallFrames_.Take()) {
    ++counters_.stalls;
    WaitPlugged(lock, deadline, generation);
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
    WaitPlugged(lock, deadline, generation);
    return false;
  }
  if (sensor_.TriggerMode() && !WaitForTrigger(lock, deadline)) return false;
  if (timing_ == Timing::Sensor &&
      !WaitPlugged(lock, Clock::now() + std::chrono::microseconds(sensor_.FrameTimeMicroseconds()), generation)) {
    return false;
  }
  const FrameEffects effects{noise_ != nullptr ? noise_->data() : nullptr, motion_};
  const auto noise = noise_;  // keeps the table alive while unlocked
  const uint32_t frameNumber = counters_.frameNumber++;
  const bool shortFrame = shortTransfers_.Take();
  lock.unlock();
  const FrameBytes frame = synthesizer_.Frame(readout);
  const uint32_t delivered = shortFrame ? bytes / 2 : bytes;
  std::memcpy(output, frame->data(), delivered);
  if (!shortFrame) ApplyFrameEffects(output, readout, effects, frameNumber);
  lock.lock();
  *returned = delivered;
  ++(shortFrame ? counters_.shortTransfers : counters_.framesDelivered);
  return true;
}

}  // namespace simcam
