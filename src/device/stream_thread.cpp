#include "device/driver_channel.h"
#include "device/stream_control.h"
#include "device/ztr_sdk_lib.h"

namespace {

int32_t Next(int32_t index, int32_t count) { return index + 1 >= count ? 0 : index + 1; }

// Moves writeIndex past the buffer just completed, never onto the reader's
// buffer. The reader claims a buffer and then re-reads writeIndex; publishing
// first and checking readIndex after makes one of the two sides see the other.
void Advance(StreamControl& stream) {
  int32_t next = Next(stream.writeIndex.load(), stream.ringCount);
  for (;;) {
    stream.writeIndex.store(next);
    if (stream.readIndex.load() != next) return;
    stream.writerSkips.fetch_add(1);
    next = Next(next, stream.ringCount);
  }
}

// One frame: the request on the command pipe, then the frame itself.
int32_t ReceiveFrame(StreamControl& stream, platform::DeviceHandle handle, uint8_t* buffer, int32_t* done) {
  driver::CommandPacket request = driver::CommandPacket::Make(driver::CMD_REQUEST_FRAME);
  int32_t requestDone = 0;
  driver::PipeTransfer(handle, driver::kPipeCommand, driver::kPacketBytes, request.data(), &requestDone,
                       driver::kDirectionReceive);
  const uint32_t bytes = static_cast<uint32_t>(stream.frameBytes.load());
  return stream.large.load() != 0
             ? driver::PipeTransferLarge(handle, driver::kPipeFrame, bytes, buffer, done, driver::kDirectionSend)
             : driver::PipeTransfer(handle, driver::kPipeFrame, bytes, buffer, done, driver::kDirectionSend);
}

}  // namespace

void RunStreamThread(StreamControl& stream) {
  const EventPointer frameEvent = stream.frameEvent.load();
  const EventPointer endEvent = stream.endEvent.load();
  platform::DeviceHandle handle = 0;
  if (driver::OpenDevice(&handle, stream.path.c_str()) == 0) {
    stream.result.store(kDeviceOpenFailed);
  } else {
    bool shortAllowed = true;
    while (stream.stopped.load() != 1 && stream.result.load() != kDeviceTransferFailed) {
      const int32_t index = stream.writeIndex.load();
      uint8_t* buffer = stream.buffers != nullptr ? stream.buffers[index].pixels : nullptr;
      platform::BeginTimerPeriod();
      int32_t done = 0;
      const int32_t transfer = ReceiveFrame(stream, handle, buffer, &done);
      bool ended = false;
      if (transfer != driver::kTransferOk) {
        ended = true;
      } else if (done < stream.frameBytes.load()) {
        stream.shortTransfers.fetch_add(1);
        if (shortAllowed) {
          // One short frame per stream is forgiven and received again.
          shortAllowed = false;
          platform::EndTimerPeriod();
          continue;
        }
        ended = true;
      } else {
        stream.framesCompleted.fetch_add(1);
      }
      if (ended) {
        // Failed before the signal below, so the woken reader does not take
        // the broken buffer for a frame.
        stream.result.store(kDeviceTransferFailed);
        stream.failed.store(1);
      }
      // A failed transfer still advances and signals, so a waiting reader wakes.
      Advance(stream);
      frameEvent->Set();
      platform::EndTimerPeriod();
    }
    driver::CloseDevice(&handle);
  }
  const int32_t result = stream.result.load();
  stream.failed.store(result == kDeviceOpenFailed || result == kDeviceTransferFailed ? 1 : 0);
  stream.stopped.store(1);
  endEvent->Set();
}
