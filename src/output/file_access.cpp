/*
 * Writes go to a uniquely named staging file beside the target, which Commit renames into place
 * and Close deletes if it is still there. A non-empty staging_ marks an open save, and failed_
 * makes the first error stick until CutBack or Close clears it. Reading uses the same handle,
 * either in parts or by loading the whole file into buffer.
 */
#include "output/file_access.h"

#include <atomic>
#include <cstdio>
#include <limits>
#include <new>
#include <random>

namespace {

constexpr int kStagingAttempts = 16;

// Short hidden names, so a target name near the length limit still works.
std::string StagingName(const std::string& folder) {
  static std::atomic<uint32_t> serial{0};
  static const uint32_t seed = std::random_device{}();
  // The multiplier is odd, so successive serials give different names within a process until the
  // 32-bit counter wraps; the random seed separates processes.
  const uint32_t n = seed ^ (serial.fetch_add(1) * 0x9E3779B9u);
  char name[24];
  std::snprintf(name, sizeof(name), ".zintor-%08x.part", n);
  return folder + name;
}

}  // namespace

bool CFileAccess::OpenForWrite(const char* path) {
  Close();
  if (!path || !*path) return false;
  const std::string folder = platform::FolderOf(path);
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    std::string candidate = StagingName(folder);
    if (file.CreateNew(candidate)) {
      target_ = path;
      staging_ = std::move(candidate);
      return true;
    }
    // A failure with no file of that name has another cause, such as an unwritable folder, and
    // further names would not help.
    if (platform::FileExists(candidate)) continue;  // name taken: try another
    return false;
  }
  return false;
}

bool CFileAccess::Fail() {
  failed_ = true;
  return false;
}

bool CFileAccess::Write(const void* bytes, size_t count) {
  if (failed_ || staging_.empty()) return false;
  return file.Write(bytes, count) || Fail();
}

bool CFileAccess::WriteAt(int64_t offset, const void* bytes, size_t count) { return Seek(offset) && Write(bytes, count); }

bool CFileAccess::Seek(int64_t offset) { return (!failed_ && file.Seek(offset)) || Fail(); }

bool CFileAccess::CutBack(int64_t length) {
  // Does not test failed_, since its purpose is to recover from a failed write. The seek puts the
  // next Write at the new end.
  if (staging_.empty() || !file.Truncate(length) || !file.Seek(length)) return Fail();
  failed_ = false;
  return true;
}

bool CFileAccess::InsertAtStart(int64_t length) { return (!failed_ && file.InsertAtStart(length)) || Fail(); }

bool CFileAccess::Commit() {
  if (staging_.empty()) return false;
  file.Close();
  const bool placed = !failed_ && platform::RenameFile(staging_, target_);
  // Cleared before Close, which would otherwise try to remove a file under the staging name.
  if (placed) staging_.clear();
  Close();
  return placed;
}

bool CFileAccess::OpenForRead(const char* path) {
  Close();
  return path && file.OpenForRead(path);
}

bool CFileAccess::Read(void* bytes, size_t count) {
  return file.Read(bytes, count) == static_cast<int64_t>(count);
}

const uint8_t* CFileAccess::LoadFile(const char* path) {
  if (!OpenForRead(path)) return nullptr;
  const int64_t length = file.Size();
  if (length < 0 || length > std::numeric_limits<uint32_t>::max()) {
    Close();
    return nullptr;
  }
  // At least one byte is allocated, so an empty file still yields a non-null pointer with size 0.
  buffer.reset(new (std::nothrow) uint8_t[length > 0 ? length : 1]);
  if (!buffer || file.Read(buffer.get(), static_cast<size_t>(length)) != length) {
    Close();
    return nullptr;
  }
  // Closes only the handle; the class's own Close would free the buffer just filled.
  file.Close();
  size = static_cast<uint32_t>(length);
  data = cursor = buffer.get();
  end = data + size;
  return data;
}

void CFileAccess::Close() {
  cursor = data = end = nullptr;
  buffer.reset();
  size = 0;
  file.Close();
  if (!staging_.empty()) platform::RemoveFile(staging_);
  staging_.clear();
  target_.clear();
  failed_ = false;
}
