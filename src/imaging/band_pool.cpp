#include "imaging/band_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define ZINTOR_CPU_RELAX() _mm_pause()
#else
#define ZINTOR_CPU_RELAX() ((void)0)
#endif

namespace {

// More bands than threads evens out a thread that starts late.
constexpr int kBandsPerThread = 4;

// The steps of one frame follow each other within a fraction of a
// millisecond; workers that keep watching that long skip the cost of being
// woken for every step, and sleep once the frame is done.
constexpr auto kSpinTime = std::chrono::microseconds(500);
constexpr int kSpinsPerClockRead = 64;

int DefaultWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 1 ? static_cast<int>(processors) - 1 : 0;
}

// Spins until done() or the spin time is over; true when done.
template <class Done>
bool SpinUntil(Done done) {
  const auto end = std::chrono::steady_clock::now() + kSpinTime;
  for (int i = 1;; ++i) {
    if (done()) return true;
    ZINTOR_CPU_RELAX();
    if (i % kSpinsPerClockRead == 0 && std::chrono::steady_clock::now() >= end) return false;
  }
}

}  // namespace

BandPool& BandPool::Shared() {
  static BandPool pool(DefaultWorkers());
  return pool;
}

BandPool::BandPool(int workers) : workers_(std::max(workers, 0)) {}

BandPool::~BandPool() {
  {
    std::lock_guard<std::mutex> lock(jobLock_);
    stopping_.store(true);
  }
  jobReady_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void BandPool::StartWorkers() {
  while (static_cast<int>(threads_.size()) < workers_) {
    try {
      threads_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; the bands still all run
    }
  }
}

void BandPool::WorkerLoop() {
  uint64_t seen = 0;
  const auto changed = [&] { return stopping_.load(std::memory_order_acquire) || generation_.load(std::memory_order_acquire) != seen; };
  for (;;) {
    if (!SpinUntil(changed)) {
      std::unique_lock<std::mutex> lock(jobLock_);
      jobReady_.wait(lock, changed);
    }
    if (stopping_.load(std::memory_order_acquire)) return;
    seen = generation_.load(std::memory_order_acquire);
    RunBands();
    if (pendingWorkers_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // Taking the lock orders this wake-up after the caller's check.
      std::lock_guard<std::mutex> lock(jobLock_);
      jobDone_.notify_one();
    }
  }
}

void BandPool::RunBands() {
  for (;;) {
    const int32_t band = nextBand_.fetch_add(1, std::memory_order_relaxed);
    if (band >= bandCount_) return;
    const int32_t first = begin_ + band * bandRows_;
    (*body_)(first, std::min(first + bandRows_, end_));
  }
}

void BandPool::Run(int32_t begin, int32_t end, int32_t minRows, const Body& body) {
  const int32_t rows = end - begin;
  if (rows <= 0) return;
  minRows = std::max(minRows, 1);
  if (workers_ == 0 || rows < 2 * minRows || busy_.exchange(true, std::memory_order_acquire)) {
    body(begin, end);
    return;
  }
  StartWorkers();
  const int threads = static_cast<int>(threads_.size()) + 1;
  const int32_t bands = std::min<int32_t>(rows / minRows, kBandsPerThread * threads);
  // Every worker has finished the previous job, so the job can be rewritten;
  // the generation published under the lock hands it over.
  body_ = &body;
  begin_ = begin;
  end_ = end;
  bandRows_ = (rows + bands - 1) / bands;
  bandCount_ = (rows + bandRows_ - 1) / bandRows_;
  nextBand_.store(0, std::memory_order_relaxed);
  pendingWorkers_.store(static_cast<int>(threads_.size()), std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(jobLock_);
    generation_.fetch_add(1, std::memory_order_release);
  }
  jobReady_.notify_all();
  RunBands();
  const auto finished = [&] { return pendingWorkers_.load(std::memory_order_acquire) == 0; };
  if (!SpinUntil(finished)) {
    std::unique_lock<std::mutex> lock(jobLock_);
    jobDone_.wait(lock, finished);
  }
  body_ = nullptr;
  busy_.store(false, std::memory_order_release);
}

void ForEachBand(BandPool* pool, int32_t begin, int32_t end, int32_t minRows, const BandPool::Body& body) {
  if (pool) {
    pool->Run(begin, end, minRows, body);
  } else if (begin < end) {
    body(begin, end);
  }
}
