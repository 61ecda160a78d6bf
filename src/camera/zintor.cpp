/*
 * Provides the camera object's basic services: ordered teardown, locked copies of its records, the
 * hand-over of a frame to the pipeline, the error stack, the capture window rule and access to the
 * owner table. Settings, exposure figures and errors each have a mutex of their own.
 */
#include "camera/zintor.h"

#include <atomic>
#include <cstring>

#include "camera/camera_pipeline_host.h"
#include "camera/owner_table.h"
#include "device/zintor_7200kvnxr_sdk.h"
#include "image/dib_image.h"
#include "imaging/frame_pipeline.h"
#include "platform/tick.h"

CZintor::CZintor()
    : pipeline_(std::make_unique<FramePipeline>()),
      pipelineHost_(std::make_unique<CameraPipelineHost>(*this)),
      lineRunner_(std::make_unique<PoolLineRunner>(*this)) {
  rateTick = platform::TickCount();
}

CZintor::~CZintor() {
  platform::CriticalSectionGuard config(configLock);
  // Saving and ReleaseOwner both need CurrentSlot, which asks the device object, so they come
  // before the device is reset.
  if (settingsLoaded_) SaveSettings(CurrentSlot());
  Close();
  ReleaseOwner(CurrentSlot());
  // The host can hold a reference to the device, and the device's line runner uses the pipeline's
  // pool; hence host, then device, then pipeline.
  pipelineHost_.reset();
  device.reset();
  for (auto* slot : ImageSlots()) slot->reset();
  pipeline_.reset();
  sharedSection.Close();
}

settings::CameraSettings CZintor::Settings() const {
  std::lock_guard<std::mutex> lock(settingsLock_);
  return settings_;
}

settings::ImageSettings CZintor::ImageSettingsCopy() const {
  std::lock_guard<std::mutex> lock(settingsLock_);
  return settings_.image;
}

ExposureRecord CZintor::ExposureFigures() const {
  std::lock_guard<std::mutex> lock(exposureLock_);
  return exposure_;
}

void CZintor::ProcessFrame(const settings::CameraSettings& frame) {
  if (!pipeline_) return;
  pipeline_->Process(FrameSettingsOf(frame), PipelineImagesOf(*this, frame), maskLock, *pipelineHost_);
}

std::array<std::unique_ptr<CDibImage>*, 18> CZintor::ImageSlots() {
  return {&image8,     &image16,   &image24,    &image32,     &image48,   &image64,
          &sharpenSource, &displayImage, &maskDark8, &maskWhite8, &maskDark16, &maskWhite16,
          &hotMap8,    &deadMap8,  &hotMap16,   &deadMap16,   &defectWork8, &defectWork16};
}

void CZintor::PushError(int32_t code) {
  {
    std::lock_guard<std::mutex> lock(errorLock_);
    // Moves 19 entries down one place and drops the oldest: 5, 3 becomes 11, 5, 3 after code 11 is
    // pushed.
    std::memmove(errorStack_ + 1, errorStack_, sizeof(errorStack_) - sizeof(errorStack_[0]));
    errorStack_[0] = code;
  }
  // The handle is read once, so the window tested is the window posted to; the error lock is
  // already released.
  if (platform::WindowHandle window = notifyWindow.load()) platform::PostWindowMessage(window, kMessageError, 0, code);
}

void CZintor::NotifyError(int32_t code) { platform::PostWindowMessage(notifyWindow.load(), kMessageError, 0, code); }

int32_t CZintor::PopError() {
  std::lock_guard<std::mutex> lock(errorLock_);
  const int32_t code = errorStack_[0];
  std::memmove(errorStack_, errorStack_ + 1, sizeof(errorStack_) - sizeof(errorStack_[0]));
  // Zero fills the freed place, so an empty stack yields 0.
  errorStack_[kErrorStackDepth - 1] = 0;
  return code;
}

bool CZintor::Ready() const { return device != nullptr && imagesReady_; }

bool CZintor::CheckReady(int32_t* ok) {
  if (Ready()) return true;
  if (ok) *ok = 0;
  PushError(ZINTOR_ERR_NOT_READY);
  return false;
}

bool WindowValid(const settings::FormatSettings& f) {
  const int32_t w = f.captureWidth, h = f.captureHeight, x = f.captureX, y = f.captureY;
  if (w < 0 || h < 0 || x < 0 || y < 0) return false;
  if (w > sensor::kWidth || h > sensor::kHeight || x > sensor::kWidth || y > sensor::kHeight) return false;
  // Each value was bounded above, so these sums cannot overflow. A window that ends exactly at the
  // sensor's edge passes, and so does one of zero size.
  if (x + w > sensor::kWidth || y + h > sensor::kHeight) return false;
  return f.subSampleMode != 3 && f.subSampleMode != 19;
}

void ResetWindowToSensor(settings::FormatSettings& format) {
  format.totalWidth = format.captureWidth = sensor::kWidth;
  format.totalHeight = format.captureHeight = sensor::kHeight;
  // The sub-sampling mode stays as it was, so WindowValid can still refuse the format afterwards.
  format.captureX = format.captureY = 0;
}

int32_t CZintor::ValidateWindow() const { return WindowValid(Settings().format) ? 1 : 0; }

int32_t CZintor::ClaimOwner(int32_t number) {
  if (sharedSection.data() == nullptr) return 0;
  OwnerTable(sharedSection).Claim(number, reinterpret_cast<uint64_t>(notifyWindow.load()));
  // A 1 says that the section is open; Claim ignores a number outside the table without reporting
  // it.
  return 1;
}

int32_t CZintor::ReleaseOwner(int32_t number) {
  if (sharedSection.data() == nullptr) return 0;
  // Clears the record only while notifyWindow still has the value it was claimed with, so release
  // before changing the window.
  OwnerTable(sharedSection).Release(number, reinterpret_cast<uint64_t>(notifyWindow.load()));
  return 1;
}

int32_t CZintor::CurrentSlot() const { return device ? device->CurrentSlot() : deviceNumber.load(); }

uint64_t CZintor::OwnerOf(int32_t number) const {
  if (sharedSection.data() == nullptr) return 0;
  return OwnerTable(sharedSection).Owner(number);
}
