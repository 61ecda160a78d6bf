// The record shared by the stream thread and the reader of its ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/event.h"
#include "platform/thread.h"

// One frame buffer of the ring: the allocation and the pixels in it.
struct RingBuffer {
  void* memory = nullptr;
  uint8_t* pixels = nullptr;
};

using EventPointer = std::shared_ptr<platform::Event>;

// The stream thread alone writes writeIndex, result, failed and the counts;
// the reader alone writes readIndex; stopped is written by the controller and,
// when it ends, by the thread. The fields without atomics are fixed before the
// thread starts and after it has ended. The events are shared, so a reader
// still waiting while the controller stops the stream holds its own reference.
struct StreamControl {
  std::atomic<int32_t> frameBytes{0};
  std::atomic<EventPointer> frameEvent;  // auto reset: a frame completed (or failed)
  std::atomic<EventPointer> endEvent;    // manual reset: the thread is done with the record
  std::atomic<int32_t> result{0};        // 0, or 10 open failed, 19 transfer failed
  std::atomic<int32_t> stopped{1};
  std::atomic<int32_t> failed{0};
  int32_t ringCount = 0;
  RingBuffer* buffers = nullptr;
  std::atomic<int32_t> writeIndex{0};
  std::atomic<int32_t> readIndex{0};
  std::atomic<int32_t> large{0};
  std::string path;  // written before the thread starts
  std::unique_ptr<platform::Thread> thread;

  // What the stream did since it started.
  std::atomic<uint32_t> framesCompleted{0};
  std::atomic<uint32_t> shortTransfers{0};
  std::atomic<uint32_t> writerSkips{0};    // advances past the reader's buffer
  std::atomic<uint32_t> framesDropped{0};  // completed frames the newest-frame rule passed over
  std::atomic<uint32_t> framesFetched{0};
};

// Body of the stream thread; returns when stopped is set or a transfer failed.
void RunStreamThread(StreamControl& stream);
