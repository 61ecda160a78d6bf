/*
 * Turns numeric SDK codes into text by searching one table, and joins the texts of several codes
 * into one exception. A code that the table lacks is still printed, marked as unknown. CallFailed
 * only builds the error; throwing it is left to the caller.
 */
#include "sdk_errors.h"

#include <array>

#include "zintor/ZintorSdk.h"

namespace zintor_cli {
namespace {

struct CodeMeaning {
  int32_t code;
  const char* meaning;
};

// The count has to grow with the list: too small a number does not compile, and too large a one
// adds entries with code 0 and a null meaning, which DescribeCode would then use.
constexpr std::array<CodeMeaning, 13> kMeanings{{
    {ZINTOR_ERR_NOT_READY, "camera not ready: not initialised, busy with another acquisition mode, or no image yet"},
    {ZINTOR_ERR_NOT_AVAILABLE, "camera not available: not present, or in use by another process"},
    {ZINTOR_ERR_THREAD, "a thread or its event could not be created"},
    {ZINTOR_ERR_WINDOW, "preview window not created, or no stored size entry matches"},
    {ZINTOR_ERR_MEMORY, "memory or buffer problem"},
    {ZINTOR_ERR_REGISTER, "sensor or FPGA register access failed"},
    {ZINTOR_ERR_WINDOW_SIZE, "capture window does not fit the sensor or sub-sampling mode"},
    {ZINTOR_ERR_ACQUISITION, "frame acquisition failed"},
    {ZINTOR_ERR_ARGUMENT, "invalid argument"},
    {ZINTOR_ERR_NOT_SUPPORTED, "not supported by this camera"},
    {ZINTOR_ERR_FILE, "file step failed (path, recording start or mask update)"},
    {ZINTOR_ERR_TRANSFER, "transfer stopped"},
    {ZINTOR_ERR_MASK_FILE, "mask file could not be read or written, or its header does not match"},
}};

}  // namespace

std::string DescribeCode(int32_t code) {
  for (const CodeMeaning& entry : kMeanings)
    if (entry.code == code) return "code " + std::to_string(code) + " (" + entry.meaning + ")";
  return "code " + std::to_string(code) + " (unknown)";
}

// Two codes give "NAME failed: code A (...), then code B (...)" and an empty list gives "NAME
// failed without an error code". The exit status is the default of CliError, kExitFailure.
CliError CallFailed(const std::string& call, const std::vector<int32_t>& codes) {
  std::string message = call + " failed";
  if (codes.empty()) message += " without an error code";
  for (size_t i = 0; i < codes.size(); ++i) message += (i == 0 ? ": " : ", then ") + DescribeCode(codes[i]);
  return CliError(message);
}

}  // namespace zintor_cli
