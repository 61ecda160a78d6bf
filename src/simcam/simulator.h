// The simulated cameras behind the driver names "\\.\ZntrKV7200NXR-<suffix>",
// and the control API tests use to configure them.
//
// The first use configures the cameras from the environment (see SimConfig);
// Configure and ResetFromEnvironment power every camera on afresh.
#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "protocol/driver_protocol.h"
#include "simcam/sim_camera.h"
#include "simcam/sim_config.h"

namespace simcam {

class Simulator {
 public:
  static Simulator& Instance();

  void Configure(const SimConfig& config);
  void ResetFromEnvironment();
  SimConfig Config() const;

  // The camera of slot 0..31; other slots give the camera of slot 0.
  SimCamera& Camera(int32_t slot);

 private:
  Simulator();

  mutable std::mutex mutex_;
  SimConfig config_;
  std::array<std::unique_ptr<SimCamera>, driver::kSlotCount> cameras_;
};

}  // namespace simcam
