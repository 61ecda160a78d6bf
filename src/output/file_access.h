// CFileAccess: the small file class of the writers, the recorder and the mask
// file.
//
// Writing never touches the file at the target path until the new content is
// complete: OpenForWrite creates a fresh file beside the target (same folder,
// so the final rename stays on one file system), Commit renames it over the
// target, and Close without Commit removes it. A failed save therefore leaves
// neither a partial file nor damage to the file that was there.
//
// Reading opens without blocking and accepts regular files only, so a FIFO
// or device at the path cannot hang the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

class CFileAccess {
 public:
  CFileAccess() = default;
  ~CFileAccess() { Close(); }
  CFileAccess(const CFileAccess&) = delete;
  CFileAccess& operator=(const CFileAccess&) = delete;

  // Closes, then opens a new staging file for `path`. False when the folder
  // cannot take a new file (missing, not writable).
  bool OpenForWrite(const char* path);
  // All bytes written, or false. The first failure sticks: later writes and
  // Commit fail too.
  bool Write(const void* bytes, size_t count);
  bool WriteAt(int64_t offset, const void* bytes, size_t count);
  bool Seek(int64_t offset);
  int64_t Position() const { return file.Tell(); }
  // Cuts the staging file back to `length` bytes (the end of its last
  // complete part) and clears the failure, so the writer can finalise what
  // it has; false when even that fails.
  bool CutBack(int64_t length);
  // Moves the whole content `length` bytes further in (a multiple of 64 KiB);
  // the bytes before it are left for the caller to overwrite.
  bool InsertAtStart(int64_t length);
  bool Failed() const { return failed_; }
  // Name of the staging file, for encoders that open files by name; write
  // through it only while this object keeps it open.
  const std::string& StagingPath() const { return staging_; }
  // Puts the staging file in place of the target; false (and the staging
  // file removed) when any write failed or the rename is refused.
  bool Commit();

  // Closes, then reads a whole regular file. The content (or null when the
  // file cannot be opened, is not a regular file, is larger than 4 GiB or
  // cannot be read completely) stays valid until Close.
  const uint8_t* LoadFile(const char* path);

  // Closes, then opens a regular file for reading in parts.
  bool OpenForRead(const char* path);
  // Exactly `count` bytes, or false.
  bool Read(void* bytes, size_t count);
  // Length of the open file; -1 when none is open.
  int64_t Length() const { return file.Size(); }

  // Releases the loaded content and closes the file; an uncommitted staging
  // file is removed.
  void Close();

  platform::File file;
  const uint8_t* data = nullptr;
  const uint8_t* end = nullptr;
  const uint8_t* cursor = nullptr;
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer;

 private:
  bool Fail();

  std::string target_;
  std::string staging_;
  bool failed_ = false;
};
