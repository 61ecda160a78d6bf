#include "api/sdk_chain.h"

#include <cstdlib>
#include <new>

#include "camera/zintor.h"
#include "platform/tick.h"

namespace {
int32_t HandleOf(const CSDKDATA& data) { return data.handle; }
}  // namespace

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

int32_t CSdkChain::Release(int32_t handle) {
  CZintor* camera = nullptr;
  {
    platform::CriticalSectionGuard guard(lock);
    if (!Find(handle)) return 0;
    // Detach first so no other call reaches an object being destroyed.
    camera = head->data.camera;
    head->data.camera = nullptr;
  }
  // Destroying stops threads and saves settings: not under the registry lock.
  delete camera;
  platform::CriticalSectionGuard guard(lock);
  if (Find(handle)) RemoveHead();
  return 1;
}

CSdkChain& SdkChain() {
  static CSdkChain chain;
  return chain;
}
