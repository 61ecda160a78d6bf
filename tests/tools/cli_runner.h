// Runs the built zintor program in an isolated environment: its own settings
// file and shared section, the fast simulated camera, no display.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Declared by hand for execve, which takes the environment explicitly; setenv in the child changes
// what it points to.
extern char** environ;

struct CliResult {
  int status = -1;  // exit status; -1 when the program did not end normally
  std::string out;
  std::string err;
};

// Binary mode keeps every byte as written. A file that cannot be opened gives an empty string, so
// callers see missing and empty files alike.
inline std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// "a\nb\n" gives two lines, not three, and empty text gives none. Blank lines in between are kept.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Runs of blanks count as one separator, so padded table columns yield no empty words.
inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream stream(line);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The first line that starts with `prefix`; empty when there is none.
inline std::string LineStarting(const std::string& text, const std::string& prefix) {
  for (const std::string& line : Lines(text))
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  return "";
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    // The process id separates test programs running at once, the serial separates tests within
    // one. Directory and shared section both carry the tag.
    tag_ = std::to_string(::getpid()) + "_" + std::to_string(serial++);
    dir_ = std::filesystem::temp_directory_path() / ("zintor_cli_test_" + tag_);
    std::filesystem::create_directories(dir_);
    env_ = {{"ZINTOR_REGISTRY", (dir_ / "registry.reg").string()},
            {"ZINTOR_SHARED_SECTION", "zintor_cli_test_" + tag_},
            {"ZINTOR_SIM_TIMING", "fast"},
            {"ZINTOR_SIM_SLOTS", "0"}};
  }

  void TearDown() override {
    // With an error code the removal does not throw, so a failed clean-up does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs zintor with `args`; a run that takes longer than the bound is killed.
  // A positive `interruptAfter` sends it SIGINT (Ctrl-C) after that long.
  CliResult Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {},
                std::chrono::milliseconds interruptAfter = {}) {
    const char* program = std::getenv("ZINTOR_CLI");
    EXPECT_NE(program, nullptr) << "ZINTOR_CLI names the program under test";
    if (!program) return {};
    std::map<std::string, std::string> env = env_;
    // Entries in `extra` win over those of the fixture, for this run only.
    for (const auto& [key, value] : extra) env[key] = value;
    // Output goes to files, not pipes, so the child cannot block on a full pipe while the parent
    // merely polls. Each run overwrites the files of the last.
    const std::string outPath = Path("stdout"), errPath = Path("stderr");
    const pid_t child = ::fork();
    if (child == 0) Exec(program, args, env, outPath, errPath);
    CliResult result;
    // The output is read only after the child has ended, when it is complete.
    result.status = Wait(child, interruptAfter);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
  }

  std::map<std::string, std::string> env_;

 private:
  static constexpr auto kRunLimit = std::chrono::seconds(60);

  [[noreturn]] static void Exec(const char* program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env, const std::string& outPath,
                                const std::string& errPath) {
    // A failed step leaves with _exit, which skips the exit handlers and stream buffers copied
    // from the test process by fork.
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) ::_exit(127);
    if (!std::freopen("/dev/null", "r", stdin)) ::_exit(127);
    ::unsetenv("DISPLAY");
    for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
    // The pointers refer to strings owned by the caller, which live until execve replaces the
    // process. The list must end in a null pointer.
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execve(program, argv.data(), environ);
    ::_exit(127);
  }

  static int Wait(pid_t child, std::chrono::milliseconds interruptAfter) {
    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = begin + kRunLimit;
    // Without a positive delay the signal counts as already sent, so the loop never sends it.
    bool interrupted = interruptAfter.count() <= 0;
    int raw = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, which leaves room to check both
    // times on each pass.
    while (::waitpid(child, &raw, WNOHANG) == 0) {
      if (!interrupted && std::chrono::steady_clock::now() > begin + interruptAfter) {
        ::kill(child, SIGINT);
        interrupted = true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &raw, 0);
        ADD_FAILURE() << "zintor did not end within the time limit";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Real exit codes are 0 to 255, so -1 cannot be mistaken for one.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string tag_;
  std::filesystem::path dir_;
};
