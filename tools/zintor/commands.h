// The subcommands of the zintor program; each registers itself on the app.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "camera_session.h"

namespace zintor_cli {

struct GlobalOptions {
  int32_t camera = 0;
};

// Opens the selected camera and applies the settings given with --set.
void ApplySettings(CameraSession& session, const std::vector<std::string>& assignments);
// The --set option of the acquisition commands.
void AddSetOption(CLI::App& command, std::vector<std::string>& assignments);

void AddListCommand(CLI::App& app, const GlobalOptions& options);
void AddInfoCommand(CLI::App& app, const GlobalOptions& options);
void AddSettingCommands(CLI::App& app, const GlobalOptions& options);
void AddSnapshotCommand(CLI::App& app, const GlobalOptions& options);
void AddRecordCommand(CLI::App& app, const GlobalOptions& options);
void AddPreviewCommand(CLI::App& app, const GlobalOptions& options);
void AddDialogCommand(CLI::App& app, const GlobalOptions& options);
void AddMaskCommand(CLI::App& app, const GlobalOptions& options);

}  // namespace zintor_cli
