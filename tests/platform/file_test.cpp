/*
 * Checks reading, writing and loading of whole files, including what must be refused: missing
 * files, files over a size limit, and paths that are not regular files. Tests write a file under a
 * name holding the process id, read it back and remove it.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/named_pipe.h"

namespace {

using std::chrono_literals::operator""ms;

std::string TempPath(const char* name) {
  return platform::TemporaryDirectory() + "/zintor_file_test_" + std::to_string(::getpid()) + "_" + name;
}

TEST(File, WriteEmptiesAnExistingFile) {
  const std::string path = TempPath("truncate");
  {
    platform::File file;
    ASSERT_TRUE(file.OpenForWrite(path));
    ASSERT_TRUE(file.Write("0123456789", 10));
  }
  {
    platform::File file;
    ASSERT_TRUE(file.OpenForWrite(path));
    // Shorter than the first text on purpose: without truncation the file would read "ab23456789".
    ASSERT_TRUE(file.Write("ab", 2));
  }
  std::vector<uint8_t> contents;
  ASSERT_TRUE(platform::LoadWholeFile(path, contents));
  EXPECT_EQ(std::string(contents.begin(), contents.end()), "ab");
  platform::RemoveFile(path);
}

TEST(File, LoadFailsForMissingFileAndReadStopsAtEnd) {
  std::vector<uint8_t> contents;
  EXPECT_FALSE(platform::LoadWholeFile(TempPath("missing"), contents));
  const std::string path = TempPath("short");
  platform::File out;
  ASSERT_TRUE(out.OpenForWrite(path));
  ASSERT_TRUE(out.Write("xyz", 3));
  out.Close();
  platform::File in;
  ASSERT_TRUE(in.OpenForRead(path));
  char buffer[8];
  // Eight bytes are asked for and three exist, so Read returns the count it got instead of
  // failing.
  EXPECT_EQ(in.Read(buffer, sizeof(buffer)), 3);
  EXPECT_EQ(in.Size(), 3);
  EXPECT_FALSE(in.Write("a", 1));  // read-only handle
  platform::RemoveFile(path);
}

TEST(File, ReadOpensOnlyRegularFilesAndNeverWaits) {
  const NamedPipe pipe("pipe");
  bool opened = true;
  bool loaded = true;
  // Opening a pipe for reading normally waits for a writer, and there is none here. The flags
  // start as true so that a call which never finishes also fails the checks below.
  EXPECT_TRUE(pipe.ReturnsWithin(
      [&] {
        platform::File file;
        opened = file.OpenForRead(pipe.path());
        std::vector<uint8_t> contents;
        loaded = platform::LoadWholeFile(pipe.path(), contents);
      },
      2000ms));
  EXPECT_FALSE(opened);
  EXPECT_FALSE(loaded);
  // Both can be opened by a plain read-only open, so the refusal has to come from a check of the
  // file type.
  for (const std::string& path : {platform::TemporaryDirectory(), std::string("/dev/null")}) {
    platform::File file;
    EXPECT_FALSE(file.OpenForRead(path)) << path;
  }
}

TEST(File, LoadRefusesAFileAboveTheLimit) {
  const std::string path = TempPath("limit");
  platform::File out;
  ASSERT_TRUE(out.OpenForWrite(path));
  ASSERT_TRUE(out.Write("0123456789", 10));
  out.Close();
  std::vector<uint8_t> contents;
  // The limit is inclusive: ten bytes load with a limit of 10 and are refused with 9.
  EXPECT_TRUE(platform::LoadWholeFile(path, contents, 10));
  EXPECT_EQ(contents.size(), 10u);
  EXPECT_FALSE(platform::LoadWholeFile(path, contents, 9));
  platform::RemoveFile(path);
}

}  // namespace
