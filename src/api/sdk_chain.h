// The process-wide registry of camera objects keyed by instance handle.
#pragma once

#include <cstdint>

#include "api/t_ring.h"

class CZintor;

struct CSDKDATA {
  int32_t handle;
  CZintor* camera;
};

class CSdkChain : public CTRing<CSDKDATA> {
 public:
  bool Find(int32_t handle);
  // Searches under the lock; the node stays valid until its handle is released.
  Node* Lookup(int32_t handle);
  // Mints a handle and registers a new camera object; 0 on failure.
  int32_t CreateInstance();
  // Destroys the camera object and removes its entry; 0 for an unknown handle.
  int32_t Release(int32_t handle);
  // The camera object of a registered handle, or null.
  CZintor* Camera(int32_t handle);

 private:
  int32_t MintHandle();
};

// The one registry of the library.
CSdkChain& SdkChain();
