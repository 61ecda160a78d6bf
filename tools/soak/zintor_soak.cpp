// Soak run: drives the SDK through its exports only, round after round in a
// seeded random order, while the simulated camera injects transfer faults.
// It starts and stops previews, takes snapshots (idle and in capture mode)
// and images, changes the window and colour mode while idle, reads settings, releases and initialises
// the camera again, and keeps a second thread calling setters on whatever
// handle is current. At the end the settings file must load clean.
//
// SOAK_ROUNDS (default 10000), SOAK_SEED (default 1). The simulated camera
// runs in fast timing with ZINTOR_SIM_FAULTS=random:0.02:<seed>:... unless
// those are set already; settings and the shared section are private to the
// run. Exit status 0 when every check held.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zintor/ZintorHost.h"
#include "zintor/ZintorSdk.h"

namespace {

using Clock = std::chrono::steady_clock;

// Error codes the run tells apart.
constexpr int32_t kCodeState = 1;       // wrong mode, no device, or not built yet
constexpr int32_t kCodeNoCamera = 2;    // the camera is away or owned elsewhere
constexpr int32_t kCodeFrame = 8;       // a frame could not be taken
constexpr int32_t kCodeTransfer = 13;   // the stream ended with a transfer error

constexpr int32_t kSensorWidth = 3856;
constexpr int32_t kSensorHeight = 2764;
constexpr int32_t kWindows[][2] = {{64, 48}, {128, 96}, {320, 240}, {256, 512}};
constexpr int32_t kColorBits[] = {8, 16, 24, 32};
constexpr size_t kBufferBytes = 256 * 512 * 8;  // the largest window at 64 bits
// Bytes of the buffer a snapshot must overwrite, filled with noise first.
constexpr size_t kProbeBytes = 64;
constexpr size_t kNameBufferBytes = 32 * 256;
constexpr int kFrameWaitMs = 30;
// Longer than the simulated camera stays away after a random unplug.
constexpr int kReplugWaitMs = 200;
constexpr int kHangSeconds = 60;

unsigned long long Wide(uint64_t count) { return count; }

uint32_t CodeBit(int32_t code) { return code > 0 && code < 32 ? 1u << code : 1u; }

uint32_t EnvNumber(const char* name, uint32_t fallback) {
  const char* text = getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<uint32_t>(strtoul(text, nullptr, 10)) : fallback;
}

struct Timing {
  uint64_t calls = 0;
  double seconds = 0;
};

struct Counts {
  uint64_t previewFrames = 0;
  uint64_t snapshots = 0;
  uint64_t faultsReported = 0;   // transfer errors and failed frames the API reported
  uint64_t faultsSurvived = 0;   // reported faults followed by a good frame
  uint64_t notAvailable = 0;     // acquisition refused with code 1 while idle
  uint64_t initialisations = 0;
  uint64_t setterCalls = 0;
  uint64_t checksFailed = 0;
  std::map<int32_t, uint64_t> codes;
  std::map<std::string, Timing> timing;  // by action
};

class Soak {
 public:
  Soak(uint32_t seed, ZintorWindow window) : random_(seed), setterSeed_(seed + 1), window_(window) {}

  bool Run(uint32_t rounds);
  // Known settings that a release saves (filter and analog groups) must come
  // back from the settings file, with no error on loading.
  bool CheckSettings(const std::string& path);
  bool Report(double seconds) const;

  // The actions a round picks from.
  void StartPreview();
  void StopPreview();
  void Snapshot();
  void CaptureSnapshots();
  void TakeImage();
  void ChangeFormat();
  void Getters();
  void Reinitialise() {
    Release();
    Initialise();
  }

 private:
  // Check that failed: printed with the round, counted.
  void Fail(const char* what) {
    ++counts_.checksFailed;
    std::fprintf(stderr, "soak: round %u: %s\n", round_, what);
  }
  // A call's result: 0 or 1, and a failure leaves codes on the stack.
  bool Result(int32_t result, const char* what);
  // Pops the stack: a mask of the codes that were on it.
  uint32_t Drain();
  // After a call that returned 0: its codes, which must be there; code 1
  // while idle counts as an acquisition not available (yet).
  uint32_t Refused(const char* what);
  void ReadMessages();
  void FrameArrived(bool preview);
  void Initialise();
  void Release();
  void Setters();
  void WaitForFrame();
  int32_t BufferSize() const { return static_cast<int32_t>(buffer_.size()); }

  std::mt19937 random_;
  uint32_t setterSeed_;
  ZintorWindow window_;
  std::atomic<int32_t> handle_{0};
  std::atomic<bool> running_{true};
  std::atomic<uint32_t> progress_{0};
  uint32_t round_ = 0;
  bool previewing_ = false;
  bool faultPending_ = false;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBufferBytes);
  // The preview thread writes this one while the run goes on with the other.
  std::vector<uint8_t> callbackBuffer_ = std::vector<uint8_t>(kBufferBytes);
  std::vector<char> names_ = std::vector<char>(kNameBufferBytes);
  Counts counts_;
};

// The actions of a round and how often each is picked, in percent.
struct Action {
  const char* name;
  uint32_t percent;
  void (Soak::*run)();
};
const Action kActions[] = {
    {"preview", 20, &Soak::StartPreview}, {"stop", 15, &Soak::StopPreview},
    {"snapshot", 15, &Soak::Snapshot},    {"capture", 10, &Soak::CaptureSnapshots},
    {"image", 10, &Soak::TakeImage},      {"format", 8, &Soak::ChangeFormat},
    {"getters", 21, &Soak::Getters},      {"reinitialise", 1, &Soak::Reinitialise},
};

bool Soak::Result(int32_t result, const char* what) {
  if (result != 0 && result != 1) Fail(what);
  return result == 1;
}

uint32_t Soak::Drain() {
  uint32_t seen = 0;
  for (int32_t c = Zintor_GetLastError(handle_); c != 0; c = Zintor_GetLastError(handle_)) {
    ++counts_.codes[c];
    seen |= CodeBit(c);
    if (c == kCodeTransfer || c == kCodeFrame) {
      ++counts_.faultsReported;
      faultPending_ = true;
    }
  }
  return seen;
}

uint32_t Soak::Refused(const char* what) {
  const uint32_t codes = Drain();
  if (codes == 0) {
    std::fprintf(stderr, "soak: round %u: %s failed without an error code\n", round_, what);
    ++counts_.checksFailed;
  }
  if ((codes & CodeBit(kCodeState)) != 0 && !previewing_) ++counts_.notAvailable;
  return codes;
}

void Soak::FrameArrived(bool preview) {
  ++(preview ? counts_.previewFrames : counts_.snapshots);
  if (faultPending_) ++counts_.faultsSurvived;
  faultPending_ = false;
}

void Soak::ReadMessages() {
  ZintorHostMessage message;
  while (ZintorHost_GetMessage(window_, &message, 0)) {
    if (message.message != ZINTOR_WM_FRAME) continue;
    if (message.lParam == 0) FrameArrived(true);
  }
}

void Soak::Initialise() {
  handle_ = Zintor_Initialize(window_);
  ++counts_.initialisations;
  if (handle_ == 0) {
    Fail("Zintor_Initialize returned 0");
    return;
  }
  Drain();
  Zintor_SetWaitTime(handle_, 1);
  if (!Result(Zintor_SetCaptureWindowEx(handle_, kSensorWidth, 0, 64, kSensorHeight, 0, 48), "window")) {
    Fail("the first window was refused");
  }
  previewing_ = false;
}

void Soak::Release() {
  if (!Result(Zintor_Release(handle_), "release")) Fail("Zintor_Release returned 0");
  previewing_ = false;
}

void Soak::StartPreview() {
  // After a transfer error preview stays on until stopped.
  if (previewing_ && random_() % 2 == 0) StopPreview();
  const bool wasPreviewing = previewing_;
  int32_t result = 0;
  switch (random_() % 3) {
    case 0: result = Zintor_StartPreview(handle_); break;
    case 1:
      result = Zintor_CallBackPreview(handle_, window_, callbackBuffer_.data(), BufferSize(), 1);
      break;
    default:
      Zintor_SetPreviewWindow(handle_, nullptr, 0, 0, 0, 0);
      result = Zintor_Preview(handle_);
      break;
  }
  if (Result(result, "preview start")) {
    previewing_ = true;
    Drain();
    WaitForFrame();
    return;
  }
  if (wasPreviewing) Fail("starting a running preview again failed");
  // Enumeration probes again for a camera that went away and came back.
  if ((Refused("preview start") & CodeBit(kCodeNoCamera)) != 0) Zintor_EnumDevice(handle_, names_.data());
}

void Soak::WaitForFrame() {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameWaitMs);
  ZintorHostMessage message;
  while (Clock::now() < deadline) {
    if (!ZintorHost_GetMessage(window_, &message, 1)) continue;
    if (message.message == ZINTOR_WM_FRAME && message.lParam == 0) {
      FrameArrived(true);
      return;
    }
  }
}

void Soak::StopPreview() {
  const bool stopped = Result(Zintor_StopPreview(handle_), "stop");
  previewing_ = false;
  if (!stopped && (Refused("stop") & CodeBit(kCodeState)) == 0) Fail("Zintor_StopPreview failed with a device");
  Drain();
}

void Soak::Snapshot() {
  uint8_t probe[kProbeBytes];
  for (uint8_t& byte : probe) byte = static_cast<uint8_t>(random_());
  std::memcpy(buffer_.data(), probe, kProbeBytes);
  const int32_t result = Zintor_SnapShot(handle_, buffer_.data(), BufferSize(), random_() % 2);
  if (previewing_) {
    if (Result(result, "snapshot")) Fail("a snapshot during preview succeeded");
    else if ((Refused("snapshot in preview") & CodeBit(kCodeState)) == 0) Fail("a snapshot in preview without code 1");
    return;
  }
  if (!Result(result, "snapshot")) {
    Refused("snapshot");
    return;
  }
  if (std::memcmp(buffer_.data(), probe, kProbeBytes) == 0) Fail("a snapshot succeeded without writing the buffer");
  FrameArrived(false);
  Drain();
}

// The last processed image, while previewing or idle.
void Soak::TakeImage() {
  if (!Result(Zintor_GetImage(handle_, buffer_.data(), BufferSize(), random_() % 2), "image")) Refused("image");
}

// Getters of the values the other thread sets: each valid, with ok set.
void Soak::Getters() {
  using Getter = int32_t (*)(int32_t, int32_t*);
  const Getter getters[] = {Zintor_GetBrightness, Zintor_GetContrast, Zintor_GetGamma,
                            Zintor_GetGlobalGain, Zintor_GetExposureTime, Zintor_GetHue};
  int32_t ok = -1;
  getters[random_() % std::size(getters)](handle_, &ok);
  if (ok != 0 && ok != 1) Fail("a getter left ok undefined");
}

void Soak::CaptureSnapshots() {
  if (previewing_) StopPreview();
  if (!Result(Zintor_Capture(handle_), "capture")) {
    Refused("capture");
    return;
  }
  for (uint32_t i = random_() % 4; i > 0; --i) {
    if (Result(Zintor_SnapShot(handle_, buffer_.data(), BufferSize(), 0), "snapshot")) FrameArrived(false);
    else Refused("snapshot in capture mode");
  }
  if (!Result(Zintor_Close(handle_), "close")) Fail("Zintor_Close returned 0");
  Drain();
}

void Soak::ChangeFormat() {
  if (previewing_) return;  // windows change while idle only
  if (random_() % 2 == 0) {
    if (!Result(Zintor_SetColorMode(handle_, kColorBits[random_() % std::size(kColorBits)]), "colour mode")) {
      Fail("a colour mode was refused");
    }
    return;
  }
  const auto& window = kWindows[random_() % std::size(kWindows)];
  const int32_t x = static_cast<int32_t>(random_() % 64) * 2;
  if (!Result(Zintor_SetCaptureWindowEx(handle_, kSensorWidth, x, window[0], kSensorHeight, 0, window[1]), "window")) {
    Fail("a window inside the sensor was refused");
  }
  Drain();
}

// Setters with values in and out of their ranges, on the current handle
// (which may be released under them).
void Soak::Setters() {
  std::mt19937 random(setterSeed_);
  using Setter = int32_t (*)(int32_t, int32_t);
  const Setter setters[] = {Zintor_SetBrightness, Zintor_SetContrast,   Zintor_SetGamma,     Zintor_SetSaturation,
                            Zintor_SetSharpness,  Zintor_SetGlobalGain, Zintor_SetMirrorH,   Zintor_SetMirrorV,
                            Zintor_SetExposureTime, Zintor_SetHue,      Zintor_SetDotFilter};
  while (running_) {
    const int32_t value = static_cast<int32_t>(random() % 600) - 100;
    setters[random() % std::size(setters)](handle_, value);
    ++counts_.setterCalls;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool Soak::Run(uint32_t rounds) {
  Initialise();
  std::thread setters([this] { Setters(); });
  std::thread watchdog([this] {
    uint32_t seen = progress_;
    auto last = Clock::now();
    while (running_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (progress_ != seen) {
        seen = progress_;
        last = Clock::now();
      } else if (Clock::now() - last > std::chrono::seconds(kHangSeconds)) {
        std::fprintf(stderr, "soak: round %u hangs\n", seen);
        std::_Exit(2);
      }
    }
  });
  for (round_ = 0; round_ < rounds; ++round_) {
    // Every acquisition start programs the window, and the sensor settles
    // for 100 ms after that: cheap calls keep the average round short.
    const uint32_t pick = random_() % 100;
    const Action* action = kActions;
    for (uint32_t below = action->percent; pick >= below; below += (++action)->percent) {
    }
    const auto start = Clock::now();
    (this->*action->run)();
    Timing& timing = counts_.timing[action->name];
    ++timing.calls;
    timing.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    ReadMessages();
    Drain();
    progress_ = round_ + 1;
  }
  running_ = false;
  setters.join();
  watchdog.join();
  return true;
}

bool Soak::CheckSettings(const std::string& path) {
  if (previewing_) StopPreview();
  const int32_t brightness = static_cast<int32_t>(random_() % 511) - 255;
  const int32_t mirrorH = static_cast<int32_t>(random_() % 2);
  const int32_t mirrorV = static_cast<int32_t>(random_() % 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(kReplugWaitMs));
  if (!Result(Zintor_SetBrightness(handle_, brightness), "brightness") ||
      !Result(Zintor_SetMirrorH(handle_, mirrorH), "mirror H") ||
      !Result(Zintor_SetMirrorV(handle_, mirrorV), "mirror V")) {
    Fail("a setting to be saved was refused");
  }
  Drain();
  Release();
  FILE* file = std::fopen(path.c_str(), "rb");
  long length = -1;
  if (file != nullptr) {
    std::fseek(file, 0, SEEK_END);
    length = std::ftell(file);
    std::fclose(file);
  }
  if (length <= 0) Fail("no settings file after the release");
  handle_ = Zintor_Initialize(window_);
  if (handle_ == 0) {
    Fail("Zintor_Initialize on the saved settings returned 0");
    return false;
  }
  const int32_t code = Zintor_GetLastError(handle_);
  if (code != 0) {
    std::fprintf(stderr, "soak: loading the settings left code %d\n", code);
    Fail("the settings file did not load clean");
  }
  int32_t ok = 0;
  if (Zintor_GetBrightness(handle_, &ok) != brightness || ok != 1) Fail("brightness not kept");
  if (Zintor_GetMirrorH(handle_) != mirrorH || Zintor_GetMirrorV(handle_) != mirrorV) Fail("mirrors not kept");
  Release();
  return counts_.checksFailed == 0;
}

bool Soak::Report(double seconds) const {
  const Counts& c = counts_;
  std::printf("soak: %u rounds in %.1f s, %llu initialisations, %llu setter calls from another thread\n", round_,
              seconds, Wide(c.initialisations), Wide(c.setterCalls));
  std::printf("soak: frames delivered: %llu by preview, %llu by snapshot\n", Wide(c.previewFrames),
              Wide(c.snapshots));
  std::printf("soak: faults the API reported (codes 8 and 13): %llu, survived (a good frame came after): %llu\n",
              Wide(c.faultsReported), Wide(c.faultsSurvived));
  std::printf("soak: acquisitions refused with code 1 while idle: %llu\n", Wide(c.notAvailable));
  std::printf("soak: codes seen:");
  for (const auto& [code, count] : c.codes) std::printf(" %d x%llu", code, Wide(count));
  std::printf("\nsoak: time by action:");
  for (const auto& [name, t] : c.timing) {
    std::printf(" %s %llu x %.1f ms", name.c_str(), Wide(t.calls), 1e3 * t.seconds / static_cast<double>(t.calls));
  }
  std::printf("\nsoak: %llu checks failed\n", Wide(c.checksFailed));
  return c.checksFailed == 0;
}

}  // namespace

int main() {
  const uint32_t rounds = EnvNumber("SOAK_ROUNDS", 10000);
  const uint32_t seed = EnvNumber("SOAK_SEED", 1);
  char folder[] = "/tmp/zintor-soak-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string registry = std::string(folder) + "/registry.reg";
  const std::string faults = "random:0.02:" + std::to_string(seed) + ":drop+corrupt+truncate+delay+unplug";
  setenv("ZINTOR_REGISTRY", registry.c_str(), 1);
  setenv("ZINTOR_SHARED_SECTION", ("zintor-soak-" + std::to_string(getpid())).c_str(), 1);
  setenv("ZINTOR_DISPLAY", "headless", 1);
  setenv("ZINTOR_SIM_TIMING", "fast", 0);
  setenv("ZINTOR_SIM_FAULTS", faults.c_str(), 0);
  std::printf("soak: %u rounds, seed %u, faults %s, settings %s\n", rounds, seed, getenv("ZINTOR_SIM_FAULTS"),
              registry.c_str());

  ZintorWindow window = ZintorHost_CreateMessageWindow();
  if (window == nullptr) return 1;
  Soak soak(seed, window);
  const auto start = Clock::now();
  soak.Run(rounds);
  const bool settingsClean = soak.CheckSettings(registry);
  ZintorHost_DestroyWindow(window);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const bool ok = soak.Report(seconds) && settingsClean;
  unlink(registry.c_str());
  rmdir(folder);
  return ok ? 0 : 1;
}
