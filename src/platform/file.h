// Plain files: write, read, load whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Empties an existing file or creates a new one, for writing only.
  bool OpenForWrite(const std::string& path);
  // Regular files only: anything else (a named pipe, a device, a directory)
  // cannot be opened, and the open never waits.
  bool OpenForRead(const std::string& path);
  // Creates the file for reading and writing; false when it already exists.
  bool CreateNew(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // All bytes written, or false.
  bool Write(const void* data, size_t size);
  // Bytes read (fewer at the end of the file); -1 on error.
  int64_t Read(void* data, size_t size);
  bool Seek(int64_t offset);
  int64_t Size() const;
  // Current position; -1 when closed.
  int64_t Tell() const;
  // Cuts the file to `size` bytes (or extends it with zeros).
  bool Truncate(int64_t size);
  // Moves the whole content `length` bytes further in; the first `length`
  // bytes are left unspecified. Instant where the file system can insert a
  // range (length a multiple of its block size), a copy elsewhere.
  bool InsertAtStart(int64_t length);
  // Forces written data to the storage device.
  bool Flush();
  void Close();

 private:
  int fd_ = -1;
};

// Reads the whole file into `contents`; false if it cannot be opened or read,
// or holds more than `maxSize` bytes.
bool LoadWholeFile(const std::string& path, std::vector<uint8_t>& contents, size_t maxSize = SIZE_MAX);

bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
// Replaces `to` with `from` in one step.
bool RenameFile(const std::string& from, const std::string& to);
// Creates the directory and any missing parents.
bool CreateDirectories(const std::string& path);
std::string TemporaryDirectory();
// The folder part of a path with its trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace platform
