/*
 * Keeps one SDK instance and its message window alive for a command and turns SDK error codes into
 * exceptions. The constructor creates the window, initialises the instance on it, reads the codes
 * this left behind and then selects a camera if one was asked for. Errors arrive as window
 * messages, which TakeCodes empties. Check and CheckAcquisition judge the call just made by them,
 * so codes left over from an earlier call would be blamed on the wrong one.
 */
#include "camera_session.h"

#include <algorithm>
#include <cstdio>

#include "sdk_errors.h"

namespace zintor_cli {
namespace {

bool Contains(const std::vector<int32_t>& codes, int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Modes 17 to 19 divide like 1 to 3; any other value, 0 included, counts as full size.
int32_t SubSampleDivisor(int32_t mode) {
  switch (mode) {
    case 1:
    case 17:
      return 2;
    case 2:
    case 18:
      return 4;
    case 3:
    case 19:
      return 8;
    default:
      return 1;
  }
}

}  // namespace

CameraSession::CameraSession(int32_t camera) {
  window_ = ZintorHost_CreateMessageWindow();
  if (!window_) throw CliError("ZintorHost_CreateMessageWindow failed");
  handle_ = Zintor_Initialize(window_);
  if (handle_ == 0) throw CliError("Zintor_Initialize failed: no instance could be created");
  // Initialisation reports some repairs (a stored window that did not fit) that
  // leave the camera usable; only a missing device object stops the command.
  const std::vector<int32_t> codes = TakeCodes();
  if (Contains(codes, ZINTOR_ERR_MEMORY)) throw CallFailed("Zintor_Initialize", codes);
  for (int32_t code : codes)
    std::fprintf(stderr, "zintor: note: Zintor_Initialize reported %s\n", DescribeCode(code).c_str());
  if (camera >= 0) Select(camera);
}

CameraSession::~CameraSession() {
  if (handle_ != 0) Zintor_Release(handle_);
  if (window_) ZintorHost_DestroyWindow(window_);
}

std::vector<int32_t> CameraSession::TakeCodes() {
  std::vector<int32_t> codes;
  ZintorHostMessage message;
  while (ZintorHost_GetMessage(window_, &message, 0))
    if (message.message == ZINTOR_WM_ERROR) codes.push_back(static_cast<int32_t>(message.lParam));
  // The stack holds the pushed codes a second time; keep it empty.
  while (Zintor_GetLastError(handle_) != 0) {
  }
  return codes;
}

// A good return value is not enough: a single posted code makes the call a failure, and a bad one
// throws even without codes.
void CameraSession::Check(const std::string& call, bool ok) {
  std::vector<int32_t> codes = TakeCodes();
  if (ok && codes.empty()) return;
  throw CallFailed(call, codes);
}

void CameraSession::CheckAcquisition(const std::string& call, bool ok) {
  std::vector<int32_t> codes = TakeCodes();
  if (ok && codes.empty()) return;
  // The codes were taken above, so the probe in IsPresent cannot lose them. With no camera
  // selected (-1) the plain failure is thrown.
  if (Contains(codes, ZINTOR_ERR_NOT_AVAILABLE) && camera_ >= 0 && IsPresent(camera_))
    throw CliError("camera " + std::to_string(camera_) + " is in use by another process (" +
                   CallFailed(call, codes).what() + ")");
  throw CallFailed(call, codes);
}

bool CameraSession::IsPresent(int32_t camera) {
  char name[kNameChars];
  const bool present = Zintor_GetDeviceName(handle_, camera, name, kNameChars) != 0;
  // Discards whatever the probe posted, so an absent camera does not make the next Check fail.
  TakeCodes();
  return present;
}

std::string CameraSession::DeviceName(int32_t camera) {
  char name[kNameChars] = {};
  Check("Zintor_GetDeviceName", Zintor_GetDeviceName(handle_, camera, name, kNameChars) != 0);
  return name;
}

std::string CameraSession::PresentList() {
  std::string list;
  for (int32_t n = 0; n < kCameraSlots; ++n)
    if (IsPresent(n)) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return list.empty() ? "none" : list;
}

ZintorCameraInfo CameraSession::Info() {
  ZintorCameraInfo info{};
  info.size = sizeof(info);
  Check("Zintor_GetCameraInfo", Zintor_GetCameraInfo(handle_, &info) != 0);
  return info;
}

FrameSize CameraSession::OutputFrameSize() const {
  // The division drops remainders: a 3856 x 2764 window in mode 3 gives 482 x 345.
  const int32_t divisor = SubSampleDivisor(Zintor_GetSubSample(handle_));
  return {Zintor_Width(handle_) / divisor, Zintor_Height(handle_) / divisor};
}

void CameraSession::Select(int32_t camera) {
  if (camera < 0 || camera >= kCameraSlots)
    throw CliError("camera number " + std::to_string(camera) + " is outside 0..31", kExitUsage);
  if (!IsPresent(camera))
    throw CliError("no camera at number " + std::to_string(camera) + " (cameras present: " + PresentList() + ")");
  // Initialisation selects camera 0 with its settings; selecting it again first would only reload them.
  if (camera != 0 || camera_ >= 0) Check("Zintor_SetDeviceNumber", Zintor_SetDeviceNumber(handle_, camera) != 0);
  // Reached only when everything above passed, so a failed selection keeps the old number. Its
  // initial -1 lets a first Select(0) skip the SDK call, while going back from 3 to 0 makes it.
  camera_ = camera;
}

}  // namespace zintor_cli
