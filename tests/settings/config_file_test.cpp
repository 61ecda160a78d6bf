/*
 * Checks that a config file is read as a run of eight-byte records, each a pair of 32-bit
 * integers, both by settings::ReadConfigFile and by CZintor::LoadConfigFile, which keeps the
 * result in configEntries. A successful read replaces the previous list, and the failures tested
 * after a good load leave it alone. Tests build their input with the fixture's Write, which
 * records each path so that TearDown can remove the file.
 */
#include "settings/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "camera/zintor.h"
#include "platform/file.h"
#include "platform/named_pipe.h"
#include "zintor/ZintorSdk.h"

namespace {

class ConfigFileTest : public ::testing::Test {
 protected:
  // Stores the words as they lie in memory, four bytes each, and returns the path. The process id
  // keeps parallel runs apart; within one test, reusing a name reuses the file.
  std::string Write(const std::string& name, const std::vector<int32_t>& words, size_t extraBytes = 0) {
    const std::string path =
        platform::TemporaryDirectory() + "/zintor_config_" + std::to_string(::getpid()) + "_" + name;
    platform::File file;
    EXPECT_TRUE(file.OpenForWrite(path));
    file.Write(words.data(), words.size() * 4);
    // Only seven bytes are available, so extraBytes must not exceed 7; that is also one short of a
    // full record.
    const uint8_t tail[7] = {1, 2, 3, 4, 5, 6, 7};
    file.Write(tail, extraBytes);
    paths_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& path : paths_) platform::RemoveFile(path);
  }
  std::vector<std::string> paths_;
};

TEST_F(ConfigFileTest, CompleteRecordsInFileOrderAndTrailingBytesIgnored) {
  std::vector<settings::ConfigEntry> entries;
  // Four words and four extra bytes make 20 bytes: two records, with a remainder of 4 that is
  // dropped.
  ASSERT_TRUE(settings::ReadConfigFile(Write("twenty", {1, -2, 3, 4}, 4), entries));
  EXPECT_EQ(entries, (std::vector<settings::ConfigEntry>{{1, -2}, {3, 4}}));
  // Half a record is still a successful read; it yields an empty list and clears the two entries
  // from before.
  ASSERT_TRUE(settings::ReadConfigFile(Write("four", {9}), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(settings::ReadConfigFile("/nonexistent/zintor.cfg", entries));
}

TEST_F(ConfigFileTest, CameraListIsReplacedWholeAndKeptOnFailure) {
  CZintor camera;
  ASSERT_EQ(camera.LoadConfigFile(Write("first", {1, 2, 3, 4, 5, 6}).c_str()), 1);
  EXPECT_EQ(camera.configEntries.size(), 3u);
  ASSERT_EQ(camera.LoadConfigFile(Write("second", {7, 8}).c_str()), 1);
  EXPECT_EQ(camera.configEntries, (std::vector<settings::ConfigEntry>{{7, 8}}));
  EXPECT_EQ(camera.LoadConfigFile("/nonexistent/zintor.cfg"), 0);
  EXPECT_EQ(camera.LoadConfigFile(nullptr), 0);
  EXPECT_EQ(camera.configEntries.size(), 1u);
  EXPECT_EQ(camera.PopError(), 0) << "a missing file pushes no code";
}

TEST_F(ConfigFileTest, FileAboveTheLimitIsRefusedWhole) {
  const std::string path = Write("large", {1, 2});
  std::vector<settings::ConfigEntry> entries = {{3, 4}};
  // One byte over the limit is enough for refusal, and the caller's list stays as it was.
  std::filesystem::resize_file(path, settings::kMaxConfigFileSize + 1);
  EXPECT_FALSE(settings::ReadConfigFile(path, entries));
  EXPECT_EQ(entries, (std::vector<settings::ConfigEntry>{{3, 4}}));
  std::filesystem::resize_file(path, settings::kMaxConfigFileSize);
  ASSERT_TRUE(settings::ReadConfigFile(path, entries));
  // At exactly the limit every record counts. Growing the file filled it with zeros, so only the
  // first pair is nonzero.
  EXPECT_EQ(entries.size(), settings::kMaxConfigFileSize / 8);
  EXPECT_EQ(entries.front(), (settings::ConfigEntry{1, 2}));
}

TEST_F(ConfigFileTest, NamedPipeCannotBeOpenedAndNeverBlocks) {
  CZintor camera;
  ASSERT_EQ(camera.LoadConfigFile(Write("kept", {5, 6}).c_str()), 1);
  const NamedPipe pipe("config.cfg");
  // Starts at -1 so that a call that did not finish can be told from one that returned 0.
  int32_t result = -1;
  EXPECT_TRUE(pipe.ReturnsWithin([&] { result = camera.LoadConfigFile(pipe.path().c_str()); },
                                 std::chrono::milliseconds(2000)));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(camera.configEntries, (std::vector<settings::ConfigEntry>{{5, 6}}));
  EXPECT_EQ(camera.PopError(), 0);
}

}  // namespace
