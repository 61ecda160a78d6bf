#include "camera/zintor.h"

#include <atomic>
#include <cstring>

#include "camera/owner_table.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "imaging/frame_pipeline.h"
#include "platform/tick.h"

CZintor::CZintor() : pipeline(std::make_unique<FramePipeline>()) { rateTick = platform::TickCount(); }

CZintor::~CZintor() {
  if (settingsLoaded_) SaveSettings(CurrentSlot());
  Close();
  ReleaseOwner(CurrentSlot());
  device.reset();
  for (auto* slot : ImageSlots()) slot->reset();
  pipeline.reset();
  sharedSection.Close();
}

std::array<std::unique_ptr<CDibImage>*, 18> CZintor::ImageSlots() {
  return {&image8,     &image16,   &image24,    &image32,     &image48,   &image64,
          &sharpenSource, &displayImage, &maskDark8, &maskWhite8, &maskDark16, &maskWhite16,
          &hotMap8,    &deadMap8,  &hotMap16,   &deadMap16,   &defectWork8, &defectWork16};
}

void CZintor::PushError(int32_t code) {
  {
    std::lock_guard<std::mutex> lock(errorLock_);
    std::memmove(errorStack + 1, errorStack, sizeof(errorStack) - sizeof(errorStack[0]));
    errorStack[0] = code;
  }
  if (platform::WindowHandle window = notifyWindow.load()) platform::PostWindowMessage(window, kMessageError, 0, code);
}

void CZintor::NotifyError(int32_t code) { platform::PostWindowMessage(notifyWindow.load(), kMessageError, 0, code); }

int32_t CZintor::PopError() {
  std::lock_guard<std::mutex> lock(errorLock_);
  const int32_t code = errorStack[0];
  std::memmove(errorStack, errorStack + 1, sizeof(errorStack) - sizeof(errorStack[0]));
  errorStack[kErrorStackDepth - 1] = 0;
  return code;
}

bool CZintor::Ready() const { return device != nullptr && imagesReady_; }

bool CZintor::CheckReady(int32_t* ok) {
  if (Ready()) return true;
  if (ok) *ok = 0;
  PushError(ZINTOR_ERR_NOT_READY);
  return false;
}

int32_t CZintor::ValidateWindow() const {
  const int32_t w = captureWidth, h = captureHeight, x = captureX, y = captureY;
  const int32_t mode = subSampleMode;
  if (w < 0 || h < 0 || x < 0 || y < 0) return 0;
  if (w > kSensorWidth || h > kSensorHeight || x > kSensorWidth || y > kSensorHeight) return 0;
  if (x + w > kSensorWidth || y + h > kSensorHeight) return 0;
  return (mode != 3 && mode != 19) ? 1 : 0;
}

int32_t CZintor::ClaimOwner(int32_t number) {
  if (sharedSection.data() == nullptr) return 0;
  OwnerTable(sharedSection).Claim(number, reinterpret_cast<uint64_t>(notifyWindow.load()));
  return 1;
}

int32_t CZintor::ReleaseOwner(int32_t number) {
  if (sharedSection.data() == nullptr) return 0;
  OwnerTable(sharedSection).Release(number, reinterpret_cast<uint64_t>(notifyWindow.load()));
  return 1;
}

int32_t CZintor::CurrentSlot() const { return device ? device->CurrentSlot() : deviceNumber.load(); }

uint64_t CZintor::OwnerOf(int32_t number) const {
  if (sharedSection.data() == nullptr) return 0;
  return OwnerTable(sharedSection).Owner(number);
}
