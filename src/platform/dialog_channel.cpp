/*
 * Hands calls from other threads to the dialog's thread through a queue under one lock; the caller
 * sleeps until its request is finished or the channel closes.
 */
#include "platform/dialog_channel.h"

namespace platform {

DialogChannel::DialogChannel() : owner_(std::this_thread::get_id()) {}

bool DialogChannel::Invoke(const std::function<void()>& call) {
  std::unique_lock<std::mutex> guard(lock_);
  if (closed_) return false;
  if (std::this_thread::get_id() == owner_) {
    guard.unlock();
    call();
    return true;
  }
  auto request = std::make_shared<Request>();
  request->call = call;
  queue_.push_back(request);
  // Copied under the lock but called without it, so a waker can take other locks or come back to
  // this channel.
  std::function<void()> waker = waker_;
  changed_.notify_all();
  guard.unlock();
  if (waker) waker();
  guard.lock();
  changed_.wait(guard, [&] { return request->finished || closed_; });
  return request->finished;
}

bool DialogChannel::RunPending() {
  std::shared_ptr<Request> request;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.empty()) return false;
    request = queue_.front();
    queue_.pop_front();
  }
  // Runs unlocked, because the call may itself use Invoke or Close, which take the lock.
  request->call();
  std::lock_guard<std::mutex> guard(lock_);
  request->finished = true;
  changed_.notify_all();
  return true;
}

void DialogChannel::WaitForWork() {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [&] { return !queue_.empty() || closed_; });
}

void DialogChannel::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  closed_ = true;
  // Callers still waiting hold their own reference to the request and return false.
  queue_.clear();
  waker_ = nullptr;
  changed_.notify_all();
}

bool DialogChannel::Closed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return closed_;
}

void DialogChannel::SetWaker(std::function<void()> waker) {
  std::lock_guard<std::mutex> guard(lock_);
  waker_ = std::move(waker);
}

}  // namespace platform
