// Every camera setting the SDK's exports offer, by a readable name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "camera_session.h"

namespace zintor_cli {

// Which settings outlive the command: Release stores the analog, filter and
// gray groups; the video format is stored only by the format dialog.
enum class Persistence { Stored, FormatDialog, NotStored };

struct SettingInfo {
  std::string name;
  std::string help;
  Persistence persistence;
  // The getter reads the camera, which takes a new value only when acquisition starts.
  bool deferred;
};

// Names and descriptions in display order.
std::vector<SettingInfo> ListSettings();
bool IsSetting(std::string_view name);

// Current value as the text `set` accepts.
std::string GetSetting(CameraSession& session, std::string_view name);
// Range-checks and applies `value`; throws CliError with a clear message.
void SetSetting(CameraSession& session, std::string_view name, const std::string& value);
// Applies "NAME=VALUE" and returns NAME.
std::string ApplyAssignment(CameraSession& session, const std::string& assignment);

}  // namespace zintor_cli
