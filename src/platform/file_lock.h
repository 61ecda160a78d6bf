// Exclusive lock between processes, held on a lock file.
//
// A process that ends gives its locks up, so a crash never leaves one behind.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on the file at `path`, creating the file when missing, and
  // waits at most `timeoutMs` for another holder. False when it timed out or
  // the file cannot be opened.
  bool Acquire(const std::string& path, uint32_t timeoutMs);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
