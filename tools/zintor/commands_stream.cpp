// record and preview: the commands that run while the camera streams.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "commands.h"
#include "preview_window.h"
#include "sdk_errors.h"
#include "terminal.h"

namespace zintor_cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollPeriod = std::chrono::milliseconds(100);
// The recorder finalises at the first frame after the end time; allow it that long.
constexpr double kRecordGraceSeconds = 15.0;
// AVI layout: the RIFF size and the frame count are patched when the recording is finished.
constexpr std::streamoff kRiffSizeOffset = 4;
constexpr std::streamoff kMicrosecondsPerFrameOffset = 32;
constexpr std::streamoff kTotalFramesOffset = 48;
// Preview windows wider than this are scaled down.
constexpr int32_t kPreviewMaxWidth = 1280;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

int32_t Milliseconds(const char* what, double seconds) {
  const double ms = std::round(seconds * 1000.0);
  if (!(ms >= 0 && ms <= 2147483647.0)) throw CliError(std::string(what) + " is out of range", kExitUsage);
  return static_cast<int32_t>(ms);
}

uint32_t ReadU32(const std::string& path, std::streamoff offset) {
  std::ifstream file(path, std::ios::binary);
  unsigned char bytes[4] = {};
  if (!file.seekg(offset) || !file.read(reinterpret_cast<char*>(bytes), 4)) return 0;
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string Megabytes(std::uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f MB", bytes / 1e6);
  return text;
}

// Throws when the stream reported that the transfer stopped.
void CheckStream(CameraSession& session, const char* call) {
  const std::vector<int32_t> codes = session.TakeCodes();
  for (int32_t code : codes)
    if (code == ZINTOR_ERR_TRANSFER) throw CallFailed(call, codes);
}

struct RecordOptions {
  std::string output;
  double seconds = 0;
  bool show = false;
  std::vector<std::string> settings;
};

// When the file at `path` last changed; the epoch when there is none.
std::filesystem::file_time_type LastWrite(const std::string& path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  return error ? std::filesystem::file_time_type{} : time;
}

// The SDK writes a recording under another name and puts it in place of
// `path` only when it is finished, with its header patched; until then the
// path holds what was there before, if anything.
bool RecordingInPlace(const std::string& path, std::filesystem::file_time_type before) {
  return LastWrite(path) != before && ReadU32(path, kRiffSizeOffset) != 0;
}

// The recorder runs inside the SDK and tells the program nothing while it
// works, so the live line shows time; the file's header gives the frames.
void RunRecord(const GlobalOptions& options, const RecordOptions& record) {
  const int32_t durationMs = Milliseconds("--seconds", record.seconds);
  CameraSession session(options.camera);
  ApplySettings(session, record.settings);
  const FrameSize frame = session.OutputFrameSize();
  const auto before = LastWrite(record.output);
  KeyWatch keys;
  const Clock::time_point start = Clock::now();
  session.CheckAcquisition(
      "Zintor_Record", Zintor_Record(session.handle(), record.output.c_str(), durationMs, record.show ? 1 : 0) != 0);
  ProgressLine progress;
  const double limit = record.seconds + kRecordGraceSeconds;
  bool stoppedEarly = false;
  while (!RecordingInPlace(record.output, before)) {
    const double elapsed = Seconds(Clock::now() - start);
    char line[160];
    if (elapsed < record.seconds)
      std::snprintf(line, sizeof(line), "recording %.1f of %.1f s  (q stops early)", elapsed, record.seconds);
    else
      std::snprintf(line, sizeof(line), "recording %.1f s: finishing the file", record.seconds);
    progress.Update(line);
    CheckStream(session, "Zintor_Record");
    if (keys.QuitRequested()) {
      stoppedEarly = true;
      break;
    }
    if (elapsed > limit) throw CliError("recording did not finish within " + std::to_string(limit) + " s");
    std::this_thread::sleep_for(kPollPeriod);
  }
  // Stopping waits for the record thread, which finishes the file with the frames so far.
  Zintor_StopPreview(session.handle());
  Zintor_Close(session.handle());
  session.TakeCodes();
  if (!RecordingInPlace(record.output, before))
    throw CliError("recording stopped; the SDK did not put a finished file at " + record.output);
  const uint32_t frames = ReadU32(record.output, kTotalFramesOffset);
  // The recorder measures the rate over the frames it wrote.
  const uint32_t frameMicroseconds = ReadU32(record.output, kMicrosecondsPerFrameOffset);
  const double seconds = frames * (frameMicroseconds / 1e6);
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(record.output, error);
  char summary[240];
  std::snprintf(summary, sizeof(summary), "%s %u frames of %d x %d in %.1f s (%.1f fps), %s to %s",
                stoppedEarly ? "recording stopped early: recorded" : "recorded", frames, frame.width, frame.height,
                seconds, frameMicroseconds > 0 ? 1e6 / frameMicroseconds : 0.0, Megabytes(bytes).c_str(),
                record.output.c_str());
  progress.Finish(summary);
}

struct PreviewOptions {
  double seconds = 0;
  std::vector<std::string> settings;
};

// A message window that receives the frame notifications.
class FrameWindow {
 public:
  FrameWindow() : window_(ZintorHost_CreateMessageWindow()) {
    if (!window_) throw CliError("ZintorHost_CreateMessageWindow failed");
  }
  ~FrameWindow() { ZintorHost_DestroyWindow(window_); }
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;
  ZintorWindow get() const { return window_; }

 private:
  ZintorWindow window_;
};

// On a display the SDK draws into a child of the program's own window, scaled
// to fit a screen; without one it streams with no window at all.
std::unique_ptr<PreviewWindow> ConfigurePreviewWindow(CameraSession& session) {
  std::unique_ptr<PreviewWindow> window;
  if (PreviewWindow::DisplayWanted()) {
    const FrameSize frame = session.OutputFrameSize();
    const int32_t scale = std::max((frame.width + kPreviewMaxWidth - 1) / kPreviewMaxWidth, 1);
    window = PreviewWindow::Open(frame.width / scale, frame.height / scale);
    if (!window) std::fprintf(stderr, "zintor: note: no X server answered; the preview runs without a window\n");
  }
  const bool shown = window != nullptr;
  session.Check("Zintor_SetPreviewWindow",
                Zintor_SetPreviewWindow(session.handle(), shown ? window->parent() : nullptr, 0, 0,
                                        shown ? window->width() : 0, shown ? window->height() : 0) != 0);
  return window;
}

void RunPreview(const GlobalOptions& options, const PreviewOptions& preview) {
  Milliseconds("--seconds", preview.seconds);
  // Declared before the session: the camera is released before its window goes.
  std::unique_ptr<PreviewWindow> window;
  CameraSession session(options.camera);
  ApplySettings(session, preview.settings);
  window = ConfigurePreviewWindow(session);
  FrameWindow frames;
  KeyWatch keys;
  session.CheckAcquisition("Zintor_CallBackPreview",
                           Zintor_CallBackPreview(session.handle(), frames.get(), nullptr, 0, 1) != 0);
  ProgressLine progress;
  const Clock::time_point start = Clock::now();
  int64_t delivered = 0, failed = 0;
  int32_t rate = 0, width = 0, height = 0, bits = 0;
  const char* ending = "stopped";
  for (;;) {
    // Messages are taken as they arrive, not after a sleep: a frame's record
    // is reused some frames later, so its numbers are read at once.
    const Clock::time_point pollEnd = Clock::now() + kPollPeriod;
    ZintorHostMessage message;
    for (auto left = kPollPeriod; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(pollEnd - Clock::now())) {
      if (!ZintorHost_GetMessage(frames.get(), &message, static_cast<uint32_t>(left.count()))) break;
      if (message.message != ZINTOR_WM_FRAME) continue;
      if (message.wParam == 0) {
        ++failed;
        continue;
      }
      // The SDK may write the record again meanwhile, each field whole.
      auto* info = reinterpret_cast<ZintorFrameInfo*>(message.wParam);
      const auto get = [](int32_t& field) { return std::atomic_ref(field).load(std::memory_order_relaxed); };
      rate = get(info->rate), width = get(info->width), height = get(info->height), bits = get(info->bits);
      ++delivered;
    }
    CheckStream(session, "Zintor_CallBackPreview");
    char line[160];
    std::snprintf(line, sizeof(line), "preview %d x %d, %d bits  %jd frames  %.1f fps  (q quits)", width, height, bits,
                  static_cast<intmax_t>(delivered), rate / 10.0);
    progress.Update(line);
    if (keys.QuitRequested()) break;
    if (window && window->CloseRequested()) {
      ending = "window closed";
      break;
    }
    if (preview.seconds > 0 && Seconds(Clock::now() - start) >= preview.seconds) {
      ending = "done";
      break;
    }
  }
  Zintor_StopPreview(session.handle());
  Zintor_Close(session.handle());
  session.TakeCodes();
  char summary[160];
  std::snprintf(summary, sizeof(summary), "preview %s: %jd frames in %.1f s, last rate %.1f fps, %jd frames failed",
                ending, static_cast<intmax_t>(delivered), Seconds(Clock::now() - start), rate / 10.0,
                static_cast<intmax_t>(failed));
  progress.Finish(summary);
}

}  // namespace

void AddRecordCommand(CLI::App& app, const GlobalOptions& options) {
  auto state = std::make_shared<RecordOptions>();
  CLI::App* command = app.add_subcommand("record", "record an uncompressed AVI file");
  command->add_option("-o,--output", state->output, "AVI file")->required();
  command->add_option("--seconds", state->seconds, "duration in seconds")->required()->check(CLI::NonNegativeNumber);
  command->add_flag("--show", state->show, "show the preview window while recording");
  AddSetOption(*command, state->settings);
  command->callback([&options, state] { RunRecord(options, *state); });
}

void AddPreviewCommand(CLI::App& app, const GlobalOptions& options) {
  auto state = std::make_shared<PreviewOptions>();
  CLI::App* command =
      app.add_subcommand("preview", "live preview (a window when a display is present) with the frame rate");
  command->add_option("--seconds", state->seconds, "stop after this many seconds (default: until q)")
      ->check(CLI::NonNegativeNumber);
  AddSetOption(*command, state->settings);
  command->callback([&options, state] { RunPreview(options, *state); });
}

}  // namespace zintor_cli
