// Shared helpers of the output tests: a private folder per test, files as
// bytes, patterned images and fault injection in a forked child.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "platform/file.h"

namespace output_test {

// A fresh folder, removed with its content when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> serial{0};
    folder_ = platform::TemporaryDirectory() + "/zintor_output_" + std::to_string(::getpid()) + "_" +
              std::to_string(++serial);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::permissions(folder_, std::filesystem::perms::all, ec);
    std::filesystem::remove_all(folder_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Folder() const { return folder_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // Names in the folder, staging files included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    return names;
  }
  // Bytes of all files in the folder, staging files included.
  uint64_t Bytes() const {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
      if (e.is_regular_file(ec)) total += e.file_size(ec);
    return total;
  }

 private:
  std::string folder_;
};

// A fresh folder per test, removed afterwards.
class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    folder_ = scratch_->Folder();
  }
  void TearDown() override { scratch_.reset(); }
  std::string Path(const std::string& name) const { return scratch_->Path(name); }
  std::vector<std::string> Entries() const { return scratch_->Entries(); }
  std::string folder_;
  std::optional<ScratchFolder> scratch_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Seeded pattern over every byte of the pixel memory; 16-bit samples stay
// within 12 bits and the X bytes of 32-bit pixels vary.
inline void FillPattern(CDibImage& image, uint32_t seed = 1) {
  uint32_t state = seed * 2654435761u + 12345u;
  for (int32_t r = 0; r < image.height; ++r) {
    uint8_t* row = image.Row(r);
    for (int32_t i = 0; i < image.stride; ++i) {
      state = state * 1664525u + 1013904223u;
      row[i] = static_cast<uint8_t>(state >> 24);
    }
    if (image.bitCount == 16 || image.bitCount == 48 || image.bitCount == 64)
      for (int32_t i = 1; i < image.stride; i += 2) row[i] &= 0x0F;
  }
}

inline uint16_t Sample16(const CDibImage& image, int32_t row, int32_t byteOffset) {
  return Le16(image.Row(row) + byteOffset);
}

// Runs `body` in a forked child with the file size limited to `limitBytes`
// (writes beyond it fail with EFBIG instead of signalling); the child's exit
// code is the result, 255 when it crashed. The child's standard error stream
// goes to `errorPath` when one is given.
inline int RunWithFileSizeLimit(uint64_t limitBytes, const std::function<int()>& body,
                                const std::string& errorPath = "") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!errorPath.empty() && !std::freopen(errorPath.c_str(), "w", stderr)) ::_exit(253);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{limitBytes, limitBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Runs `body` in a forked child as an unprivileged user (so folder
// permissions hold even when the tests run as root).
inline int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(254);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

inline constexpr int kAllDepths[] = {8, 16, 24, 32, 48, 64};

}  // namespace output_test
