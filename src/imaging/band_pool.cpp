#include "imaging/band_pool.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/environment.h"
#include "platform/thread.h"

namespace {

// Bands are kept short so that a band's rows, in and out, stay in the
// processor's cache while a fused pass goes over them again; a long range
// has at most this many bands per thread, which keeps the hand-out cheap.
constexpr int kMaxBandsPerThread = 16;
constexpr int kMaxThreads = 1024;

// The pool a thread is running bands of, so that a run from inside a band
// goes inline instead of waiting for itself.
thread_local const BandPool* insidePool = nullptr;

class InsidePool {
 public:
  explicit InsidePool(const BandPool* pool) : saved_(insidePool) { insidePool = pool; }
  ~InsidePool() { insidePool = saved_; }
  InsidePool(const InsidePool&) = delete;
  InsidePool& operator=(const InsidePool&) = delete;

 private:
  const BandPool* saved_;
};

constexpr uint64_t kOpen = 1;
constexpr int kWakesPerCaller = 2;
constexpr int kWakesPerWorker = 2;

// A frame runs its passes back to back, a few hundred microseconds apart:
// a worker that stays awake that long after a run joins the next one at
// once, where one woken from sleep arrives when the pass is mostly done.
// An idle pool sleeps after this. The first microseconds poll with the
// pause instruction; later polls yield, so that on a busy processor the
// threads still working (ours or others') get the core.
constexpr auto kSpinTime = std::chrono::microseconds(200);
constexpr auto kPauseTime = std::chrono::microseconds(20);
constexpr int kPollsPerClockRead = 16;

// Polls `done` for up to kSpinTime; true as soon as it holds.
template <class Done>
bool SpinUntil(Done&& done) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (bool pausing = true;;) {
    for (int i = 0; i < kPollsPerClockRead; ++i) {
      if (done()) return true;
      if (pausing)
        CpuPause();
      else
        std::this_thread::yield();
    }
    const auto spun = Clock::now() - start;
    if (spun >= kSpinTime) return done();
    pausing = spun < kPauseTime;
  }
}

}  // namespace

void CpuPause() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

int BandPool::DefaultConcurrency() {
  const std::string wanted = platform::GetEnvironment("ZINTOR_THREADS");
  if (!wanted.empty()) {
    try {
      return std::clamp(std::stoi(wanted), 1, kMaxThreads);
    } catch (const std::exception&) {
      // not a number: the processor's count
    }
  }
  return platform::ProcessorsAvailable();
}

BandPool& BandPool::Shared() {
  static BandPool pool(DefaultConcurrency() - 1);
  return pool;
}

BandPool::BandPool(int workers) : workers_(std::max(workers, 0)) {}

BandPool::~BandPool() {
  while (active_.load() != 0) std::this_thread::yield();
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

// A worker that wakes late may find the job over or a newer one open; it
// joins whatever job is open when it looks and touches no job otherwise.
void BandPool::WorkerLoop() {
  uint64_t seen = 0;
  while (AwaitJob(seen)) {
    active_.fetch_add(1);
    const uint64_t state = state_.load();
    seen = state >> 1;
    if (state & kOpen) {
      InsidePool inside(this);
      WakeHelpers(kWakesPerWorker);
      RunBands();
    }
    active_.fetch_sub(1);
  }
}

// Waits, spinning first, for a generation other than `seen`; false when
// the pool stops.
bool BandPool::AwaitJob(uint64_t seen) {
  const auto changed = [&] { return stopping_.load() || (state_.load() >> 1) != seen; };
  if (!SpinUntil(changed)) {
    std::unique_lock<std::mutex> lock(jobLock_);
    sleeping_.fetch_add(1);
    jobReady_.wait(lock, changed);
    sleeping_.fetch_sub(1);
  }
  return !stopping_.load();
}

// Waking a thread costs the waker some ten microseconds, so the caller wakes
// two workers and every worker that joins wakes two more while bands are
// left, instead of the caller waking all of them one after the other.
// Workers still spinning from the last run need no wake. A sleeper counted
// before the job opened is in its wait by the time the opener reads the
// count, both under jobLock_; one counted later sees the job itself.
void BandPool::WakeHelpers(int count) {
  for (int i = 0; i < count && sleeping_.load() > 0 && nextBand_.load(std::memory_order_relaxed) < bandCount_; ++i)
    jobReady_.notify_one();
}

void BandPool::RunBands() {
  for (;;) {
    const int32_t band = nextBand_.fetch_add(1, std::memory_order_relaxed);
    if (band >= bandCount_) return;
    const int32_t first = begin_ + band * bandRows_;
    (*body_)(first, std::min(first + bandRows_, end_));
    if (bandsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == bandCount_) {
      // Under the lock, so the caller cannot miss it between check and wait.
      std::lock_guard<std::mutex> lock(jobLock_);
      jobDone_.notify_one();
    }
  }
}

void BandPool::Run(int32_t begin, int32_t end, int32_t minRows, const Body& body) {
  const int32_t rows = end - begin;
  if (rows <= 0) return;
  minRows = std::max(minRows, 1);
  if (workers_ == 0 || rows < 2 * minRows || insidePool == this) {
    body(begin, end);
    return;
  }
  std::lock_guard<std::mutex> run(runLock_);
  InsidePool inside(this);
  StartWorkers();
  // Workers that joined the last job late may still be on their way out;
  // they read the job, so it is rewritten only after they left.
  while (active_.load() != 0) std::this_thread::yield();
  const int threads = static_cast<int>(threads_.size()) + 1;
  const int32_t bands = std::min<int32_t>(rows / minRows, kMaxBandsPerThread * threads);
  // No worker is inside a job here, and none enters one until it is open.
  body_ = &body;
  begin_ = begin;
  end_ = end;
  bandRows_ = (rows + bands - 1) / bands;
  bandCount_ = (rows + bandRows_ - 1) / bandRows_;
  nextBand_.store(0, std::memory_order_relaxed);
  bandsDone_.store(0, std::memory_order_relaxed);
  const uint64_t generation = (state_.load() >> 1) + 1;
  {
    std::lock_guard<std::mutex> lock(jobLock_);
    state_.store(generation << 1 | kOpen);
  }
  WakeHelpers(kWakesPerCaller);
  RunBands();
  AwaitBands();
  // Every band is done: workers still inside only find that out, and no
  // new one enters. The body is not touched again.
  state_.store(generation << 1);
}

// The last bands are usually a few microseconds from done when the caller
// runs out of them, far less than a wake from the condition variable.
void BandPool::AwaitBands() {
  const auto done = [&] { return bandsDone_.load(std::memory_order_acquire) == bandCount_; };
  if (SpinUntil(done)) return;
  std::unique_lock<std::mutex> lock(jobLock_);
  jobDone_.wait(lock, done);
}

void ForEachBand(BandPool* pool, int32_t begin, int32_t end, int32_t minRows, const BandPool::Body& body) {
  if (pool) {
    pool->Run(begin, end, minRows, body);
  } else if (begin < end) {
    body(begin, end);
  }
}
