// Faults the simulated camera injects into its frame reads, at given frame
// numbers or at a seeded random rate.
//
// Text form (ZINTOR_SIM_FAULTS, SimCamera::InjectFaults): a comma list of
//   kind@frame[:arg]           one fault at that frame read
//   random:rate:seed[:kinds]   every frame read meets a fault with the
//                              probability rate (0..1); the kind is drawn from
//                              a '+' list (default drop+corrupt+truncate+delay)
// e.g. "drop@120,corrupt@130:5,truncate@140,delay@150:200,unplug@500" or
// "random:0.02:7:drop+truncate+unplug".
// Frames are numbered by the frame reads on pipe 2 since the plan was set,
// from 0, failed ones included. Kinds and their argument:
//   drop      the transfer fails; nothing is written
//   corrupt   arg bytes (default 1) of the frame are altered. USB moves bulk
//             data in CRC-checked packets, so the host controller reports a
//             damaged packet as a failed transfer: the read fails, with the
//             altered bytes left in the buffer as the DMA wrote them
//   truncate  a short transfer of arg percent of the frame (default 50)
//   delay     the transfer takes arg ms longer (default 5); one that reaches
//             the driver time-out fails like a stalled transfer
//   unplug    the camera vanishes while the frame moves; it is plugged in
//             again after arg ms (default 0: it stays away; random unplugs
//             come back after kRandomReplugMs)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace simcam {

enum class FaultKind : uint8_t { Drop, Corrupt, Truncate, Delay, Unplug };
inline constexpr int32_t kFaultKinds = 5;

inline constexpr int32_t kRandomReplugMs = 50;

struct InjectedFault {
  FaultKind kind = FaultKind::Drop;
  int32_t arg = 0;  // the kind's argument, defaults filled in
};

// How many faults of each kind struck.
struct FaultCounts {
  std::array<uint32_t, kFaultKinds> byKind{};
  uint32_t Of(FaultKind kind) const { return byKind[static_cast<size_t>(kind)]; }
  uint32_t Total() const;
  void Count(FaultKind kind) { ++byKind[static_cast<size_t>(kind)]; }
};

class FaultPlan {
 public:
  // False (and the plan left empty) when any clause is not understood.
  bool Parse(const std::string& text);
  bool Empty() const { return fixed_.empty() && rate_ <= 0.0; }
  // The fault of the next frame read, if any; advances the frame number.
  bool Next(InjectedFault* fault);
  uint32_t FrameNumber() const { return frame_; }

 private:
  struct Fixed {
    uint32_t frame = 0;
    InjectedFault fault;
  };
  bool ParseClause(const std::string& clause);
  bool ParseRandom(const std::vector<std::string>& fields);
  uint32_t Draw();

  std::vector<Fixed> fixed_;
  double rate_ = 0.0;
  uint32_t state_ = 1;
  std::vector<FaultKind> randomKinds_;
  uint32_t frame_ = 0;
};

}  // namespace simcam
