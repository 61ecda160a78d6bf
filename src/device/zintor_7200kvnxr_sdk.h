// Placeholder until the device layer lands.
#pragma once
class CZintor7200KVNXRSdk {
 public:
  virtual ~CZintor7200KVNXRSdk() = default;
};
