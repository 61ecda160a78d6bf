// LineRunner: how the device object spreads a frame copy over threads. The
// device layer owns no worker threads; the camera lends it its pool.
#pragma once

#include <cstddef>
#include <type_traits>

// A borrowed callable taking a line range [first, end); never allocates.
class LineBody {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, LineBody>>>
  LineBody(F& f)  // NOLINT: converts from any callable
      : object_(static_cast<void*>(&f)), call_([](void* o, size_t first, size_t end) {
          (*static_cast<F*>(o))(first, end);
        }) {}
  void operator()(size_t first, size_t end) const { call_(object_, first, end); }

 private:
  void* object_;
  void (*call_)(void*, size_t, size_t);
};

class LineRunner {
 public:
  virtual ~LineRunner() = default;
  // Calls body over [0, lines) in bands and returns when all are done.
  virtual void Run(size_t lines, const LineBody& body) = 0;
};
