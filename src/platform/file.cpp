/*
 * Wraps a POSIX descriptor in a File that is its sole owner, and builds path helpers beside it. A
 * File holds one open descriptor or -1; opening closes the previous one first, and reads, writes
 * and size changes fail at -1. LoadWholeFile runs OpenForRead, Size and Read in turn and leaves
 * the closing to the destructor.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/environment.h"

namespace platform {

File::~File() { Close(); }

// The source drops to -1, so its destructor cannot close the descriptor that now belongs here.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor and end up holding -1.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::OpenForWrite(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

bool File::OpenForRead(const std::string& path) {
  Close();
  // Without O_NONBLOCK a named pipe would wait for a writer forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Only the open had to be non-blocking, so the flag is cleared again here. fd_ is set after
  // these checks have passed, which leaves the File closed when one fails.
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool File::CreateNew(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

bool File::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on with
  // the rest.
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t File::Read(void* data, size_t size) {
  if (fd_ < 0) return -1;
  auto* p = static_cast<uint8_t*>(data);
  size_t total = 0;
  while (total < size) {
    const ssize_t n = ::read(fd_, p + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // Zero means the end of the file: the short count is returned, not an error.
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(total);
}

bool File::Seek(int64_t offset) { return fd_ >= 0 && ::lseek(fd_, offset, SEEK_SET) == offset; }

int64_t File::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

int64_t File::Tell() const { return fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1; }

bool File::Truncate(int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  while (::ftruncate(fd_, size) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool File::InsertAtStart(int64_t length) {
  if (fd_ < 0 || length <= 0) return false;
  const int64_t size = Size();
  if (size < 0) return false;
  // With no content to move, growing the file is enough.
  if (size == 0) return Truncate(length);
  if (::fallocate(fd_, FALLOC_FL_INSERT_RANGE, 0, length) == 0) return true;
  // Room first, so a full disk fails before any byte has moved.
  if (::fallocate(fd_, 0, size, length) != 0 && errno != EOPNOTSUPP) return false;
  // Block by block from the end, so no byte is overwritten before it moved.
  constexpr int64_t kBlock = int64_t{4} << 20;
  std::vector<uint8_t> block(static_cast<size_t>(std::min(kBlock, size)));
  // With 10 MiB of content the blocks start at 6, 2 and 0 MiB, and the last one is 2 MiB long.
  for (int64_t end = size; end > 0;) {
    const int64_t start = std::max<int64_t>(0, end - kBlock);
    const size_t n = static_cast<size_t>(end - start);
    if (::pread(fd_, block.data(), n, start) != static_cast<ssize_t>(n)) return false;
    if (::pwrite(fd_, block.data(), n, start + length) != static_cast<ssize_t>(n)) return false;
    end = start;
  }
  return true;
}

bool File::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LoadWholeFile(const std::string& path, std::vector<uint8_t>& contents, size_t maxSize) {
  File file;
  if (!file.OpenForRead(path)) return false;
  const int64_t size = file.Size();
  // Checked before the resize, so an oversized file costs no memory.
  if (size < 0 || static_cast<uint64_t>(size) > maxSize) return false;
  contents.resize(static_cast<size_t>(size));
  const int64_t n = file.Read(contents.data(), contents.size());
  if (n < 0) return false;
  // The file may have shrunk since Size, so the unread tail is dropped.
  contents.resize(static_cast<size_t>(n));
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CreateDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories returns false for a directory that already exists, so success is judged by
  // what is there afterwards.
  return !ec && std::filesystem::is_directory(path, ec);
}

std::string TemporaryDirectory() { return GetEnvironment("TMPDIR", "/tmp"); }

std::string FolderOf(const std::string& path) {
  // "/a/b.txt" gives "/a/", and "b.txt" gives "".
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace platform
