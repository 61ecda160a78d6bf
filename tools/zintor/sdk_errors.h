// Meanings of the SDK's error codes and the error the tool reports with them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zintor_cli {

// Exit statuses of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// One line for an error code, e.g. "code 2 (camera not available)".
std::string DescribeCode(int32_t code);

// A failure the tool reports on the standard error stream and exits with.
class CliError : public std::runtime_error {
 public:
  explicit CliError(const std::string& message, int exitStatus = kExitFailure)
      : std::runtime_error(message), exitStatus_(exitStatus) {}
  int exitStatus() const { return exitStatus_; }

 private:
  int exitStatus_;
};

// A failed SDK call: names the export and every code it reported, oldest first.
CliError CallFailed(const std::string& call, const std::vector<int32_t>& codes);

}  // namespace zintor_cli
