// Image file types of Zintor_SaveImage and the file names of numbered shots.
#pragma once

#include <cstdint>
#include <string>

namespace zintor_cli {

// Type code of a --type name (bmp, raw, jpeg, jpeg70, jpeg20, png, tiff).
int32_t ImageTypeByName(const std::string& name);
// Type code chosen by the file's extension; throws when it has none known.
int32_t ImageTypeOfPath(const std::string& path);
// "shot.png", 3 -> "shot-0003.png".
std::string NumberedPath(const std::string& path, int32_t number);

}  // namespace zintor_cli
