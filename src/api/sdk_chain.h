// The process-wide registry of camera objects keyed by instance handle.
//
// A call on a handle pins its camera object for as long as it runs (a
// CameraCall). Release detaches the handle at once, so calls that start
// afterwards fail, then waits for the calls in flight on other threads to end
// before it destroys the object. When the releasing thread is itself inside a
// call on the handle (an application callback that releases it), Release does
// not wait: the object is destroyed when the last call in flight returns.
// A call in flight may run long (a modal dialog, a snapshot); Release waits
// for it without a time limit, so a call that waits for the releasing thread
// never ends.
#pragma once

#include <condition_variable>
#include <cstdint>

#include "api/t_ring.h"

class CZintor;

struct CSDKDATA {
  int32_t handle;
  CZintor* camera;
  // Calls running on the camera object; guarded by the ring's lock.
  int32_t callsInFlight = 0;
  // The detached camera object a release left for the last call to destroy.
  CZintor* orphan = nullptr;
};

class CSdkChain : public CTRing<CSDKDATA> {
 public:
  // Pins the camera object of a handle for one call; empty for a handle that
  // is not registered or is being released.
  class CameraCall {
   public:
    CameraCall(CSdkChain& chain, int32_t handle);
    ~CameraCall();
    CameraCall(const CameraCall&) = delete;
    CameraCall& operator=(const CameraCall&) = delete;

    explicit operator bool() const { return camera_ != nullptr; }
    CZintor& camera() const { return *camera_; }

   private:
    friend class CSdkChain;
    CSdkChain& chain_;
    Node* node_ = nullptr;
    CZintor* camera_ = nullptr;
    const CameraCall* outer_;  // the call this thread was in when this one began
  };

  bool Find(int32_t handle);
  // Searches under the lock; the node stays valid until its handle is released.
  Node* Lookup(int32_t handle);
  // Mints a handle and registers a new camera object; 0 on failure.
  int32_t CreateInstance();
  // Detaches the handle, waits for its calls in flight, destroys the camera
  // object and removes the entry; 0 for an unknown handle or one already
  // being released.
  int32_t Release(int32_t handle);
  // The camera object of a registered handle, or null. Not pinned: only for
  // code that knows no release runs meanwhile.
  CZintor* Camera(int32_t handle);

 private:
  int32_t MintHandle();
  // Ends one pin; returns the object to destroy when it was the last pin of
  // a deferred release.
  CZintor* Unpin(Node* node);
  // Unlinks the node of `handle`; the lock is held.
  void Remove(int32_t handle);
  // True when the calling thread is inside a call on the node.
  static bool CallingThreadPins(const Node* node);

  std::condition_variable_any drained_;
};

// The one registry of the library.
CSdkChain& SdkChain();
