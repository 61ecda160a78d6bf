// Test fixture: every test gets its own settings file in a fresh directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file.h"
#include "platform/settings_store.h"

class IsolatedRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep tests that run at the same time out of each
    // other's directory.
    dir_ = std::filesystem::path(platform::TemporaryDirectory()) /
           ("zintor-registry-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // A directory left by an earlier process with the same id would otherwise bring in old
    // settings.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Only the path is set; the file does not exist yet, so each test begins as a first run.
    path_ = (dir_ / "registry.reg").string();
    ::setenv("ZINTOR_REGISTRY", path_.c_str(), 1);
  }

  void TearDown() override {
    EXPECT_EQ(platform::OpenSettingsKeyCount(), 0) << "a settings key was left open";
    ::unsetenv("ZINTOR_REGISTRY");
    // With an error code the removal reports failure without throwing, so leftover files do not
    // fail a test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void WriteText(const std::string& text) const { WriteText(path_, text); }

  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // A file that cannot be opened reads as an empty string.
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string ReadText() const { return ReadText(path_); }

  std::filesystem::path dir_;
  std::string path_;
};
