// snapshot, mask and dialog.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "commands.h"
#include "image_files.h"
#include "sdk_errors.h"

namespace zintor_cli {
namespace {

struct SnapshotOptions {
  std::string output;
  // Empty means the extension of `output` decides. A name given here wins, so output "shot.dat"
  // with type "png" is a valid pair.
  std::string type;
  int32_t count = 1;
  bool numbered = false;  // --count given: the files carry numbers even for one image
  std::vector<std::string> settings;
};

// One processed frame into the SDK's output image, from idle or capture mode.
void TakeFrame(CameraSession& session) {
  session.CheckAcquisition("Zintor_SnapShot", Zintor_SnapShot(session.handle(), nullptr, 0, 1) != 0);
}

// The codes are read before the result is judged, so a save that returns success but reported a
// code still fails. A plain failure without codes gets a message naming the path, since CallFailed
// would have no code to show.
void SaveFrame(CameraSession& session, const std::string& path, int32_t type) {
  const bool saved = Zintor_SaveImage(session.handle(), path.c_str(), type) != 0;
  const std::vector<int32_t> codes = session.TakeCodes();
  if (saved && codes.empty()) return;
  if (codes.empty()) throw CliError("Zintor_SaveImage failed: could not write " + path);
  throw CallFailed("Zintor_SaveImage", codes);
}

void RunSnapshot(const GlobalOptions& options, const SnapshotOptions& snapshot) {
  // The type is settled before the session exists, so an unknown name or extension ends the
  // command without touching the camera.
  const int32_t type = snapshot.type.empty() ? ImageTypeOfPath(snapshot.output) : ImageTypeByName(snapshot.type);
  CameraSession session(options.camera);
  ApplySettings(session, snapshot.settings);
  // Capture mode keeps the frame channel open between the shots of a series.
  const bool series = snapshot.count > 1;
  if (series) session.CheckAcquisition("Zintor_Capture", Zintor_Capture(session.handle()) != 0);
  for (int32_t n = 1; n <= snapshot.count; ++n) {
    // Numbers start at 1. With "shot.png", --count 1 writes "shot-0001.png", while leaving --count
    // out writes "shot.png".
    const std::string path = snapshot.numbered ? NumberedPath(snapshot.output, n) : snapshot.output;
    TakeFrame(session);
    SaveFrame(session, path, type);
    // Printed only after the save succeeded, so when a later shot of a series fails, the output
    // still lists just the files that were written.
    std::printf("%s\n", path.c_str());
  }
  // Ends the capture mode entered above. A single shot skipped Zintor_Capture, so it has nothing
  // to close here.
  if (series) Zintor_Close(session.handle());
}

// The references need a full-sensor frame; a smaller one leaves them unchanged.
void RequireFullFrame(CameraSession& session) {
  const ZintorCameraInfo info = session.Info();
  const FrameSize frame = session.OutputFrameSize();
  if (frame.width != info.sensorWidth || frame.height != info.sensorHeight)
    throw CliError("mask references need full " + std::to_string(info.sensorWidth) + " x " +
                   std::to_string(info.sensorHeight) + " frames; this camera delivers " + std::to_string(frame.width) +
                   " x " + std::to_string(frame.height) + " (set window and subsample 0)");
}

void LoadMask(CameraSession& session, const std::string& path) {
  session.Check("Zintor_LoadMaskFile", Zintor_LoadMaskFile(session.handle(), path.c_str()) != 0);
}

void SaveMask(CameraSession& session, const std::string& path) {
  session.Check("Zintor_SaveMaskFile", Zintor_SaveMaskFile(session.handle(), path.c_str()) != 0);
}

// Takes a frame as the dark (0) or white (1) reference and keeps it in `path`
// together with the other references already there.
void RunMaskReference(const GlobalOptions& options, int32_t kind, const std::string& path,
                      const std::vector<std::string>& settings) {
  CameraSession session(options.camera);
  ApplySettings(session, settings);
  // Checked after the settings, because a window or subsample given with --set changes the frame
  // size, and before the frame is taken, so a refused size leaves the mask file as it was.
  RequireFullFrame(session);
  // A missing file is no error: the run then starts from the references the SDK already holds, and
  // SaveMask creates the file. Loading has to come before the update, so that the new reference is
  // added to the loaded ones.
  if (std::filesystem::exists(path)) LoadMask(session, path);
  TakeFrame(session);
  // Works on the frame taken just above, so no other frame may be taken between the two calls.
  session.Check("Zintor_UpdateMaskData", Zintor_UpdateMaskData(session.handle(), kind) != 0);
  SaveMask(session, path);
  std::printf("%s reference taken; mask file %s\n", kind == 0 ? "dark" : "white", path.c_str());
}

struct MaskOptions {
  // The dark and white commands share this default, so running one after the other without --file
  // collects both references in one file.
  std::string file = "zintor.mask";
  std::vector<std::string> settings;
};

void AddMaskReference(CLI::App& mask, const GlobalOptions& options, const char* name, int32_t kind, const char* help) {
  // The parser writes into this object and runs the callback long after this function has
  // returned. The copy of the pointer held by the callback keeps the object alive until then.
  auto state = std::make_shared<MaskOptions>();
  CLI::App* command = mask.add_subcommand(name, help);
  command->add_option("-f,--file", state->file, "mask file to update (created when missing)")->capture_default_str();
  AddSetOption(*command, state->settings);
  command->callback([&options, state, kind] { RunMaskReference(options, kind, state->file, state->settings); });
}

}  // namespace

void AddSnapshotCommand(CLI::App& app, const GlobalOptions& options) {
  auto state = std::make_shared<SnapshotOptions>();
  CLI::App* command = app.add_subcommand("snapshot", "take one image (or a numbered series) and save it");
  command->add_option("-o,--output", state->output, "image file; its extension gives the type")->required();
  command->add_option("--type", state->type, "bmp, raw, jpeg (quality 100), jpeg70, jpeg20, png or tiff");
  CLI::Option* count =
      command->add_option("--count", state->count, "number of images; the files are numbered NAME-0001.EXT ...")
          ->check(CLI::PositiveNumber);
  AddSetOption(*command, state->settings);
  command->callback([&options, state, count] {
    // The value alone cannot tell an explicit --count 1 from the default of 1, so the option is
    // asked how often it was given. That is known only once parsing is done, hence inside the
    // callback.
    state->numbered = count->count() > 0;
    RunSnapshot(options, *state);
  });
}

void AddMaskCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* mask = app.add_subcommand("mask", "flat-field and defect references (mask file)");
  // A bare "zintor mask" is refused as a usage error instead of doing nothing.
  mask->require_subcommand(1);
  AddMaskReference(*mask, options, "dark", 0, "take the current frame as dark reference (cover the lens)");
  AddMaskReference(*mask, options, "white", 1, "take the current frame as white reference (evenly lit field)");

  auto savePath = std::make_shared<std::string>();
  CLI::App* save = mask->add_subcommand("save", "write the SDK's current references (neutral ones) to a file");
  save->add_option("FILE", *savePath, "mask file")->required();
  // No settings are applied and no frame is taken, so the file gets the references the session
  // starts with.
  save->callback([&options, savePath] {
    CameraSession session(options.camera);
    SaveMask(session, *savePath);
    std::printf("mask file %s written\n", savePath->c_str());
  });

  auto loadPath = std::make_shared<std::string>();
  CLI::App* load = mask->add_subcommand("load", "load a mask file and check it");
  // ExistingFile turns a missing path into a usage error before a session is opened.
  load->add_option("FILE", *loadPath, "mask file")->required()->check(CLI::ExistingFile);
  load->callback([&options, loadPath] {
    CameraSession session(options.camera);
    LoadMask(session, *loadPath);
    std::printf("mask file %s is valid\n", loadPath->c_str());
  });
}

void AddDialogCommand(CLI::App& app, const GlobalOptions& options) {
  auto page = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("dialog", "show a property dialog: analog, image or format");
  // RunSnapshot's kind of name lookup is not needed here: IsMember admits three exact names, which
  // is why the last branch of the callback can take "format" for granted.
  command->add_option("PAGE", *page, "analog, image or format")
      ->required()
      ->check(CLI::IsMember({"analog", "image", "format"}));
  command->callback([&options, page] {
    CameraSession session(options.camera);
    if (*page == "analog")
      session.Check("Zintor_SetAnalogDlg", Zintor_SetAnalogDlg(session.handle(), nullptr) != 0);
    else if (*page == "image")
      session.Check("Zintor_SetImageDlg", Zintor_SetImageDlg(session.handle(), nullptr) != 0);
    else
      session.Check("Zintor_SetCameraDlg", Zintor_SetCameraDlg(session.handle(), nullptr) != 0);
  });
}

}  // namespace zintor_cli
