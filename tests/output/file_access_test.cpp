/*
 * Checks how CFileAccess writes through a staging file and loads whole files. Written bytes reach
 * the target path at Commit; closing instead drops them and keeps the old content. A file size
 * limit brings on failed writes, and other cases cover growing a file at its start, loads that
 * must be refused and paths that cannot be opened.
 */
#include "output/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "output/output_test_support.h"

namespace {

using output_test::ReadBytes;

class FileAccess : public output_test::TempFolder {};

TEST_F(FileAccess, ContentAppearsOnlyOnCommit) {
  const std::string path = Path("f.bin");
  output_test::WriteBytes(path, {1, 2, 3});
  CFileAccess file;
  ASSERT_TRUE(file.OpenForWrite(path.c_str()));
  ASSERT_TRUE(file.Write("abcdef", 6));
  // WriteAt replaces a byte in place; the length stays 6.
  ASSERT_TRUE(file.WriteAt(1, "X", 1));
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  // The target and its staging file lie side by side in the folder.
  EXPECT_EQ(Entries().size(), 2u);
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'a', 'X', 'c', 'd', 'e', 'f'}));
  EXPECT_EQ(Entries().size(), 1u);

  // Closing without commit leaves the old content and no staging file.
  ASSERT_TRUE(file.OpenForWrite(path.c_str()));
  ASSERT_TRUE(file.Write("zz", 2));
  file.Close();
  EXPECT_EQ(ReadBytes(path).size(), 6u);
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(FileAccess, AFailedWriteSticksUntilCutBack) {
  const std::string path = Path("f.bin");
  // The callback's return value names the step that failed; 0 means that the whole sequence went
  // through.
  const int status = output_test::RunWithFileSizeLimit(10, [&] {
    CFileAccess file;
    if (!file.OpenForWrite(path.c_str())) return 1;
    if (!file.Write("0123456789", 10) || file.Write("A", 1)) return 2;
    // Even an empty write is refused after a failure, and so is Commit, so an incomplete file
    // cannot replace the target.
    if (file.Write("", 0) || file.Commit()) return 3;  // failure sticks
    // Opening again clears the failure and starts with an empty staging file.
    if (!file.OpenForWrite(path.c_str()) || !file.Write("0123456789", 10) || file.Write("AB", 2)) return 4;
    // CutBack keeps the first four bytes and lifts the failure. The next write continues at offset
    // 4, giving "0123xy".
    if (!file.CutBack(4) || !file.Write("xy", 2) || !file.Commit()) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'0', '1', '2', '3', 'x', 'y'}));
  EXPECT_EQ(Entries().size(), 1u);
}

// Both ways of growing at the start: a range insertion where the file
// system has one, the block copy on memory file systems.
TEST_F(FileAccess, InsertAtStartMovesTheContent) {
  std::vector<uint8_t> content(9'000'000);
  // i * 13 alone repeats every 256 bytes and would make all 4096-byte blocks equal. The added
  // block number exposes a block that was moved to the wrong place.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13 + i / 4096);
  for (const std::string& folder : {folder_, std::string("/dev/shm")}) {
    if (!std::filesystem::is_directory(folder)) continue;
    SCOPED_TRACE(folder);
    // The process id keeps test runs that share /dev/shm apart.
    const std::string path = folder + "/zintor_insert_" + std::to_string(::getpid());
    CFileAccess file;
    ASSERT_TRUE(file.OpenForWrite(path.c_str()));
    ASSERT_TRUE(file.Write(content.data(), content.size()));
    // 65,536 is a multiple of the usual 4096-byte file system block, which a range insertion
    // requires.
    ASSERT_TRUE(file.InsertAtStart(65536));
    ASSERT_TRUE(file.WriteAt(0, "head", 4));
    ASSERT_TRUE(file.Commit());
    const auto bytes = ReadBytes(path);
    // Removed before the checks, since a failing ASSERT would leave the test and the file would
    // stay behind in /dev/shm.
    platform::RemoveFile(path);
    ASSERT_EQ(bytes.size(), content.size() + 65536);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "head", 4));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 65536, content.data(), content.size()));
  }
}

TEST_F(FileAccess, LoadTakesWholeRegularFilesOnly) {
  const std::string path = Path("l.bin");
  output_test::WriteBytes(path, {9, 8, 7});
  CFileAccess file;
  const uint8_t* data = file.LoadFile(path.c_str());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(file.size, 3u);
  // After a load, cursor stands at the first byte and end one past the last.
  EXPECT_EQ(file.cursor, data);
  EXPECT_EQ(file.end, data + 3);
  EXPECT_EQ(data[2], 7);
  file.Close();
  EXPECT_EQ(file.data, nullptr);

  EXPECT_EQ(file.LoadFile(Path("missing").c_str()), nullptr);
  EXPECT_EQ(file.LoadFile(folder_.c_str()), nullptr);
  EXPECT_EQ(file.LoadFile(nullptr), nullptr);
  // A FIFO without a writer must neither hang nor be taken.
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for reading normally waits for a writer. On a thread of its own, such a wait
  // shows up as a timeout after ten seconds.
  auto load = std::async(std::launch::async, [&] {
    CFileAccess other;
    return other.LoadFile(fifo.c_str()) != nullptr;
  });
  ASSERT_EQ(load.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(load.get());
}

TEST_F(FileAccess, OpenFailsWithoutAUsableFolder) {
  CFileAccess file;
  EXPECT_FALSE(file.OpenForWrite(Path("missing/f.bin").c_str()));
  EXPECT_FALSE(file.OpenForWrite(""));
  // After a failed open there is nothing to write to or commit, and both calls report it.
  EXPECT_FALSE(file.Write("a", 1));
  EXPECT_FALSE(file.Commit());
  // A bare name stages in the current folder.
  const std::string name = "zintor_output_bare_" + std::to_string(::getpid());
  ASSERT_TRUE(file.OpenForWrite(name.c_str()));
  // A commit without any write is valid. The file lies outside the temporary folder and is
  // therefore removed by hand.
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(platform::RemoveFile(name));
}

}  // namespace
