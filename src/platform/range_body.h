// RangeBody: a borrowed reference to a callable taking a range [begin, end)
// of rows or lines. Unlike std::function it never allocates, so handing a
// lambda to a worker pool per frame is free. The callable must outlive the
// call it is handed to.
#pragma once

#include <type_traits>

namespace platform {

template <typename Index>
class RangeBody {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RangeBody>>>
  RangeBody(F&& f)  // NOLINT: converts from any callable, like std::function
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, Index begin, Index end) { (*static_cast<std::remove_reference_t<F>*>(o))(begin, end); }) {}
  void operator()(Index begin, Index end) const { call_(object_, begin, end); }

 private:
  void* object_;
  void (*call_)(void*, Index, Index);
};

}  // namespace platform
