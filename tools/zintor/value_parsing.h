// Parsing and range checks of setting values given on the command line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "sdk_errors.h"

namespace zintor_cli {

struct Range {
  int32_t min;
  int32_t max;
};

// A value from a short list; its word and its number are both accepted.
struct Choice {
  const char* word;
  int32_t value;
};

// "NAME: why", reported as a usage error.
CliError BadValue(std::string_view name, const std::string& why);
int32_t ParseInt(std::string_view name, std::string_view text);
double ParseNumber(std::string_view name, const std::string& text);
void CheckRange(std::string_view name, int32_t value, Range range);
int32_t ParseChoice(std::string_view name, const std::string& text, std::initializer_list<Choice> choices);

}  // namespace zintor_cli
