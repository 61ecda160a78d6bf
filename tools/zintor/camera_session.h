// One SDK instance for the length of a command: the notification window, the
// instance handle and the selected camera. Release at the end saves the
// analog, filter and gray settings of the selected camera.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zintor/ZintorHost.h"
#include "zintor/ZintorSdk.h"

namespace zintor_cli {

inline constexpr int32_t kCameraSlots = 32;
inline constexpr int32_t kNameChars = 256;
// EnumDevice writes at least ten entries, one per camera beyond that.
inline constexpr int32_t kEnumEntries = kCameraSlots;

struct FrameSize {
  int32_t width = 0;
  int32_t height = 0;
};

class CameraSession {
 public:
  // Opens an instance; with `camera` >= 0 selects that camera and fails with a
  // clear message when it is not attached.
  explicit CameraSession(int32_t camera);
  ~CameraSession();
  CameraSession(const CameraSession&) = delete;
  CameraSession& operator=(const CameraSession&) = delete;

  int32_t handle() const { return handle_; }
  int32_t camera() const { return camera_; }
  ZintorWindow notifyWindow() const { return window_; }

  // Error codes posted since the last call, oldest first.
  std::vector<int32_t> TakeCodes();
  // Throws the failure of `call` when `ok` is false or the call posted codes.
  void Check(const std::string& call, bool ok);
  // As Check, for acquisition calls: tells a camera held by another process
  // apart from other failures.
  void CheckAcquisition(const std::string& call, bool ok);

  bool IsPresent(int32_t camera);
  std::string DeviceName(int32_t camera);
  // Selects `camera` (its stored settings are loaded).
  void Select(int32_t camera);
  // Sensor size and the device's gain and exposure limits.
  ZintorCameraInfo Info();
  // Size of the frames acquisition delivers: the capture window divided by
  // the sub-sampling.
  FrameSize OutputFrameSize() const;
  // Present camera numbers, for messages.
  std::string PresentList();

 private:
  ZintorWindow window_ = nullptr;
  int32_t handle_ = 0;
  int32_t camera_ = -1;
};

}  // namespace zintor_cli
