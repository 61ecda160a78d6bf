#include "imaging/band_pool.h"

#include <algorithm>

namespace {

// More bands than threads evens out a thread that starts late.
constexpr int kBandsPerThread = 2;

int DefaultWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 1 ? static_cast<int>(processors) - 1 : 0;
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
    stopping_ = true;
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
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(jobLock_);
      jobReady_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    RunBands();
    std::lock_guard<std::mutex> lock(jobLock_);
    if (--busyWorkers_ == 0) jobDone_.notify_one();
  }
}

void BandPool::RunBands() {
  for (;;) {
    const int32_t band = nextBand_.fetch_add(1);
    if (band >= bandCount_) return;
    const int32_t first = begin_ + band * bandRows_;
    (*body_)(first, std::min(first + bandRows_, end_));
  }
}

void BandPool::Run(int32_t begin, int32_t end, int32_t minRows, const Body& body) {
  const int32_t rows = end - begin;
  if (rows <= 0) return;
  minRows = std::max(minRows, 1);
  std::unique_lock<std::mutex> running(runLock_, std::try_to_lock);
  if (!running.owns_lock() || workers_ == 0 || rows < 2 * minRows) {
    body(begin, end);
    return;
  }
  StartWorkers();
  const int threads = static_cast<int>(threads_.size()) + 1;
  const int32_t bands = std::min<int32_t>(rows / minRows, kBandsPerThread * threads);
  {
    std::lock_guard<std::mutex> lock(jobLock_);
    body_ = &body;
    begin_ = begin;
    end_ = end;
    bandRows_ = (rows + bands - 1) / bands;
    bandCount_ = (rows + bandRows_ - 1) / bandRows_;
    nextBand_.store(0);
    busyWorkers_ = static_cast<int>(threads_.size());
    ++generation_;
  }
  jobReady_.notify_all();
  RunBands();
  std::unique_lock<std::mutex> lock(jobLock_);
  jobDone_.wait(lock, [&] { return busyWorkers_ == 0; });
  body_ = nullptr;
}

void ForEachBand(BandPool* pool, int32_t begin, int32_t end, int32_t minRows, const BandPool::Body& body) {
  if (pool) {
    pool->Run(begin, end, minRows, body);
  } else if (begin < end) {
    body(begin, end);
  }
}
