/*
 * Maps setting names to getter and setter functions through one static table and runs them on a
 * camera session. GetSetting and SetSetting look up the row by name and pass it on to its
 * function, so one pair of functions can serve many rows that differ only in number, range or
 * export name. A setter first parses the text and then calls the SDK, whose outcome goes through
 * the session into an exception when it failed. Text that cannot be used ends as a usage error, a
 * failed SDK call as a plain failure. Help texts come from the same table, so a new row is listed
 * without further changes.
 */
#include "settings.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "value_parsing.h"

namespace zintor_cli {
namespace {

// Limits that the device reports instead of fixed ones.
enum class Limit { Fixed, GlobalGain, ColorGain, ExposureLines };

// Declared ahead because the two function types take the row that stores them.
struct Setting;
using Getter = std::string (*)(CameraSession&, const Setting&);
using Setter = void (*)(CameraSession&, const Setting&, const std::string&);

// One row of the table. The fields after set have defaults and matter only to some functions:
// filterId, range and limit to the numbered filters, call to the mirror flags.
struct Setting {
  const char* name;
  const char* help;
  Persistence persistence;
  Getter get;
  Setter set;
  int32_t filterId = 0;
  // Holds only while limit is Fixed; otherwise LimitsOf asks the device and this stays 0..0.
  Range range{0, 0};
  Limit limit = Limit::Fixed;
  const char* call = "";  // export pair of the flag settings, without Get/Set
  // Passed on to SettingInfo by ListSettings; clock is the one row that sets it.
  bool deferred = false;
};

// The array behind an initializer_list variable lives as long as the variable, so this list is
// still valid whenever SetFlag uses it.
const std::initializer_list<Choice> kOnOff{{"off", 0}, {"on", 1}};

// Whatever is not one of the two gain limits gets the exposure lines, so Fixed must be sorted out
// before the call, as LimitsOf does.
Range DeviceRange(CameraSession& session, Limit limit) {
  const ZintorCameraInfo info = session.Info();
  if (limit == Limit::GlobalGain) return {info.globalGainMin, info.globalGainMax};
  if (limit == Limit::ColorGain) return {info.colorGainMin, info.colorGainMax};
  return {info.exposureMinLines, info.exposureMaxLines};
}

// Device limits are fetched again for each check and not kept, so a check uses what the session
// reports at that moment.
Range LimitsOf(CameraSession& session, const Setting& setting) {
  return setting.limit == Limit::Fixed ? setting.range : DeviceRange(session, setting.limit);
}

// ---- Filter values by number

std::string GetFilter(CameraSession& session, const Setting& setting) {
  // Starts at 0 so that a call which leaves it untouched counts as failed. The value itself cannot
  // signal an error, since filters such as brightness may be negative.
  int32_t ok = 0;
  const int32_t value = Zintor_GetFilterValue(session.handle(), setting.filterId, &ok);
  session.Check("Zintor_GetFilterValue", ok != 0);
  return std::to_string(value);
}

void SetFilter(CameraSession& session, const Setting& setting, const std::string& text) {
  // The range is checked before the SDK is called: brightness 300 is refused against -255..255 and
  // the camera keeps its value.
  const int32_t value = ParseInt(setting.name, text);
  CheckRange(setting.name, value, LimitsOf(session, setting));
  session.Check("Zintor_SetFilterValue", Zintor_SetFilterValue(session.handle(), setting.filterId, value) != 0);
}

// ---- Exposure in milliseconds

int32_t ExposureUs(CameraSession& session) {
  int32_t ok = 0;
  const int32_t us = Zintor_GetRealExposureTime(session.handle(), &ok);
  session.Check("Zintor_GetRealExposureTime", ok != 0);
  return us;
}

// Three decimals show each microsecond: 12345 becomes "12.345", which SetExposureMs turns back
// into 12345.
std::string FormatMs(int32_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", microseconds / 1000.0);
  return text;
}

std::string GetExposureMs(CameraSession& session, const Setting&) { return FormatMs(ExposureUs(session)); }

void SetExposureMs(CameraSession& session, const Setting& setting, const std::string& text) {
  const double ms = ParseNumber(setting.name, text);
  // Rounds to whole microseconds, the SDK's unit. A tiny value can vanish here: 0.0004 ms is 0.4
  // us, which rounds to 0 and is then refused.
  const double us = std::round(ms * 1000.0);
  // Tested while still a double, because converting a double beyond the int32_t range is
  // undefined. The largest value that passes is 2147483.647 ms.
  const bool representable = us > 0 && us <= std::numeric_limits<int32_t>::max();
  if (representable && Zintor_SetRealExposureTime(session.handle(), static_cast<int32_t>(us)) != 0) {
    session.Check("Zintor_SetRealExposureTime", true);
    return;
  }
  // Reached when the value did not fit an int32_t or the SDK refused it. A refusal counts as a
  // range problem only if ZINTOR_ERR_ARGUMENT is its single code; other codes, several or none are
  // reported as a failed call. A value that did not fit was never sent, so its codes are not
  // judged and it goes straight to the range message.
  const std::vector<int32_t> codes = session.TakeCodes();
  if (representable && (codes.size() != 1 || codes[0] != ZINTOR_ERR_ARGUMENT))
    throw CallFailed("Zintor_SetRealExposureTime", codes);
  // The range in milliseconds depends on the clock and the window width; derive it from the line time now.
  int32_t ok = 0;
  const int32_t lines = Zintor_GetExposureTime(session.handle(), &ok);
  // An exposure of 20000 us over 400 lines gives 0.05 ms per line, so limits of 1..1000 lines are
  // shown as about 0.050..50.000 ms. The test avoids a division by zero.
  const double lineMs = lines > 0 ? ExposureUs(session) / 1000.0 / lines : 0.0;
  const Range range = DeviceRange(session, Limit::ExposureLines);
  char allowed[96];
  std::snprintf(allowed, sizeof(allowed), "about %.3f..%.3f (%d..%d lines at the current clock and width)",
                lineMs * range.min, lineMs * range.max, range.min, range.max);
  throw BadValue(setting.name, text + " ms is out of range " + allowed);
}

// ---- Capture window

struct Window {
  // In the order of the SDK's parameters: total, start and size across, then the same down.
  // SetWindow fills the struct by position, so a changed order would swap values without a compile
  // error.
  int32_t hTotal = 0, x = 0, width = 0, vTotal = 0, y = 0, height = 0;
};

Window CaptureWindow(CameraSession& session) {
  Window w;
  Zintor_GetCaptureWindowEx(session.handle(), &w.hTotal, &w.x, &w.width, &w.vTotal, &w.y, &w.height);
  return w;
}

bool ApplyWindow(CameraSession& session, const Window& w) {
  return Zintor_SetCaptureWindowEx(session.handle(), w.hTotal, w.x, w.width, w.vTotal, w.y, w.height) != 0;
}

std::string GetWindow(CameraSession& session, const Setting&) {
  const Window w = CaptureWindow(session);
  return std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.width) + "," +
         std::to_string(w.height);
}

// Parses all four numbers and checks the rectangle before the SDK sees it, so bad text leaves the
// stored window alone. Only a refusal by the SDK itself needs the way back at the end.
void SetWindow(CameraSession& session, const Setting& setting, const std::string& text) {
  int32_t numbers[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    // The first three numbers must be followed by a comma and the fourth must not, so both "1,2,3"
    // and "1,2,3,4,5" are refused.
    if ((i < 3) != (comma != std::string::npos)) throw BadValue(setting.name, "'" + text + "' is not X,Y,W,H");
    // In "10,20,640,480" the parts start at 0, 3, 6 and 10. For the last one comma is npos, and
    // substr cuts the oversized length to the rest of the text. An empty part, as in "1,,3,4",
    // fails in ParseInt.
    numbers[i] = ParseInt(setting.name, std::string_view(text).substr(start, comma - start));
    start = comma + 1;
  }
  const ZintorCameraInfo info = session.Info();
  const Window previous = CaptureWindow(session);
  // The text lists both positions before both sizes, while the struct groups by direction, hence
  // the indexes 0, 2, 1, 3. The totals are not part of the setting and are taken over from the
  // current window.
  const Window wanted{previous.hTotal, numbers[0], numbers[2], previous.vTotal, numbers[1], numbers[3]};
  if (wanted.x < 0 || wanted.y < 0 || wanted.width <= 0 || wanted.height <= 0 ||
      wanted.x + wanted.width > info.sensorWidth || wanted.y + wanted.height > info.sensorHeight)
    throw BadValue(setting.name, text + " does not fit the " + std::to_string(info.sensorWidth) + " x " +
                                     std::to_string(info.sensorHeight) + " sensor");
  if (ApplyWindow(session, wanted)) {
    session.Check("Zintor_SetCaptureWindowEx", true);
    return;
  }
  // The SDK keeps a refused window stored; put the working one back.
  const CliError failure = CallFailed("Zintor_SetCaptureWindowEx", session.TakeCodes());
  // The codes of the refusal were collected before this call, so they cannot mix with codes from
  // putting the old window back.
  ApplyWindow(session, previous);
  // Codes from the restoring call are dropped here, so they are not mistaken for the result of a
  // later call.
  session.TakeCodes();
  throw failure;
}

// ---- Format and timing

std::string GetColorMode(CameraSession& session, const Setting&) {
  // Negative means failure. The mapping below turns 12, 44 and 60 into 16, 48 and 64, so the text
  // can be given back to SetColorMode, which would refuse the reported numbers; 8, 24 and 32 pass
  // unchanged.
  const int32_t reported = Zintor_GetColorMode(session.handle());
  session.Check("Zintor_GetColorMode", reported >= 0);
  // The SDK reports significant bits for the 16-bit-channel modes.
  switch (reported) {
    case 12:
      return "16";
    case 44:
      return "48";
    case 60:
      return "64";
    default:
      return std::to_string(reported);
  }
}

void SetColorMode(CameraSession& session, const Setting& setting, const std::string& text) {
  // Each word equals its number, so ParseChoice lists the plain numbers in its error without
  // repeating them in parentheses.
  const int32_t bits =
      ParseChoice(setting.name, text, {{"8", 8}, {"16", 16}, {"24", 24}, {"32", 32}, {"48", 48}, {"64", 64}});
  session.Check("Zintor_SetColorMode", Zintor_SetColorMode(session.handle(), bits) != 0);
}

std::string GetSubSample(CameraSession& session, const Setting&) {
  return std::to_string(Zintor_GetSubSample(session.handle()));
}

void SetSubSample(CameraSession& session, const Setting& setting, const std::string& text) {
  // A list instead of a range, because the accepted numbers have a gap: 3 to 16 are refused before
  // the SDK is called.
  const int32_t mode = ParseChoice(setting.name, text, {{"0", 0}, {"1", 1}, {"2", 2}, {"17", 17}, {"18", 18}});
  session.Check("Zintor_SetSubSample", Zintor_SetSubSample(session.handle(), mode) != 0);
}

std::string GetClock(CameraSession& session, const Setting&) {
  int32_t ok = 0;
  const int32_t clock = Zintor_GetHalfClock(session.handle(), &ok);
  session.Check("Zintor_GetHalfClock", ok != 0);
  return std::to_string(clock);
}

void SetClock(CameraSession& session, const Setting& setting, const std::string& text) {
  // Words and numbers are both accepted, while GetClock gives the number alone; its output is
  // therefore still valid input here.
  const int32_t clock = ParseChoice(setting.name, text, {{"normal", 0}, {"half", 1}, {"high", 2}});
  session.Check("Zintor_SetHalfClock", Zintor_SetHalfClock(session.handle(), clock) != 0);
}

std::string GetWaitTime(CameraSession& session, const Setting&) {
  return std::to_string(Zintor_GetWaitTime(session.handle()));
}

void SetWaitTime(CameraSession& session, const Setting& setting, const std::string& text) {
  const int32_t ms = ParseInt(setting.name, text);
  // The upper limit is the largest int32_t, so in effect this refuses negative times; 0 is
  // allowed.
  CheckRange(setting.name, ms, {0, std::numeric_limits<int32_t>::max()});
  session.Check("Zintor_SetWaitTime", Zintor_SetWaitTime(session.handle(), ms) != 0);
}

// ---- Mirrors and iris

// Mirror getters have no ok pointer: a failure shows only as a posted code.
template <int32_t (*Get)(int32_t)>
std::string GetFlag(CameraSession& session, const Setting& setting) {
  const int32_t value = Get(session.handle());
  // The getter gives no sign of success, so true is passed and the name is put together from call:
  // "MirrorH" becomes Zintor_GetMirrorH.
  session.Check(std::string("Zintor_Get") + setting.call, true);
  return std::to_string(value);
}

// The export is a template argument, which leaves each instance with the plain Setter signature
// that the table stores. The export given here and the row's call text must name the same
// function, or errors would blame the wrong one.
template <int32_t (*Set)(int32_t, int32_t)>
void SetFlag(CameraSession& session, const Setting& setting, const std::string& text) {
  const int32_t value = ParseChoice(setting.name, text, kOnOff);
  session.Check(std::string("Zintor_Set") + setting.call, Set(session.handle(), value) != 0);
}

std::string GetAutoIris(CameraSession& session, const Setting&) {
  int32_t ok = 0;
  const int32_t mode = Zintor_GetAutoIris(session.handle(), &ok);
  session.Check("Zintor_GetAutoIris", ok != 0);
  return std::to_string(mode);
}

void SetAutoIris(CameraSession& session, const Setting& setting, const std::string& text) {
  // "exposure" and "1" select the same mode; GetAutoIris reads it back as "1".
  const int32_t mode = ParseChoice(setting.name, text, {{"off", 0}, {"exposure", 1}, {"gain", 2}});
  session.Check("Zintor_SetAutoIris", Zintor_SetAutoIris(session.handle(), mode) != 0);
}

constexpr Persistence kStored = Persistence::Stored;
constexpr Persistence kFormat = Persistence::FormatDialog;
constexpr Persistence kNotStored = Persistence::NotStored;

// Builds a row for a value that the SDK addresses by number. Rows with a device limit pass {} as
// range, which means 0..0 and is not consulted.
Setting Filter(const char* name, const char* help, int32_t id, Range range, Persistence persistence = kStored,
               Limit limit = Limit::Fixed) {
  return Setting{name, help, persistence, GetFilter, SetFilter, id, range, limit};
}

// Built at the first call and not changed afterwards, so the pointers and references that Find and
// Require give out stay valid while commands run. The order of the rows is the order of the help
// list.
const std::vector<Setting>& Table() {
  static const std::vector<Setting> table = {
      {"exposure-ms", "exposure in milliseconds (whole lines; depends on clock and window width)", kStored,
       GetExposureMs, SetExposureMs},
      Filter("exposure-lines", "exposure in sensor lines", 18, {}, kStored, Limit::ExposureLines),
      Filter("gain",
             "global analog gain; also stores it as the four colour gains (sent at the next acquisition or opening)",
             13, {}, kStored, Limit::GlobalGain),
      Filter("gain-red", "analog gain of the red pixels", 14, {}, kStored, Limit::ColorGain),
      Filter("gain-green1", "analog gain of the green pixels on red rows", 15, {}, kStored, Limit::ColorGain),
      Filter("gain-green2", "analog gain of the green pixels on blue rows", 16, {}, kStored, Limit::ColorGain),
      Filter("gain-blue", "analog gain of the blue pixels", 17, {}, kStored, Limit::ColorGain),
      {"window", "capture window X,Y,W,H in sensor pixels", kFormat, GetWindow, SetWindow},
      {"color-mode", "output bits per pixel: 8, 16, 24, 32, 48 or 64", kFormat, GetColorMode, SetColorMode},
      {"subsample", "sub-sampling: 0 none, 1 skip by 2, 2 skip by 4, 17 bin by 2, 18 bin by 4", kFormat, GetSubSample,
       SetSubSample},
      {"clock",
       "pixel clock: 0 normal 24 MHz, 1 half 12 MHz, 2 high 48 MHz (get reads the camera)",
       kFormat,
       GetClock,
       SetClock,
       0,
       {},
       Limit::Fixed,
       "",
       true},
      {"wait-time", "milliseconds the preview loop sleeps per frame", kFormat, GetWaitTime, SetWaitTime},
      {"mirror-h",
       "horizontal mirror: 0 or 1",
       kStored,
       GetFlag<Zintor_GetMirrorH>,
       SetFlag<Zintor_SetMirrorH>,
       0,
       {},
       Limit::Fixed,
       "MirrorH"},
      {"mirror-v",
       "vertical mirror: 0 or 1",
       kStored,
       GetFlag<Zintor_GetMirrorV>,
       SetFlag<Zintor_SetMirrorV>,
       0,
       {},
       Limit::Fixed,
       "MirrorV"},
      {"auto-iris", "automatic iris: 0 off, 1 by exposure, 2 by gain", kStored, GetAutoIris, SetAutoIris},
      Filter("brightness", "brightness offset", 1, {-255, 255}),
      Filter("contrast", "contrast", 2, {-127, 127}),
      Filter("hue", "hue rotation in degrees", 3, {-360, 360}),
      Filter("saturation", "saturation", 4, {-255, 255}),
      Filter("sharpness", "sharpening strength", 5, {0, 30}),
      Filter("gamma", "gamma in hundredths (100: linear)", 11, {0, 200}),
      Filter("bayer-gain-red", "white-balance gain of red in percent", 7, {0, 400}),
      Filter("bayer-gain-green", "white-balance gain of green in percent", 8, {0, 400}),
      Filter("bayer-gain-blue", "white-balance gain of blue in percent", 9, {0, 400}),
      Filter("bayer-gain-auto", "automatic white balance", 10, {0, 1}, kNotStored),
      Filter("bayer-mode", "Bayer phase of the first pixel", 12, {0, 3}),
      Filter("gray-mode", "gray processing: 0 off, 1 or 2", 19, {0, 2}),
      Filter("gray-gain-r", "gray gain of red pixels", 20, {0, 255}),
      Filter("gray-gain-g1", "gray gain of green pixels on red rows", 21, {0, 255}),
      Filter("gray-gain-g2", "gray gain of green pixels on blue rows", 22, {0, 255}),
      Filter("gray-gain-b", "gray gain of blue pixels", 23, {0, 255}),
      Filter("gray-offset-r", "gray offset of red pixels", 24, {-255, 255}),
      Filter("gray-offset-g1", "gray offset of green pixels on red rows", 25, {-255, 255}),
      Filter("gray-offset-g2", "gray offset of green pixels on blue rows", 26, {-255, 255}),
      Filter("gray-offset-b", "gray offset of blue pixels", 27, {-255, 255}),
      Filter("gray-gain-auto", "automatic gray gains", 28, {0, 1}, kNotStored),
      Filter("dot-filter", "defect-pixel (dot) filter", 102, {0, 1}, kNotStored),
      Filter("mask-filter", "flat-field correction with the mask references", 103, {0, 1}, kNotStored),
  };
  return table;
}

// Compares whole names, including case. The first match wins, so a second row with the same name
// could never be reached.
const Setting* Find(std::string_view name) {
  for (const Setting& setting : Table())
    if (name == setting.name) return &setting;
  return nullptr;
}

// Turns the null of Find into a usage error, so GetSetting and SetSetting need no test of their
// own.
const Setting& Require(std::string_view name) {
  const Setting* setting = Find(name);
  if (!setting)
    throw CliError("unknown setting '" + std::string(name) + "' (zintor get --help lists them)", kExitUsage);
  return *setting;
}

// The accepted values of the numbered settings, for the help text.
std::string RangeText(const Setting& setting) {
  // The getter's address tells the rows made by Filter from the rest. Without this test a row such
  // as window, whose range is left at 0..0, would show " (0..0)" in the help; brightness shows "
  // (-255..255)".
  if (setting.get != GetFilter) return "";
  if (setting.limit != Limit::Fixed) return " (the camera's limits, see zintor info)";
  return " (" + std::to_string(setting.range.min) + ".." + std::to_string(setting.range.max) + ")";
}

}  // namespace

std::vector<SettingInfo> ListSettings() {
  std::vector<SettingInfo> list;
  for (const Setting& setting : Table())
    list.push_back({setting.name, setting.help + RangeText(setting), setting.persistence, setting.deferred});
  return list;
}

bool IsSetting(std::string_view name) { return Find(name) != nullptr; }

std::string GetSetting(CameraSession& session, std::string_view name) {
  const Setting& setting = Require(name);
  return setting.get(session, setting);
}

void SetSetting(CameraSession& session, std::string_view name, const std::string& value) {
  const Setting& setting = Require(name);
  setting.set(session, setting, value);
}

// Splits at the first equals sign, so further ones belong to the value. "gain=20" sets gain to 20
// and returns "gain"; "=20" has no name and is refused; "gain=" passes an empty value on, which
// ParseInt rejects. The name is returned only after the setter finished without throwing.
std::string ApplyAssignment(CameraSession& session, const std::string& assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0) throw CliError("'" + assignment + "' is not NAME=VALUE", kExitUsage);
  const std::string name = assignment.substr(0, equals);
  SetSetting(session, name, assignment.substr(equals + 1));
  return name;
}

}  // namespace zintor_cli
