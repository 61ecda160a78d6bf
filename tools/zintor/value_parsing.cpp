/*
 * Converts command-line text into numbers and reports unusable text as a usage error that starts
 * with the setting's name. The number parsers accept a text only if all of it was consumed. Range
 * checks are a separate step, so callers can bring limits that they read from the camera.
 */
#include "value_parsing.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zintor_cli {

CliError BadValue(std::string_view name, const std::string& why) {
  return CliError(std::string(name) + ": " + why, kExitUsage);
}

int32_t ParseInt(std::string_view name, std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a" stops at the a and is refused. from_chars skips neither spaces nor a plus sign, so " 5"
  // and "+5" fail as well, and a number too large for int32_t sets error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    throw BadValue(name, "'" + std::string(text) + "' is not a whole number");
  return value;
}

double ParseNumber(std::string_view name, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also accepts "inf" and "nan" and returns infinity on overflow; isfinite keeps these
  // away from the callers' arithmetic.
  if (text.empty() || *end != '\0' || !std::isfinite(value)) throw BadValue(name, "'" + text + "' is not a number");
  return value;
}

void CheckRange(std::string_view name, int32_t value, Range range) {
  if (value < range.min || value > range.max)
    throw BadValue(name, std::to_string(value) + " is out of range " + std::to_string(range.min) + ".." +
                             std::to_string(range.max));
}

int32_t ParseChoice(std::string_view name, const std::string& text, std::initializer_list<Choice> choices) {
  std::string allowed;
  for (const Choice& choice : choices) {
    if (text == choice.word || text == std::to_string(choice.value)) return choice.value;
    allowed += (allowed.empty() ? "" : ", ") + std::to_string(choice.value);
    // For off and on the list reads "0 (off), 1 (on)"; a word equal to its number is not repeated.
    if (std::string(choice.word) != std::to_string(choice.value)) allowed += std::string(" (") + choice.word + ")";
  }
  throw BadValue(name, "'" + text + "' is not one of " + allowed);
}

}  // namespace zintor_cli
