/*
 * Copies a variable out of the process environment, so callers never hold getenv's pointer.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace platform {

std::string GetEnvironment(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return value;
}

}  // namespace platform
