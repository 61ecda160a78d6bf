// Format and timing settings that take effect at the next acquisition.
#include "camera/zintor.h"

namespace {

// Bits per pixel accepted by SetColorMode, indexed by colour mode, and what
// GetColorMode reports for each mode (significant bits for 16-bit channels).
constexpr int32_t kModeBits[6] = {8, 16, 24, 32, 48, 64};
constexpr int32_t kReportedBits[6] = {8, 12, 24, 32, 44, 60};

}  // namespace

int32_t CZintor::SetColorMode(int32_t bits) {
  for (int32_t mode = 0; mode < 6; ++mode) {
    if (kModeBits[mode] == bits) {
      colorMode = mode;
      return 1;
    }
  }
  PushError(ZINTOR_ERR_ARGUMENT);
  return 0;
}

int32_t CZintor::GetColorMode() {
  const int32_t mode = colorMode;
  return (mode >= 0 && mode < 6) ? kReportedBits[mode] : -1;
}

int32_t CZintor::SetSubSample(int32_t mode) {
  switch (mode) {
    case 0: case 1: case 2: case 17: case 18:
      subSampleMode = mode;
      return 1;
    default:
      return 0;
  }
}

int32_t CZintor::SetWaitTime(int32_t milliseconds) {
  if (milliseconds < 0) return 0;
  waitTime = milliseconds;
  return 1;
}

int32_t CZintor::SetHalfClock(int32_t clock) {
  halfClock = clock;
  return 1;
}

int32_t CZintor::GetCaptureWindowEx(int32_t* hTotal, int32_t* hStart, int32_t* hEffective, int32_t* vTotal,
                                    int32_t* vStart, int32_t* vEffective) {
  const std::pair<int32_t*, const Setting*> fields[] = {{hTotal, &totalWidth},  {hStart, &captureX},
                                                        {hEffective, &captureWidth}, {vTotal, &totalHeight},
                                                        {vStart, &captureY},  {vEffective, &captureHeight}};
  for (const auto& [out, field] : fields) {
    if (out) *out = field->load();
  }
  return 1;
}

int32_t CZintor::SetAutoIris(int32_t mode) {
  if (static_cast<uint32_t>(mode) > 2) {
    NotifyError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  autoIris = mode;
  return 1;
}

int32_t CZintor::GetAutoIris(int32_t* ok) {
  if (ok) *ok = 1;
  return autoIris;
}
