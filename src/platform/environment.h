// Process environment.
#pragma once

#include <string>

namespace platform {

// The variable's value, or `fallback` when it is unset or empty.
std::string GetEnvironment(const char* name, const std::string& fallback = std::string());

}  // namespace platform
