#include "platform/shared_memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/environment.h"

namespace platform {
namespace {

std::string PosixName(const std::string& name) {
  std::string result = "/";
  for (char c : name) result += (c == '/' || c == '\\') ? '_' : c;
  return result;
}

// Start time of a process in clock ticks since boot, 0 if it does not exist.
uint64_t ProcessStartTime(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  std::string line;
  std::getline(stat, line);
  // The command name may hold spaces; fields resume after its closing paren.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  uint64_t start = 0;
  rest >> start;
  return start;
}

uint64_t TokenFor(int pid) {
  return (ProcessStartTime(pid) << 32) | static_cast<uint32_t>(pid);
}

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

bool SharedMemory::OpenOrCreate(const std::string& name, size_t size, bool* created) {
  Close();
  const std::string posix = PosixName(SharedSectionName(name));
  bool made = true;
  int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = ::shm_open(posix.c_str(), O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) return false;
  struct stat st {};
  // A section that another process has just created may not be sized yet;
  // growing it zero-fills, and shrinking never happens.
  if (::fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, size) != 0)) {
    ::close(fd);
    return false;
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (view == MAP_FAILED) return false;
  data_ = static_cast<uint8_t*>(view);
  size_ = size;
  if (created) *created = made;
  return true;
}

void SharedMemory::Close() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void SharedMemory::Remove(const std::string& name) {
  ::shm_unlink(PosixName(SharedSectionName(name)).c_str());
}

std::string SharedSectionName(const std::string& name) {
  return GetEnvironment("ZINTOR_SHARED_SECTION", name);
}

uint64_t CurrentProcessToken() {
  return TokenFor(static_cast<int>(::getpid()));
}

bool ProcessTokenAlive(uint64_t token) {
  const int pid = static_cast<int>(static_cast<uint32_t>(token));
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  return TokenFor(pid) == token;
}

}  // namespace platform
