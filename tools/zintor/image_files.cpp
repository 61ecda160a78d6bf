/*
 * Turns the user's type name or file name into a Zintor_SaveImage code and builds the file names
 * of a series. Both lookups lower the case first, search a fixed table and throw a usage error
 * when nothing matches. The extension lookup and the numbering share one rule for where an
 * extension starts.
 */
#include "image_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "sdk_errors.h"

namespace zintor_cli {
namespace {

// A name or extension with the Zintor_SaveImage type code it stands for.
struct TypeName {
  const char* text;
  int32_t code;
};

// clang-format off
constexpr std::array<TypeName, 7> kTypes{{
    {"bmp", 0}, {"raw", 1}, {"jpeg", 2}, {"jpeg70", 3}, {"jpeg20", 4}, {"png", 5}, {"tiff", 6},
}};
// The reduced JPEG qualities, codes 3 and 4, have no extension of their own, so they can be chosen
// only by type name.
constexpr std::array<TypeName, 8> kExtensions{{
    {".bmp", 0}, {".dib", 0}, {".raw", 1}, {".jpg", 2}, {".jpeg", 2}, {".png", 5}, {".tif", 6}, {".tiff", 6},
}};
// clang-format on

// The code of `text` in `table`, or -1.
template <size_t N>
int32_t Lookup(const std::array<TypeName, N>& table, const std::string& text) {
  for (const TypeName& entry : table)
    if (text == entry.text) return entry.code;
  return -1;
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 may be as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A dot before the last slash belongs to a directory: "run.1/shot" has no extension, so the result
// is the path's length and substr from there is empty.
size_t ExtensionStart(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path.size();
  return dot;
}

}  // namespace

int32_t ImageTypeByName(const std::string& name) {
  const int32_t code = Lookup(kTypes, Lower(name));
  if (code >= 0) return code;
  throw CliError("unknown image type '" + name + "' (bmp, raw, jpeg, jpeg70, jpeg20, png, tiff)", kExitUsage);
}

int32_t ImageTypeOfPath(const std::string& path) {
  const std::string extension = Lower(path.substr(ExtensionStart(path)));
  const int32_t code = Lookup(kExtensions, extension);
  if (code >= 0) return code;
  throw CliError("cannot tell the image type of '" + path + "' from its extension; give --type", kExitUsage);
}

std::string NumberedPath(const std::string& path, int32_t number) {
  const size_t start = ExtensionStart(path);
  char suffix[16];
  // Four digits are a minimum: 12345 gives "-12345".
  std::snprintf(suffix, sizeof(suffix), "-%04d", number);
  return path.substr(0, start) + suffix + path.substr(start);
}

}  // namespace zintor_cli
