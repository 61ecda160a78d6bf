// Shared shape of the exports: resolve the handle, then forward.
#pragma once

#include <cstdint>

#include "api/sdk_chain.h"
#include "camera/zintor.h"
#include "zintor/ZintorSdk.h"

namespace api {

// Runs `op` on the handle's camera object, pinned for the call, or returns
// `failure` when the handle is not registered or is being released (no error
// code: there is no object to hold it).
template <typename R, typename Op>
R Forward(int32_t handle, R failure, Op&& op) {
  const CSdkChain::CameraCall call(SdkChain(), handle);
  if (!call) return failure;
  return op(call.camera());
}

// Narrow buffer size the wide-character exports convert paths into.
inline constexpr size_t kAnsiPathSize = 1024;

// Converts a wide path for `camera`; pushes `code` and returns false on failure.
bool WidePathToAnsi(CZintor& camera, const ZintorWChar* wide, char (&out)[kAnsiPathSize],
                    int32_t code = ZINTOR_ERR_FILE);

inline platform::WindowHandle AsWindow(ZintorWindow window) { return window; }

}  // namespace api
