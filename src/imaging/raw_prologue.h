// RawPrologue: work that makes the rows of a raw frame final, run as the
// first bands of the run of the pool that reads them next, so that threads
// done with their share start on the rows already final instead of waiting
// for the slowest band.
#pragma once

#include <cstdint>

class BandPool;

class RawPrologue {
 public:
  // Its bands, handed out before anything else of the run and in order: a
  // band waits only for bands before it.
  virtual int32_t Bands() const = 0;
  virtual void RunBand(int32_t band) = 0;
  // Rows [0, n) of the frame are final; every row is once all bands and
  // all of Help's work have run.
  virtual int32_t FinalRows() const = 0;
  // Runs one piece of the work left after the bands, if there is one a
  // thread may take now: false when there is none. A thread waiting for
  // final rows calls it.
  virtual bool Help() = 0;

 protected:
  ~RawPrologue() = default;
};

// A borrowed callable taking the prologue, which lives for the call only.
class PrologueUser {
 public:
  template <class F>
  PrologueUser(F& f)  // NOLINT: converts from any callable, like std::function
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, RawPrologue& p) { (*static_cast<F*>(o))(p); }) {}
  void operator()(RawPrologue& prologue) const { call_(object_, prologue); }

 private:
  void* object_;
  void (*call_)(void*, RawPrologue&);
};

// The whole prologue on its own, on the pool when there is one.
void RunPrologue(RawPrologue& prologue, BandPool* pool);
// Waits for rows [0, rows) to be final, helping meanwhile.
void AwaitFinalRows(RawPrologue& prologue, int32_t rows);
