// CZTRSdkLib: the generic device object. It holds the driver channel state,
// the frame geometry and buffers, register and SROM access and the frame
// transfer (stream thread with its ring, single-frame capture).
//
// Control operations open the selected device, exchange their packets and
// close it again; only the single-frame capture and the stream thread keep
// handles open. There is no lock: the camera object keeps window changes away
// from a running stream.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "device/driver_channel.h"
#include "device/line_runner.h"
#include "device/stream_control.h"
#include "platform/device_io.h"

// Result codes of the device operations (0 is success).
inline constexpr int32_t kDeviceOk = 0;
inline constexpr int32_t kDeviceOpenFailed = 10;
inline constexpr int32_t kDevicePacketFailed = 12;
inline constexpr int32_t kDeviceNullDestination = 14;
inline constexpr int32_t kDeviceTransferFailed = 19;
inline constexpr int32_t kDeviceStreamNotStarted = 20;  // an event or the thread could not be created
inline constexpr int32_t kDeviceStreamRunning = 21;
inline constexpr int32_t kDeviceSlotOutOfRange = 22;

// SetupBuffers results besides kDeviceOk.
inline constexpr int32_t kBuffersTooFew = 1;
inline constexpr int32_t kBuffersBadHorizontal = 3;
inline constexpr int32_t kBuffersBadVertical = 4;
inline constexpr int32_t kBuffersNoMemory = 7;

// WaitFrame results.
inline constexpr int32_t kWaitStopped = 0;
inline constexpr int32_t kWaitFailed = 1;
inline constexpr int32_t kWaitNoNewFrame = 2;
inline constexpr int32_t kWaitFrameReady = 3;

// Frame format codes.
inline constexpr int32_t kFrameFormatProgressive = 1;
inline constexpr int32_t kFrameFormatInterlaced = 3;
inline constexpr int32_t kFrameFormatHeader = 100;
inline constexpr size_t kFrameHeaderBytes = 34080;

inline constexpr int32_t kDefaultDriverTimeoutMs = 3000;
inline constexpr uint32_t kWaitFrameTimeoutMs = 6000;
inline constexpr uint32_t kTransferPixelMultiple = 1024;

// The factory gray coefficients of a monochrome camera, as its SROM holds them.
struct FactoryGraySettings {
  uint8_t mode = 0;
  uint8_t gainR = 0;
  uint8_t gainG1 = 0;
  uint8_t gainG2 = 0;
  uint8_t gainB = 0;
  uint8_t offsetR = 0;
  uint8_t offsetG1 = 0;
  uint8_t offsetG2 = 0;
  uint8_t offsetB = 0;
};

class CZTRSdkLib {
 public:
  CZTRSdkLib();
  CZTRSdkLib(const CZTRSdkLib&) = delete;
  CZTRSdkLib& operator=(const CZTRSdkLib&) = delete;

  // Virtual slots 0 to 5, then the destructor.
  //
  // Frame copies write the effective window into rows `destinationStride`
  // bytes apart (0: tightly packed) and fail with kDeviceNullDestination when
  // the destination is null or smaller than `destinationBytes` needs.
  virtual int32_t CopyFrame(uint8_t* destination, const uint8_t* source, size_t destinationBytes,
                            size_t destinationStride);
  // Packed YUV 4:2:2 frames come from other camera types only; this device
  // layer does not convert them and reports -1.
  virtual int32_t ConvertYuvRect(uint8_t* destination, const uint8_t* source, int32_t x, int32_t y, int32_t width,
                                 int32_t height);
  virtual int32_t ConvertYuv(uint8_t* destination, const uint8_t* source);
  virtual int32_t CopyInterlaced(uint8_t* destination, const uint8_t* source, size_t destinationBytes,
                                 size_t destinationStride);
  virtual int32_t SetOptionMode(uint32_t value);
  virtual int32_t SetPixelWidth(int32_t value);
  virtual ~CZTRSdkLib();

  // Driver channel.
  void SetDriverTimeout(int32_t milliseconds);
  void ProbeSlots();
  int32_t SelectSlot(int32_t slot);
  static int32_t SlotCount() { return driver::kSlotCount; }
  bool IsSlotPresent(int32_t slot) const;
  int32_t CurrentSlot() const { return currentSlot; }
  // The device path of the selected slot, read under the register lock.
  std::string DevicePath() const;
  // The driver's name of a slot's device; empty outside 0..31.
  std::string DeviceNameOfSlot(int32_t slot) const;

  // Sensor registers, FPGA registers and SROM: 1 success, 0 failure.
  int32_t ReadSensorRegister(uint16_t address, uint16_t* value);
  int32_t WriteSensorRegister(uint16_t address, uint16_t value);
  int32_t ReadFpgaRegister(uint8_t reg, uint8_t* value);
  int32_t WriteFpgaRegister(uint8_t reg, uint8_t value);
  int32_t ReadSrom(uint16_t address, uint8_t* value);
  int32_t ReadSromId(int32_t id, uint8_t* value);
  int32_t WriteSromId(int32_t id, uint8_t value);
  // 1 and the record filled when the SROM names a monochrome model; otherwise
  // 0 and the record untouched.
  int32_t LoadFactoryGraySettings(FactoryGraySettings* record);

  // Frame geometry and buffers.
  int32_t SetupBuffers(int32_t lineTotalPixels, int32_t lineOffsetPixels, int32_t lineEffectivePixels,
                       int32_t linesTotal, int32_t lineOffsetVertical, int32_t linesEffective, int32_t count);
  void ReleaseBuffers();
  size_t BytesPerSample() const { return sixteenBit != 0 ? 2 : 1; }
  // Bytes of one packed row and of the packed effective window.
  size_t EffectiveRowBytes() const;
  size_t EffectiveFrameBytes() const;

  // Frame transfer.
  int32_t StartStream();
  int32_t StopStream();
  int32_t WaitFrame();
  int32_t FetchFrame(void* destination, size_t destinationBytes, size_t destinationStride = 0);
  int32_t CaptureFrame();
  int32_t CopyCapturedFrame(void* destination, size_t destinationBytes, size_t destinationStride = 0);
  void CloseFrameHandle();
  // Wakes a reader waiting in WaitFrame, so that it sees its own stop request
  // instead of waiting for the next frame or the time-out.
  void WakeFrameWait();
  // From another thread: a single-frame capture waiting for its frame (a
  // triggered one, say) fails at once instead of at the driver's time-out.
  void AbortCapture();
  // True while a stream thread exists that has not finished.
  bool StreamActive() const;

  // Test hook: after `successes` more frame buffer allocations, the next one fails.
  static void FailBufferAllocationForTesting(int32_t successes);

  // Fields, in their declared order.
  int32_t sixteenBit = 0;
  int32_t windowX = 0;
  int32_t windowY = 0;
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  int32_t lineTotal = 0;
  int32_t lineOffset = 0;
  int32_t lineEffective = 0;
  int32_t frameLinesTotal = 0;
  int32_t frameLineOffset = 0;
  int32_t frameLinesEffective = 0;
  int32_t transferPixels = 0;
  uint8_t* frameBuffer = nullptr;
  int32_t timeoutMs = 0;
  int32_t bufferBytes = 0;
  int32_t ringCount = 0;
  int32_t frameFormat = kFrameFormatProgressive;
  char devicePrefix[64] = {};
  int32_t optionMode = 0;
  int32_t subSampleMode = 0;
  std::atomic<int32_t> sensorMirrorH{0};
  std::atomic<int32_t> sensorMirrorV{0};
  int32_t slotPresent[driver::kSlotCount] = {};
  int32_t currentSlot = 0;
  std::atomic<int32_t> triggerMode{0};
  StreamControl stream;
  int32_t largeTransfer = 0;
  RingBuffer* ringBuffers = nullptr;
  char devicePath[128] = {};
  platform::DeviceHandle frameHandle = 0;

 protected:
  // Open, send one command packet, close: 1 when the send succeeded.
  int32_t SendCommand(const driver::CommandPacket& packet);
  // One command and its response, or a read-modify-write of a register, must
  // not interleave with another thread's (a frame thread's iris writes while
  // a dialog writes the same registers): the camera has one command pipe.
  std::recursive_mutex& RegisterLock() const { return registerLock_; }
  // The copy that `frameFormat` selects.
  int32_t CopyByFormat(uint8_t* destination, const uint8_t* source, size_t destinationBytes, size_t destinationStride);

 public:
  // Frame copies run their lines on `runner` (not owned; null: inline).
  void SetLineRunner(LineRunner* runner) { lineRunner_ = runner; }

 private:
  LineRunner* lineRunner_ = nullptr;
  mutable std::recursive_mutex registerLock_;
  enum class Exchange { OpenFailed, SendFailed, ReceiveFailed, Ok };
  // A command with a response: open, send, the double receive, close, with
  // `pauseMs` of sleep after the send and after the receives.
  Exchange Query(driver::CommandPacket& packet, uint32_t pauseMs);
  // Copies the effective lines, in order or interleaving two fields.
  int32_t CopyLines(uint8_t* destination, const uint8_t* source, size_t destinationBytes, size_t destinationStride,
                    bool interlaced) const;
  bool AllocateBuffers();
  void ReleaseStream();
  int32_t StoppedOrFailed() const;

  // The frame handle while CaptureFrame waits for its frame, else 0.
  std::atomic<platform::DeviceHandle> captureInFlight_{0};
  uint32_t TransferBytes() const;
};
