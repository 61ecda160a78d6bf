// RunFlags: flags that say "done in this run" without being cleared between
// runs. Each run has its own number and a flag holds the number of the run
// that set it, so starting a run costs nothing however many flags there are.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class RunFlags {
 public:
  // Starts a run over `count` flags, none of them set.
  void Start(int32_t count) {
    if (count != count_) {
      flags_ = std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(count));
      count_ = count;
      run_ = 0;
    }
    if (++run_ == 0) {  // wrapped: no flag may look set by an old run
      for (int32_t i = 0; i < count_; ++i) flags_[i].store(0, std::memory_order_relaxed);
      run_ = 1;
    }
  }
  void Set(int32_t i) { flags_[i].store(run_, std::memory_order_release); }
  void Clear(int32_t i) { flags_[i].store(0, std::memory_order_relaxed); }
  bool IsSet(int32_t i) const { return flags_[i].load(std::memory_order_acquire) == run_; }
  // Sets flag i unless it is set; true when this call set it.
  bool Claim(int32_t i) { return flags_[i].exchange(run_, std::memory_order_acq_rel) != run_; }

 private:
  std::unique_ptr<std::atomic<uint32_t>[]> flags_;
  int32_t count_ = 0;
  uint32_t run_ = 0;
};
