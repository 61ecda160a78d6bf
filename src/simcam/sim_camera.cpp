/*
 * Holds the state of one simulated camera and serialises access to it from tests and from the
 * driver side. Configuration, inspection and driver calls lock mutex_ first; private helpers such
 * as SharingAllows rely on the caller holding it. Changes that a waiting read must notice are
 * followed by a notify on changed_. Each handle records the generation in which it was opened, and
 * a change of presence raises the camera's generation, which makes older handles stale without
 * removing them.
 */
#include "simcam/sim_camera.h"

#include <algorithm>
#include <cstring>

#include "protocol/driver_protocol.h"
#include "protocol/sensor_registers.h"
#include "platform/device_io.h"

namespace simcam {
namespace {

constexpr const char* kMonochromeModels[] = {"7200KV-BW", "3600KV-BW"};

// The match is exact, including case; any other name counts as a colour model.
bool IsMonochrome(const std::string& model) {
  return std::any_of(std::begin(kMonochromeModels), std::end(kMonochromeModels),
                     [&](const char* name) { return model == name; });
}

}  // namespace

int64_t SimulatorTimeUs() {
  // The first call fixes the zero point for all cameras, so times in their logs can be compared.
  // The steady clock keeps them from running backwards.
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// Uses up one strike only when the fault is armed and the command matches. With count 2 and
// command 5, Take(7) returns false and leaves 2, Take(5) succeeds twice, and then the fault is
// spent. Call it with mutex_ held.
bool SimCamera::Fault::Take(int32_t actual) {
  if (count <= 0 || (command != kAnyCommand && command != actual)) return false;
  --count;
  return true;
}

// Presence is not part of power-on: the camera starts absent, and Open fails until
// SetPresent(true).
SimCamera::SimCamera(int32_t slot) : slot_(slot) { PowerOn(CameraSetup{}); }

// ---- Configuration ----

void SimCamera::PowerOn(const CameraSetup& setup) {
  std::lock_guard<std::mutex> lock(mutex_);
  sensor_.PowerOn();
  sensor_.PowerOnFpga();
  srom_.PowerOn(setup.model);
  // Must be settled before the synthesizer call below, which takes the flag along with the scene.
  monochrome_ = IsMonochrome(setup.model);
  scene_.reset();
  synthesizer_.SetScene(nullptr, monochrome_);
  pixelWidthFlag_ = 0;
  timing_ = setup.timing;
  timeoutMs_ = kPowerOnTimeoutMs;
  triggerPeriodMs_ = setup.triggerPeriodMs;
  triggerEpoch_ = Clock::now();
  triggerLatched_ = false;
  // A new table replaces the old one instead of being edited in place, so anyone still holding the
  // old pointer keeps a valid table.
  noise_ = setup.noiseAmplitude > 0
               ? std::make_shared<std::vector<int16_t>>(MakeNoiseTable(setup.noiseAmplitude, setup.noiseSeed))
               : nullptr;
  motion_ = setup.motion;
  failTransfers_ = shortTransfers_ = stallFrames_ = failCommands_ = failResponses_ = Fault{};
  plan_ = setup.faults;
  stamps_ = false;
  recent_ = {};
  recentNext_ = 0;
  log_ = PacketLog();
  // The frame number returns to 0xFFFFFFF0, so it wraps to 0 after 16 frames.
  counters_ = CameraCounters{};
}

void SimCamera::SetPresent(bool present) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An explicit call overrides a scheduled replug, even when the presence stays the same.
  replugPending_ = false;
  // Repeating the current state must not raise the generation, or open handles would go stale for
  // no reason.
  if (present_ == present) return;
  present_ = present;
  // Handles do not survive the device going away.
  ++generation_;
  changed_.notify_all();
}

bool SimCamera::Present() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A replug that is due already counts as present. This query changes nothing; Open calls
  // ReplugIfDue before it tests present_.
  return present_ || (replugPending_ && Clock::now() >= replugAt_);
}

void SimCamera::SetModel(const std::string& model) {
  std::lock_guard<std::mutex> lock(mutex_);
  srom_.WriteModel(model);
  monochrome_ = IsMonochrome(model);
  // The scene is kept; it is handed over again only because the colour mode travels with it.
  synthesizer_.SetScene(scene_, monochrome_);
}

void SimCamera::SetTiming(Timing timing) {
  std::lock_guard<std::mutex> lock(mutex_);
  timing_ = timing;
}

void SimCamera::SetScene(std::shared_ptr<const Scene> scene) {
  std::lock_guard<std::mutex> lock(mutex_);
  scene_ = std::move(scene);
  // Pass the member here: the parameter is empty after the move, and a null scene would select the
  // test chart.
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
  // Counted before the mode check, so the counter includes triggers that are ignored.
  ++counters_.triggersFired;
  // The trigger input counts only in trigger mode.
  if (!sensor_.TriggerMode()) return;
  // A flag, not a count: two triggers before the next frame leave only one latched.
  triggerLatched_ = true;
  changed_.notify_all();
}

void SimCamera::FailNextTransfers(int32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces what was left instead of adding to it: 2 followed by 3 arms 3, and 0 disarms. The
  // other fault setters work the same way.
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
  // Takes the same path as a driver write, so a soft reset bit resets the registers and a write to
  // the status register is ignored.
  sensor_.WriteRegister(address, value);
}

uint8_t SimCamera::FpgaRegister(uint8_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sensor_.ReadFpga(reg);
}

void SimCamera::SetFpgaRegister(uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  sensor_.WriteFpga(reg, value);
  // The write may have switched trigger mode, so waiting threads have to look again.
  changed_.notify_all();
}

uint8_t SimCamera::SromByte(uint16_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return srom_.Byte(address);
}

void SimCamera::SetSromByte(uint16_t address, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  srom_.SetByte(address, value);
}

int32_t SimCamera::DriverTimeoutMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeoutMs_;
}

int32_t SimCamera::OpenHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Includes stale handles from before an unplug until they are closed.
  return static_cast<int32_t>(handles_.size());
}

int32_t SimCamera::ReadsWaitingForTrigger() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readsWaiting_;
}

std::vector<LogEntry> SimCamera::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.Entries();
}

void SimCamera::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.Clear();
}

void SimCamera::CaptureLog(size_t entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.SetCapacity(entries);
}

size_t SimCamera::LogSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.size();
}

size_t SimCamera::LogCapacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.capacity();
}

uint64_t SimCamera::LogDropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.dropped();
}

CameraCounters SimCamera::Counters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}


// ---- Driver side ----

bool SimCamera::SharingAllows(uint32_t access, uint32_t shareMode) const {
  // Sharing is checked both ways: the new access against what each open handle shares, and each
  // handle's access against what the newcomer shares. If a handle reads and writes but shares only
  // reading, a second writer fails the first test; a reader that shares only reading fails the
  // third.
  for (const auto& [id, state] : handles_) {
    // Stale handles do not count, so a camera that was replugged can be reopened before the old
    // handles are closed.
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
  ReplugIfDue();
  LogEntry entry;
  entry.kind = LogKind::Open;
  entry.timeUs = SimulatorTimeUs();
  entry.handle = handle;
  // Open entries reuse the code and pipe fields for access and share mode; refused opens are
  // logged too.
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
  log_.Append(entry);
  return entry.ok;
}

bool SimCamera::Cancel(uint64_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return false;
  // Succeeds for any known handle, whether or not a read is waiting. All waiters share changed_,
  // so all are woken and the flag tells which one was meant.
  found->second->cancelled = true;
  changed_.notify_all();
  return true;
}

void SimCamera::Close(uint64_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops only the map's reference; a thread that holds its own copy of the pointer keeps the
  // state alive. An unknown handle is still counted and logged.
  handles_.erase(handle);
  LogEntry entry;
  entry.kind = LogKind::Close;
  entry.timeUs = SimulatorTimeUs();
  entry.handle = handle;
  entry.ok = true;
  ++counters_.closes;
  log_.Append(entry);
}

}  // namespace simcam
