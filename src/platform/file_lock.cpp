#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tick.h"

namespace platform {
namespace {
constexpr uint32_t kRetryMs = 1;
}

FileLock::~FileLock() { Release(); }

bool FileLock::Acquire(const std::string& path, uint32_t timeoutMs) {
  Release();
  // The descriptor is never read or written; O_NONBLOCK keeps the open of
  // something other than a plain file (a named pipe put there) from waiting.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return false;
  // flock belongs to the open file, so threads of one process exclude each
  // other as well when each opens the file itself.
  const uint32_t start = TickCount();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (TickCount() - start >= timeoutMs) break;
    SleepMs(kRetryMs);
  }
  ::close(fd);
  return false;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
