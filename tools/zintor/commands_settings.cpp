// list, info, get and set.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "sdk_errors.h"
#include "settings.h"

namespace zintor_cli {
namespace {

std::string Describe(Persistence persistence) {
  switch (persistence) {
    case Persistence::Stored:
      return "stored when the command ends";
    case Persistence::FormatDialog:
      return "video format: kept for this command only (stored by 'zintor dialog format')";
    case Persistence::NotStored:
      return "kept for this command only";
  }
  // The switch has no default, so a compiler with switch warnings can point out a Persistence
  // value that was added but not described.
  return "";
}

std::string SettingsHelp() {
  std::string text = "Settings:\n";
  for (const SettingInfo& info : ListSettings()) {
    // A row holds up to 199 characters. snprintf cuts a longer one, line break included, so the
    // help texts have to stay short.
    char line[200];
    std::snprintf(line, sizeof(line), "  %-17s %s%s\n", info.name.c_str(), info.help.c_str(),
                  info.persistence == Persistence::Stored ? "" : " [not stored]");
    text += line;
  }
  return text;
}

// An unknown name yields a default SettingInfo rather than an error, so callers pass names that
// have already been accepted.
SettingInfo Info(const std::string& name) {
  for (const SettingInfo& info : ListSettings())
    if (info.name == name) return info;
  return {};
}

// Looks only at the part before '=': "gain=5" is tested as "gain", and without '=' find returns
// npos, so substr keeps the whole text. Callers run it before opening the camera, so a misspelt
// third name stops the command before the first two settings are applied.
void CheckNames(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (!IsSetting(name.substr(0, name.find('='))))
      throw CliError("unknown setting '" + name.substr(0, name.find('=')) + "' (zintor get --help lists them)",
                     kExitUsage);
}

// Acquisition probe: preparation refuses a camera that another process holds.
std::string OwnerState(CameraSession& session, int32_t camera, std::string* note) {
  session.Select(camera);
  // A successful start proves that the camera can be had, and it is closed again at once. Codes
  // are dropped after both calls so that leftovers of the probe do not turn up in the checks for
  // the next camera.
  if (Zintor_Capture(session.handle()) != 0) {
    session.TakeCodes();
    Zintor_Close(session.handle());
    session.TakeCodes();
    return "free";
  }
  const std::vector<int32_t> codes = session.TakeCodes();
  // Just this one code means another owner. Any other failure leaves the state unknown and puts
  // its text in `note`, where it replaces the text of an earlier camera.
  for (int32_t code : codes)
    if (code == ZINTOR_ERR_NOT_AVAILABLE) return "in use by another process";
  *note = CallFailed("Zintor_Capture", codes).what();
  return "unknown";
}

void RunList(const GlobalOptions&) {
  // Passes -1 instead of a camera number, because OwnerState selects each camera in turn below.
  CameraSession session(-1);
  // One flat block of kEnumEntries names with kNameChars characters each. The call needs the room,
  // but the names printed below come from DeviceName.
  std::vector<char> names(kEnumEntries * kNameChars);
  const int32_t count = Zintor_EnumDevice(session.handle(), names.data());
  // The call returns a count, and 0 is a valid answer, so the result is passed as good and only
  // reported codes can make this fail.
  session.Check("Zintor_EnumDevice", true);
  if (count == 0) {
    std::printf("no camera attached\n");
    return;
  }
  std::printf("%-6s %-22s %-24s %s\n", "CAMERA", "NAME", "MODEL", "STATE");
  std::string note;
  // Walks the slots rather than counting to `count`, since the numbers may have gaps: cameras in
  // slots 0 and 3 are listed as 0 and 3.
  for (int32_t n = 0; n < kCameraSlots; ++n) {
    if (!session.IsPresent(n)) continue;
    const std::string name = session.DeviceName(n);
    // Has to run before Info, because it selects camera n, which Info then describes.
    const std::string state = OwnerState(session, n, &note);
    const ZintorCameraInfo info = session.Info();
    const std::string model =
        "7200KV-NXR " + std::to_string(info.sensorWidth) + "x" + std::to_string(info.sensorHeight);
    std::printf("%-6d %-22s %-24s %s\n", n, name.c_str(), model.c_str(), state.c_str());
  }
  std::printf("%d camera(s)\n", count);
  if (!note.empty()) std::printf("state unknown: %s\n", note.c_str());
}

// Selection 1 gives 12 MHz and 2 gives 48 MHz; 0 and any other value give 24 MHz.
double ClockMHz(int32_t selection) { return selection == 1 ? 12.0 : selection == 2 ? 48.0 : 24.0; }

void PrintGroup(CameraSession& session, const char* title, std::initializer_list<const char*> names) {
  std::printf("%-9s", title);
  bool first = true;
  for (const char* name : names) {
    std::printf("%s%s %s", first ? " " : ", ", name, GetSetting(session, name).c_str());
    first = false;
  }
  std::printf("\n");
}

void RunInfo(const GlobalOptions& options) {
  CameraSession session(options.camera);
  const ZintorCameraInfo info = session.Info();
  int32_t hTotal = 0, x = 0, width = 0, vTotal = 0, y = 0, height = 0;
  Zintor_GetCaptureWindowEx(session.handle(), &hTotal, &x, &width, &vTotal, &y, &height);
  const int32_t subSample = Zintor_GetSubSample(session.handle());
  // GetSetting returns text, and stoi throws on text that does not start with a number, so "clock"
  // must stay a plain selection number.
  const int32_t clock = std::stoi(GetSetting(session, "clock"));
  const FrameSize frame = session.OutputFrameSize();
  std::printf("camera   %d: %s (SDK version 0x%08X)\n", session.camera(), session.DeviceName(session.camera()).c_str(),
              static_cast<unsigned>(Zintor_GetDllVersion()));
  std::printf("sensor   %d x %d pixels; global gain %d..%d, colour gains %d..%d, exposure %d..%d lines\n",
              info.sensorWidth, info.sensorHeight, info.globalGainMin, info.globalGainMax, info.colorGainMin,
              info.colorGainMax, info.exposureMinLines, info.exposureMaxLines);
  std::printf("format   %s bits per pixel; window %d x %d at (%d, %d) of %d x %d; sub-sampling %d: frames %d x %d\n",
              GetSetting(session, "color-mode").c_str(), width, height, x, y, hTotal, vTotal, subSample, frame.width,
              frame.height);
  std::printf("timing   pixel clock now %.0f MHz (selection %d); preview waits %s ms per frame\n", ClockMHz(clock),
              clock, GetSetting(session, "wait-time").c_str());
  std::printf("exposure %s lines = %s ms\n", GetSetting(session, "exposure-lines").c_str(),
              GetSetting(session, "exposure-ms").c_str());
  PrintGroup(session, "analog",
             {"gain", "gain-red", "gain-green1", "gain-green2", "gain-blue", "mirror-h", "mirror-v", "auto-iris"});
  PrintGroup(session, "image",
             {"brightness", "contrast", "hue", "saturation", "sharpness", "gamma", "dot-filter", "mask-filter"});
  PrintGroup(session, "balance",
             {"bayer-gain-red", "bayer-gain-green", "bayer-gain-blue", "bayer-gain-auto", "bayer-mode"});
  PrintGroup(session, "gray",
             {"gray-mode", "gray-gain-r", "gray-gain-g1", "gray-gain-g2", "gray-gain-b", "gray-offset-r",
              "gray-offset-g1", "gray-offset-g2", "gray-offset-b", "gray-gain-auto"});
}

void RunGet(const GlobalOptions& options, const std::vector<std::string>& names) {
  CheckNames(names);
  CameraSession session(options.camera);
  std::vector<std::string> wanted = names;
  // No names means all settings, in the order of ListSettings. The lines have the NAME=VALUE form
  // that the set command takes.
  if (wanted.empty())
    for (const SettingInfo& info : ListSettings()) wanted.push_back(info.name);
  for (const std::string& name : wanted) std::printf("%s=%s\n", name.c_str(), GetSetting(session, name).c_str());
}

void RunSet(const GlobalOptions& options, const std::vector<std::string>& assignments) {
  CheckNames(assignments);
  CameraSession session(options.camera);
  for (const std::string& assignment : assignments) {
    // Each assignment takes effect before the next is looked at, so an exception here leaves the
    // earlier ones applied and already printed.
    const std::string name = ApplyAssignment(session, assignment);
    const SettingInfo info = Info(name);
    // Reading a deferred setting back now would not show the new value, so the text as typed is
    // echoed. The others are read back, so the line shows what is really in force. Notes go to
    // stderr, which leaves stdout with nothing but NAME=VALUE lines.
    if (info.deferred) {
      std::printf("%s\n", assignment.c_str());
      std::fprintf(stderr, "zintor: note: the camera takes the new %s when acquisition starts\n", name.c_str());
    } else {
      std::printf("%s=%s\n", name.c_str(), GetSetting(session, name).c_str());
    }
    if (info.persistence != Persistence::Stored)
      std::fprintf(stderr, "zintor: note: %s is %s\n", name.c_str(), Describe(info.persistence).c_str());
  }
}

}  // namespace

// Applies in the given order and prints nothing, so the acquisition commands keep stdout for their
// own results.
void ApplySettings(CameraSession& session, const std::vector<std::string>& assignments) {
  for (const std::string& assignment : assignments) ApplyAssignment(session, assignment);
}

// The parser keeps a reference to `assignments` and fills it later, so the vector must outlive
// parsing. Callers pass one that lives in the state shared with their callback.
void AddSetOption(CLI::App& command, std::vector<std::string>& assignments) {
  command.add_option("-s,--set", assignments, "NAME=VALUE applied first, as zintor set does (repeatable)");
}

void AddListCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command =
      app.add_subcommand("list", "list every camera: number, name, model, whether another process holds it");
  // Captured by reference because the options are filled during parsing, after this function has
  // returned; a copy made here would hold the default camera.
  command->callback([&options] { RunList(options); });
}

void AddInfoCommand(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand("info", "camera information, format, analog and image settings");
  command->callback([&options] { RunInfo(options); });
}

void AddSettingCommands(CLI::App& app, const GlobalOptions& options) {
  auto names = std::make_shared<std::vector<std::string>>();
  CLI::App* get = app.add_subcommand("get", "print settings as NAME=VALUE (all when no name is given)");
  // Not required: an empty list reaches RunGet, which then prints every setting.
  get->add_option("NAME", *names, "settings to print");
  // Built while the commands are registered, on each start of the program, so ListSettings has to
  // work with no camera open.
  get->footer(SettingsHelp());
  get->callback([&options, names] { RunGet(options, *names); });

  auto assignments = std::make_shared<std::vector<std::string>>();
  CLI::App* set = app.add_subcommand("set", "change settings; analog, image and gray settings are stored");
  set->add_option("NAME=VALUE", *assignments, "settings to change")->required();
  set->footer(SettingsHelp() +
              "\nSettings apply in order; a refused value ends the command and the ones before it stay applied.");
  set->callback([&options, assignments] { RunSet(options, *assignments); });
}

}  // namespace zintor_cli
