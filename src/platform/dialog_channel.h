// DialogChannel: how other threads reach a dialog's thread. A call waits
// until the dialog's loop has run it; once the dialog is ending every call,
// waiting or new, fails at once, so no sender hangs on a dialog that is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class DialogChannel {
 public:
  DialogChannel();

  // Runs `call` on the dialog's thread and waits for it; runs it at once when
  // called on that thread. False when the dialog is ending or gone.
  bool Invoke(const std::function<void()>& call);

  // The dialog's thread: runs one waiting call; false when none waits.
  bool RunPending();
  // The dialog's thread: waits until a call comes or Wake is asked.
  void WaitForWork();
  // Fails every waiting call and every later one.
  void Close();
  bool Closed() const;

  // Called whenever a call is queued, to wake a loop that waits elsewhere.
  void SetWaker(std::function<void()> waker);

 private:
  struct Request {
    std::function<void()> call;
    bool finished = false;
  };

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Request>> queue_;
  std::function<void()> waker_;
  std::thread::id owner_;
  bool closed_ = false;
};

}  // namespace platform
