#include "api/sdk_chain.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "camera/zintor.h"
#include "platform/tick.h"

namespace {

int32_t HandleOf(const CSDKDATA& data) { return data.handle; }

// The innermost call of this thread; calls nest when a callback re-enters.
thread_local const CSdkChain::CameraCall* tInnermostCall = nullptr;

}  // namespace

CSdkChain::CameraCall::CameraCall(CSdkChain& chain, int32_t handle) : chain_(chain), outer_(tInnermostCall) {
  platform::CriticalSectionGuard guard(chain_.lock);
  if (!chain_.Find(handle) || chain_.head->data.camera == nullptr) return;
  node_ = chain_.head;
  camera_ = node_->data.camera;
  ++node_->data.callsInFlight;
  tInnermostCall = this;
}

CSdkChain::CameraCall::~CameraCall() {
  if (node_ == nullptr) return;
  tInnermostCall = outer_;
  CZintor* orphan = chain_.Unpin(node_);
  if (orphan == nullptr) return;
  // Destroys outside the lock: it stops threads and saves settings.
  delete orphan;
  platform::CriticalSectionGuard guard(chain_.lock);
  chain_.Remove(node_->data.handle);
}

bool CSdkChain::CallingThreadPins(const Node* node) {
  for (const CameraCall* call = tInnermostCall; call != nullptr; call = call->outer_) {
    if (call->node_ == node) return true;
  }
  return false;
}

CZintor* CSdkChain::Unpin(Node* node) {
  platform::CriticalSectionGuard guard(lock);
  if (--node->data.callsInFlight > 0) return nullptr;
  drained_.notify_all();
  CZintor* orphan = node->data.orphan;
  node->data.orphan = nullptr;
  return orphan;
}

bool CSdkChain::Find(int32_t handle) { return CTRing<CSDKDATA>::Find(handle, HandleOf); }

CSdkChain::Node* CSdkChain::Lookup(int32_t handle) {
  platform::CriticalSectionGuard guard(lock);
  return Find(handle) ? head : nullptr;
}

CZintor* CSdkChain::Camera(int32_t handle) {
  platform::CriticalSectionGuard guard(lock);
  return Find(handle) ? head->data.camera : nullptr;
}

int32_t CSdkChain::MintHandle() {
  // Tick + rand + count, in wrap-around arithmetic. A value of 0 or one that
  // is already registered is minted again.
  for (;;) {
    const uint32_t h = platform::TickCount() + static_cast<uint32_t>(std::rand()) + static_cast<uint32_t>(count);
    const int32_t handle = static_cast<int32_t>(h);
    if (handle != 0 && !Contains(handle, HandleOf)) return handle;
  }
}

int32_t CSdkChain::CreateInstance() {
  CZintor* camera = new (std::nothrow) CZintor();
  if (camera == nullptr) return 0;
  platform::CriticalSectionGuard guard(lock);
  const int32_t handle = MintHandle();
  Add(CSDKDATA{handle, camera});
  return handle;
}

void CSdkChain::Remove(int32_t handle) {
  if (Find(handle)) RemoveHead();
}

int32_t CSdkChain::Release(int32_t handle) {
  CZintor* camera = nullptr;
  {
    std::unique_lock<platform::CriticalSection> guard(lock);
    if (!Find(handle) || head->data.camera == nullptr) return 0;
    // Detached, no new call reaches the object.
    Node* node = head;
    camera = node->data.camera;
    node->data.camera = nullptr;
    if (CallingThreadPins(node)) {
      // Waiting here would wait for this very thread: the last call ends it.
      node->data.orphan = camera;
      return 1;
    }
    drained_.wait(guard, [node] { return node->data.callsInFlight == 0; });
  }
  // Destroying stops threads and saves settings: not under the registry lock.
  delete camera;
  platform::CriticalSectionGuard guard(lock);
  Remove(handle);
  return 1;
}

CSdkChain& SdkChain() {
  static CSdkChain chain;
  return chain;
}
