// One simulated camera: sensor and FPGA registers, SROM, frame synthesis,
// timing and trigger, as the driver would reach them. Tests configure it,
// inject faults and read what it received.
//
// Every member is safe to call from any thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simcam/fault_plan.h"
#include "simcam/frame_synthesizer.h"
#include "simcam/packet_log.h"
#include "simcam/scene.h"
#include "simcam/sensor_model.h"
#include "simcam/sim_config.h"
#include "simcam/srom_model.h"

namespace simcam {

// Frame numbers start close to the wrap so that wrap-around shows early.
inline constexpr uint32_t kFirstFrameNumber = 0xFFFFFFF0u;
inline constexpr int32_t kPowerOnTimeoutMs = 3000;
inline constexpr int32_t kAnyCommand = -1;
// Complete frames whose hashes the camera keeps for IsProducedFrame.
inline constexpr size_t kRecentFrames = 256;

struct CameraCounters {
  uint32_t opens = 0;
  uint32_t openFailures = 0;
  uint32_t closes = 0;
  uint32_t commands = 0;
  uint32_t responses = 0;
  uint32_t frameRequests = 0;
  uint32_t framesDelivered = 0;
  uint32_t transferFailures = 0;
  uint32_t shortTransfers = 0;
  uint32_t stalls = 0;
  uint32_t triggersFired = 0;
  uint32_t triggerTimeouts = 0;
  // Read-out time of the frames delivered at the sensor's clock and timing
  // registers, whatever the timing mode: the simulated time they took.
  int64_t readoutUs = 0;
  uint32_t frameNumber = kFirstFrameNumber;  // of the next frame
  // Faults of the plan that struck. Drops and corruptions also count as
  // transfer failures, truncations as short transfers.
  FaultCounts faults;
};

// What a camera is made as.
struct CameraSetup {
  std::string model;
  Timing timing = Timing::Sensor;
  int32_t noiseAmplitude = 0;
  uint32_t noiseSeed = 1;
  bool motion = false;
  int32_t triggerPeriodMs = 0;
  FaultPlan faults;
};

class SimCamera {
 public:
  explicit SimCamera(int32_t slot);
  SimCamera(const SimCamera&) = delete;
  SimCamera& operator=(const SimCamera&) = delete;

  int32_t slot() const { return slot_; }

  // Configuration. PowerOn restores registers, FPGA, SROM and scene, clears
  // faults, log and counters and gives the log its default size; it keeps
  // the presence and open handles.
  void PowerOn(const CameraSetup& setup);
  // Unplugging fails every open and every call on handles opened before,
  // and wakes reads that wait for a frame.
  void SetPresent(bool present);
  bool Present() const;
  void SetModel(const std::string& model);
  void SetTiming(Timing timing);
  // A null scene selects the test chart.
  void SetScene(std::shared_ptr<const Scene> scene);
  void SetNoise(int32_t amplitude, uint32_t seed);
  void SetMotion(bool on);
  void SetTriggerPeriodMs(int32_t periodMs);
  // Latches one trigger for the next (or the waiting) frame in trigger mode.
  void FireTrigger();

  // Faults, each used up as it strikes.
  void FailNextTransfers(int32_t count);   // frame reads fail at once
  void ShortNextTransfers(int32_t count);  // frame reads deliver half the frame
  void StallNextFrames(int32_t count);     // frame reads wait for the driver time-out, then fail
  void FailNextCommands(int32_t count, int32_t command = kAnyCommand);  // command sends fail
  void FailNextResponses(int32_t count);                                // response reads fail
  // Replaces the fault plan (text form in fault_plan.h); its frame numbers
  // count from here. False, and no plan, when the text is not understood.
  bool InjectFaults(const std::string& text);

  // Stamped frames carry their frame number in the first four bytes of the
  // image and a checksum of the rest in the last four (CheckFrameStamp), so
  // that no two are alike and a frame that mixes two reads, or was damaged
  // or cut short, shows. The camera also keeps the hashes of the last
  // kRecentFrames complete frames it delivered, stamped or not.
  void SetFrameStamps(bool on);
  // True when the bytes are the image part of one of those frames.
  bool IsProducedFrame(const void* image, size_t bytes) const;

  // Direct access for tests.
  uint16_t SensorRegister(uint16_t address) const;
  void SetSensorRegister(uint16_t address, uint16_t value);
  uint8_t FpgaRegister(uint8_t reg) const;
  void SetFpgaRegister(uint8_t reg, uint8_t value);
  uint8_t SromByte(uint16_t address) const;
  void SetSromByte(uint16_t address, uint8_t value);
  int32_t DriverTimeoutMs() const;
  int32_t OpenHandles() const;
  int32_t ReadsWaitingForTrigger() const;
  // The most recent opens, control calls and closes, oldest first. The log
  // keeps kDefaultLogEntries; CaptureLog makes room for a longer history.
  std::vector<LogEntry> Log() const;
  void ClearLog();
  void CaptureLog(size_t entries);
  size_t LogSize() const;
  size_t LogCapacity() const;
  uint64_t LogDropped() const;
  CameraCounters Counters() const;

  // Driver side: the simulated driver calls these for its handles.
  bool Open(uint64_t handle, uint32_t access, uint32_t shareMode);
  bool Control(uint64_t handle, uint32_t code, const void* input, uint32_t inputBytes, void* output,
               uint32_t outputBytes, uint32_t* returned);
  void Close(uint64_t handle);
  // Ends a frame read waiting on the handle: it fails at once.
  bool Cancel(uint64_t handle);

 private:
  using Clock = std::chrono::steady_clock;

  struct HandleState {
    uint32_t access = 0;
    uint32_t shareMode = 0;
    uint32_t generation = 0;
    std::array<uint8_t, 64> response{};
    int32_t responseReads = 0;  // a response is read twice
    Clock::time_point responseReady;
    int32_t frameRequests = 0;
    bool cancelled = false;  // the read in progress was cancelled
  };

  struct Fault {
    int32_t count = 0;
    int32_t command = kAnyCommand;
    bool Take(int32_t actual = kAnyCommand);
  };

  bool SharingAllows(uint32_t access, uint32_t shareMode) const;
  bool SetTimeout(const void* input, uint32_t inputBytes, uint32_t outputBytes, LogEntry& entry);
  bool Command(HandleState& state, const uint8_t* packet, uint32_t length, uint32_t* returned);
  void Respond(HandleState& state, std::initializer_list<uint8_t> bytes, Clock::duration latency);
  bool ReadResponse(HandleState& state, uint8_t* output, uint32_t length, uint32_t* returned);
  bool ReadFrame(std::unique_lock<std::mutex>& lock, HandleState& state, bool large, uint8_t* output, uint32_t length,
                 uint32_t* returned);
  bool WaitForTrigger(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, const HandleState& state);
  // Sleeps until the deadline; false when the camera was unplugged or the read cancelled meanwhile.
  bool WaitPlugged(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, uint32_t generation,
                   const HandleState& state);
  bool Interrupted(const HandleState& state, uint32_t generation) const {
    return generation_ != generation || state.cancelled;
  }
  // The device goes away; it comes back after replugMs unless that is 0.
  void Unplug(int32_t replugMs);
  void ReplugIfDue();
  void RememberFrame(uint64_t hash, uint32_t imageBytes);

  const int32_t slot_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool present_ = false;
  bool replugPending_ = false;
  Clock::time_point replugAt_;
  uint32_t generation_ = 0;
  SensorModel sensor_;
  SromModel srom_;
  uint8_t pixelWidthFlag_ = 0;
  Timing timing_ = Timing::Sensor;
  int32_t timeoutMs_ = kPowerOnTimeoutMs;
  int32_t triggerPeriodMs_ = 0;
  Clock::time_point triggerEpoch_;
  bool triggerLatched_ = false;
  int32_t readsWaiting_ = 0;
  std::shared_ptr<const Scene> scene_;
  bool monochrome_ = false;
  std::shared_ptr<const std::vector<int16_t>> noise_;
  bool motion_ = false;
  Fault failTransfers_, shortTransfers_, stallFrames_, failCommands_, failResponses_;
  FaultPlan plan_;
  bool stamps_ = false;
  struct RecentFrame {
    uint64_t hash = 0;
    uint32_t bytes = 0;
  };
  std::array<RecentFrame, kRecentFrames> recent_{};
  size_t recentNext_ = 0;
  std::map<uint64_t, std::shared_ptr<HandleState>> handles_;
  PacketLog log_;
  CameraCounters counters_;
  FrameSynthesizer synthesizer_;
};

// True when the image part of a frame carries an intact stamp; its frame number then.
bool CheckFrameStamp(const void* image, size_t bytes, uint32_t* frameNumber = nullptr);

// Copies count bytes and returns the hash FinishFrame gives a good frame of
// these bytes, in one pass.
uint64_t CopyHashed(uint8_t* to, const uint8_t* from, size_t count);

// Stamps (when asked) or damages the image part of a frame a read has just
// written; the hash of a good frame, 0 for a damaged one.
uint64_t FinishFrame(uint8_t* frame, uint32_t imageBytes, uint32_t frameNumber, bool stamp,
                     const InjectedFault* corrupt);

// Microseconds since the simulator's clock started.
int64_t SimulatorTimeUs();

}  // namespace simcam
