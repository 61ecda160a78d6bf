// zintor: command-line access to the 7200KV-NXR camera through the SDK's
// public interface only.
#include <cstdio>

#include "commands.h"
#include "sdk_errors.h"

int main(int argc, char** argv) {
  using namespace zintor_cli;
  CLI::App app{"Control the 7200KV-NXR camera: list cameras, read and change settings, take images, record, preview."};
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 success, 1 the SDK reported a failure (the message names the export and its code), "
      "2 bad arguments.\nSettings and their ranges: zintor set --help.");
  // Set before the subcommands are added, because they inherit it on creation. It lets "zintor
  // info -c 2" work like "zintor -c 2 info".
  app.fallthrough();
  GlobalOptions options;
  app.add_option("-c,--camera", options.camera, "camera number 0..31 (zintor list shows them)")
      ->check(CLI::Range(0, kCameraSlots - 1));
  AddListCommand(app, options);
  AddInfoCommand(app, options);
  AddSettingCommands(app, options);
  AddSnapshotCommand(app, options);
  AddRecordCommand(app, options);
  AddPreviewCommand(app, options);
  AddDialogCommand(app, options);
  AddMaskCommand(app, options);
  try {
    // Also runs the chosen command's callback, so failures of the commands arrive in the handlers
    // below.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A request for help arrives as an exception too, with status 0. The parser's other codes all
    // become kExitUsage.
    const int status = app.exit(error);
    return status == 0 ? kExitOk : kExitUsage;
  } catch (const CliError& error) {
    // Puts the results printed so far ahead of the error message when both streams share one
    // destination.
    std::fflush(stdout);
    std::fprintf(stderr, "zintor: %s\n", error.what());
    return error.exitStatus();
  }
  return kExitOk;
}
