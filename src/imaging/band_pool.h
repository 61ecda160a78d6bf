// BandPool: a small pool of worker threads that splits row ranges into bands.
//
// Every band is an independent piece of one operation, so the result never
// depends on how the rows were split or which thread ran them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/range_body.h"

// The pool's bands: a borrowed callable taking a row range.
using BandBody = platform::RangeBody<int32_t>;

class BandPool {
 public:
  using Body = BandBody;

  // The process-wide pool that every camera shares: as many threads as the
  // process may run on at once, the caller's included, or ZINTOR_THREADS of
  // them (1: no workers). Threads start on first use.
  static BandPool& Shared();
  // Threads the shared pool runs with, the caller's included.
  static int DefaultConcurrency();

  explicit BandPool(int workers);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  // Threads that take part in a run, the caller included.
  int Concurrency() const { return workers_ + 1; }

  // Calls body over [begin, end) in bands of minRows rows (a few more when
  // the range is long) and returns when all are done. Callers from other
  // threads queue: one run uses the pool at a time, so two cameras never
  // start more threads than the processor has. A run from inside a band, or
  // over a small range, goes inline on the calling thread.
  void Run(int32_t begin, int32_t end, int32_t minRows, const Body& body);

 private:
  void StartWorkers();
  void WorkerLoop();
  bool AwaitJob(uint64_t seen);
  void WakeHelpers(int count);
  void RunBands();
  void AwaitBands();

  const int workers_;
  std::vector<std::thread> threads_;
  std::mutex runLock_;  // one run at a time; held by the caller for its whole run

  // The job: written by the caller while no worker is inside one, then
  // opened through state_ (generation << 1 | open).
  const Body* body_ = nullptr;
  int32_t begin_ = 0;
  int32_t end_ = 0;
  int32_t bandRows_ = 0;
  int32_t bandCount_ = 0;
  std::atomic<int32_t> nextBand_{0};
  std::atomic<int32_t> bandsDone_{0};
  std::atomic<uint64_t> state_{0};
  std::atomic<int> active_{0};  // workers that looked at the state and have not left

  std::mutex jobLock_;
  std::condition_variable jobReady_;
  std::condition_variable jobDone_;
  std::atomic<int> sleeping_{0};  // workers waiting on jobReady_; changed under jobLock_
  std::atomic<bool> stopping_{false};
};

// One pause of a polling loop: the processor's pause instruction, or a yield
// where there is none.
void CpuPause();

// Polls `done` until it holds, inside a band that waits for one handed out
// before it in the same run: bands go out in order, so that one is running.
// A short wait spins; a long one (a sequential pass over a frame full of
// detail) naps, so that waiting workers leave the processor to others.
// While it waits, help() may run other work of the run: it returns true
// when it did, and the wait starts again from its short polls.
template <class Done, class Help>
void AwaitEarlierBand(Done&& done, Help&& help) {
  constexpr int kPausePolls = 256;
  constexpr int kYieldPolls = 64;
  constexpr auto kNap = std::chrono::microseconds(50);
  for (int polls = 0; !done(); ++polls) {
    if (help())
      polls = -1;
    else if (polls < kPausePolls)
      CpuPause();
    else if (polls < kPausePolls + kYieldPolls)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(kNap);
  }
}

template <class Done>
void AwaitEarlierBand(Done&& done) {
  AwaitEarlierBand(done, [] { return false; });
}

// Runs body over [begin, end) on the pool when there is one, else inline.
void ForEachBand(BandPool* pool, int32_t begin, int32_t end, int32_t minRows, const BandPool::Body& body);
