// Frame transfer of the device object: the stream with its ring, and the
// single-frame capture over a handle that stays open between captures.
#include <new>

#include "device/ztr_sdk_lib.h"

namespace {

int32_t Wrap(int32_t index, int32_t count) { return index >= count ? 0 : index; }

}  // namespace

bool CZTRSdkLib::StreamActive() const {
  const EventPointer endEvent = stream.endEvent.load();
  return stream.thread != nullptr && endEvent != nullptr && !endEvent->IsSet();
}

void CZTRSdkLib::ReleaseStream() {
  if (stream.thread != nullptr) stream.thread->Join();
  stream.thread.reset();
  // A reader may still wait for a frame: wake it before letting go.
  const EventPointer frameEvent = stream.frameEvent.exchange(nullptr);
  if (frameEvent != nullptr) frameEvent->Set();
  stream.endEvent.store(nullptr);
}

int32_t CZTRSdkLib::StartStream() {
  if (stream.stopped.load() == 0) return kDeviceStreamRunning;
  // A stream that ended on its own still holds its thread and events.
  if (stream.endEvent.load() != nullptr) ReleaseStream();
  stream.frameBytes.store(static_cast<int32_t>(TransferBytes()));
  SendCommand(driver::CommandPacket::Make(driver::CMD_PREPARE_TRANSFER));

  const EventPointer endEvent(new (std::nothrow) platform::Event(true, false));
  const EventPointer frameEvent(new (std::nothrow) platform::Event(false, false));
  stream.thread.reset(new (std::nothrow) platform::Thread());
  if (endEvent == nullptr || frameEvent == nullptr || stream.thread == nullptr) {
    ReleaseStream();
    return kDeviceStreamNotStarted;
  }
  stream.endEvent.store(endEvent);
  stream.frameEvent.store(frameEvent);
  // A result left by an earlier stream would end the new one at once.
  stream.result.store(kDeviceOk);
  stream.failed.store(0);
  stream.writeIndex.store(0);
  stream.readIndex.store(0);
  stream.ringCount = ringCount;
  stream.buffers = ringBuffers;
  stream.path = DevicePath();
  stream.framesCompleted.store(0);
  stream.shortTransfers.store(0);
  stream.writerSkips.store(0);
  stream.framesDropped.store(0);
  stream.framesFetched.store(0);
  stream.stopped.store(0);
  StreamControl* control = &stream;
  if (!stream.thread->Start([control] { RunStreamThread(*control); }, platform::ThreadPriority::Highest)) {
    stream.stopped.store(1);
    ReleaseStream();
    return kDeviceStreamNotStarted;
  }
  return kDeviceOk;
}

int32_t CZTRSdkLib::StopStream() {
  const EventPointer endEvent = stream.endEvent.load();
  if (endEvent == nullptr) return kDeviceOk;
  if (stream.stopped.load() == 0) {
    stream.stopped.store(1);
    endEvent->Wait(platform::kWaitInfinite);
  }
  ReleaseStream();
  stream.stopped.store(1);
  stream.failed.store(0);
  return stream.result.load();
}

// The thread sets failed before stopped, so a stop seen here is read again
// for a failure that came with it.
int32_t CZTRSdkLib::StoppedOrFailed() const { return stream.failed.load() == 1 ? kWaitFailed : kWaitStopped; }

int32_t CZTRSdkLib::WaitFrame() {
  if (stream.failed.load() == 1) return kWaitFailed;
  const EventPointer frameEvent = stream.frameEvent.load();
  if (stream.stopped.load() == 1 || frameEvent == nullptr) return StoppedOrFailed();
  if (stream.writeIndex.load() == stream.readIndex.load()) return kWaitNoNewFrame;
  if (!frameEvent->Wait(kWaitFrameTimeoutMs)) return kWaitFailed;
  // Woken by a failed transfer or by the stop.
  if (stream.failed.load() == 1) return kWaitFailed;
  if (stream.stopped.load() == 1) return StoppedOrFailed();
  // Claim the newest completed buffer. The writer checks readIndex after it
  // publishes each new writeIndex, so once writeIndex is seen unchanged after
  // the claim, the writer cannot start on the claimed buffer.
  const int32_t count = stream.ringCount;
  const int32_t before = stream.readIndex.load();
  int32_t newest = before;
  for (;;) {
    const int32_t w = stream.writeIndex.load();
    newest = (w == 0 ? count : w) - 1;
    stream.readIndex.store(newest);
    if (stream.writeIndex.load() == w) break;
  }
  // A failed transfer advances writeIndex too, after setting failed: the
  // buffer just claimed may then be the one the failure left half written.
  if (stream.failed.load() == 1) return kWaitFailed;
  stream.framesDropped.fetch_add(static_cast<uint32_t>((newest - before + count) % count));
  return kWaitFrameReady;
}

int32_t CZTRSdkLib::FetchFrame(void* destination, size_t destinationBytes, size_t destinationStride) {
  if (destination == nullptr) return kDeviceNullDestination;
  const int32_t index = stream.readIndex.load();
  if (stream.buffers == nullptr || index < 0 || index >= stream.ringCount) return kDeviceNullDestination;
  const int32_t result = CopyByFormat(static_cast<uint8_t*>(destination), stream.buffers[index].pixels,
                                      destinationBytes, destinationStride);
  stream.readIndex.store(Wrap(index + 1, stream.ringCount));
  stream.framesFetched.fetch_add(1);
  return result;
}

int32_t CZTRSdkLib::CaptureFrame() {
  const uint32_t length = TransferBytes();
  if (frameHandle == 0 && driver::OpenDevice(&frameHandle, DevicePath().c_str()) == 0) {
    frameHandle = 0;
    return kDeviceOpenFailed;
  }
  SendCommand(driver::CommandPacket::Make(driver::CMD_PREPARE_TRANSFER));
  driver::CommandPacket request = driver::CommandPacket::Make(driver::CMD_REQUEST_FRAME);
  int32_t done = 0;
  captureInFlight_.store(frameHandle);
  driver::PipeTransfer(frameHandle, driver::kPipeCommand, driver::kPacketBytes, request.data(), &done,
                       driver::kDirectionSend);
  done = 0;
  const int32_t result = largeTransfer != 0 ? driver::PipeTransferLarge(frameHandle, driver::kPipeFrame, length,
                                                                        frameBuffer, &done, driver::kDirectionSend)
                                            : driver::PipeTransfer(frameHandle, driver::kPipeFrame, length, frameBuffer,
                                                                   &done, driver::kDirectionSend);
  captureInFlight_.store(0);
  if (result != driver::kTransferOk || static_cast<uint32_t>(done) != length) {
    driver::CloseDevice(&frameHandle);
    return kDeviceTransferFailed;
  }
  return kDeviceOk;
}

int32_t CZTRSdkLib::CopyCapturedFrame(void* destination, size_t destinationBytes, size_t destinationStride) {
  if (destination == nullptr || frameBuffer == nullptr) return kDeviceNullDestination;
  return CopyByFormat(static_cast<uint8_t*>(destination), frameBuffer, destinationBytes, destinationStride);
}

void CZTRSdkLib::CloseFrameHandle() { driver::CloseDevice(&frameHandle); }

void CZTRSdkLib::AbortCapture() {
  const platform::DeviceHandle handle = captureInFlight_.load();
  if (handle != 0) platform::CancelDeviceIo(handle);
}

void CZTRSdkLib::WakeFrameWait() {
  const EventPointer frameEvent = stream.frameEvent.load();
  if (frameEvent != nullptr) frameEvent->Set();
}
