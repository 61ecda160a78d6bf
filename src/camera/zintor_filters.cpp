// The numbered filter-value table behind SetFilterValue/GetFilterValue.
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"

namespace {

// Selects the branch taken in both SetFilterValue and GetFilterValue. Flag and AnyFlag differ in
// strictness: a value of 2 is refused by the first and stored as 1 by the second.
enum class Kind {
  Stored,       // range-checked, stored, returned
  Flag,         // range 0..1, stored as 0 or 1
  AnyFlag,      // any value, stored as 1 when non-zero
  PackedGains,  // the three Bayer gains in one value
  GlobalGain,   // all gains stored, sensor written at once
  ColorGain,    // one colour gain, its register written at once
  Exposure,     // exposure lines, sensor written at once
  Peltier,
  Temperature,
  Reserved,
};

// The setting a table entry stores.
using SettingField = int32_t& (*)(settings::CameraSettings&);

// Follows two member pointers, first to the settings group and then to the value in it. As both
// are template arguments, each instance is a plain function whose address fits into the constexpr
// table.
template <auto group, auto field>
int32_t& Field(settings::CameraSettings& s) {
  return (s.*group).*field;
}

template <auto field>
constexpr SettingField kImage = &Field<&settings::CameraSettings::image, field>;
template <auto field>
constexpr SettingField kGray = &Field<&settings::CameraSettings::gray, field>;
template <auto field>
constexpr SettingField kAnalog = &Field<&settings::CameraSettings::analog, field>;

using settings::AnalogSettings;
using settings::GraySettings;
using settings::ImageSettings;

// One row of the table. Which members matter depends on the kind.
struct FilterEntry {
  int32_t id;
  Kind kind;
  // Null for packed gains, Peltier, temperature and the reserved entry; those must not reach
  // Store, which calls it unchecked.
  SettingField field;
  // Inclusive limits, read only for Stored and Flag. The zeros in other rows are not a range:
  // gains and exposure ask the device for their limits instead.
  int32_t min;
  int32_t max;
  uint16_t reg;  // sensor register of a colour gain
};

// A plain setting needs only a row here, with its field and limits. A new kind also needs a case
// in both switches below.
constexpr FilterEntry kFilters[] = {
    {ZINTOR_FILTER_BRIGHTNESS, Kind::Stored, kImage<&ImageSettings::brightness>, -255, 255, 0},
    {ZINTOR_FILTER_CONTRAST, Kind::Stored, kImage<&ImageSettings::contrast>, -127, 127, 0},
    {ZINTOR_FILTER_HUE, Kind::Stored, kImage<&ImageSettings::hue>, -360, 360, 0},
    {ZINTOR_FILTER_SATURATION, Kind::Stored, kImage<&ImageSettings::saturation>, -255, 255, 0},
    {ZINTOR_FILTER_SHARPNESS, Kind::Stored, kImage<&ImageSettings::sharpness>, 0, 30, 0},
    {ZINTOR_FILTER_BAYER_GAIN_RGB, Kind::PackedGains, nullptr, 0, 0, 0},
    {ZINTOR_FILTER_BAYER_GAIN_RED, Kind::Stored, kImage<&ImageSettings::bayerGainRed>, 0, 400, 0},
    {ZINTOR_FILTER_BAYER_GAIN_GREEN, Kind::Stored, kImage<&ImageSettings::bayerGainGreen>, 0, 400, 0},
    {ZINTOR_FILTER_BAYER_GAIN_BLUE, Kind::Stored, kImage<&ImageSettings::bayerGainBlue>, 0, 400, 0},
    {ZINTOR_FILTER_BAYER_GAIN_AUTO, Kind::AnyFlag, kImage<&ImageSettings::bayerGainAuto>, 0, 0, 0},
    {ZINTOR_FILTER_GAMMA, Kind::Stored, kImage<&ImageSettings::gamma>, 0, 200, 0},
    {ZINTOR_FILTER_BAYER_MODE, Kind::Stored, kImage<&ImageSettings::bayerMode>, 0, 3, 0},
    {ZINTOR_FILTER_GLOBAL_GAIN, Kind::GlobalGain, kAnalog<&AnalogSettings::globalGain>, 0, 0, 0},
    {ZINTOR_FILTER_COLOR_GAIN_RED, Kind::ColorGain, kAnalog<&AnalogSettings::gainRed>, 0, 0, sensor::kRegGainRed},
    {ZINTOR_FILTER_COLOR_GAIN_GREEN1, Kind::ColorGain, kAnalog<&AnalogSettings::gainGreen1>, 0, 0,
     sensor::kRegGainGreen1},
    {ZINTOR_FILTER_COLOR_GAIN_GREEN2, Kind::ColorGain, kAnalog<&AnalogSettings::gainGreen2>, 0, 0,
     sensor::kRegGainGreen2},
    {ZINTOR_FILTER_COLOR_GAIN_BLUE, Kind::ColorGain, kAnalog<&AnalogSettings::gainBlue>, 0, 0, sensor::kRegGainBlue},
    {ZINTOR_FILTER_EXPOSURE_TIME, Kind::Exposure, kAnalog<&AnalogSettings::exposureLines>, 0, 0, 0},
    {ZINTOR_FILTER_GRAY_MODE, Kind::Stored, kGray<&GraySettings::grayMode>, 0, 2, 0},
    {ZINTOR_FILTER_GRAY_GAIN_R, Kind::Stored, kGray<&GraySettings::grayGainR>, 0, 255, 0},
    {ZINTOR_FILTER_GRAY_GAIN_G1, Kind::Stored, kGray<&GraySettings::grayGainG1>, 0, 255, 0},
    {ZINTOR_FILTER_GRAY_GAIN_G2, Kind::Stored, kGray<&GraySettings::grayGainG2>, 0, 255, 0},
    {ZINTOR_FILTER_GRAY_GAIN_B, Kind::Stored, kGray<&GraySettings::grayGainB>, 0, 255, 0},
    {ZINTOR_FILTER_GRAY_OFFSET_R, Kind::Stored, kGray<&GraySettings::grayOffsetR>, -255, 255, 0},
    {ZINTOR_FILTER_GRAY_OFFSET_G1, Kind::Stored, kGray<&GraySettings::grayOffsetG1>, -255, 255, 0},
    {ZINTOR_FILTER_GRAY_OFFSET_G2, Kind::Stored, kGray<&GraySettings::grayOffsetG2>, -255, 255, 0},
    {ZINTOR_FILTER_GRAY_OFFSET_B, Kind::Stored, kGray<&GraySettings::grayOffsetB>, -255, 255, 0},
    {ZINTOR_FILTER_GRAY_GAIN_AUTO, Kind::Stored, kGray<&GraySettings::grayGainAuto>, 0, 1, 0},
    {ZINTOR_FILTER_PELTIER, Kind::Peltier, nullptr, 0, 0, 0},
    {ZINTOR_FILTER_TEMPERATURE, Kind::Temperature, nullptr, 0, 0, 0},
    {ZINTOR_FILTER_DOT_FILTER, Kind::Flag, kImage<&ImageSettings::dotFilter>, 0, 1, 0},
    {ZINTOR_FILTER_MASK_FILTER, Kind::Flag, kImage<&ImageSettings::maskFilter>, 0, 1, 0},
    {ZINTOR_FILTER_RESERVED, Kind::Reserved, nullptr, 0, 0, 0},
};

// Searches from the top and returns the first match, or null for an unknown id. The pointer refers
// to the static table and stays valid.
const FilterEntry* FindFilter(int32_t id) {
  for (const FilterEntry& entry : kFilters) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// Writes through UpdateSettings, so the change is made to the camera's settings and not to a copy.
// The value must already be checked.
void Store(CZintor& camera, const FilterEntry& entry, int32_t value) {
  camera.UpdateSettings([&](settings::CameraSettings& s) { entry.field(s) = value; });
}

}  // namespace

// Checks the value, stores it and, for gains and exposure, also writes it to the sensor at once.
// Storing matters for those too, because ProgramAcquisition writes the stored values again at the
// next preparation. A refused value changes neither settings nor sensor.
int32_t CZintor::SetFilterValue(int32_t id, int32_t value) {
  if (!CheckReady()) return 0;
  const FilterEntry* entry = FindFilter(id);
  // A temperature can't be set, so it is refused like an unknown id.
  if (entry == nullptr || entry->kind == Kind::Temperature) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  // Reports the error itself, so the cases only have to return 0.
  auto outOfRange = [&](int32_t min, int32_t max) {
    if (value >= min && value <= max) return false;
    PushError(ZINTOR_ERR_ARGUMENT);
    return true;
  };
  switch (entry->kind) {
    case Kind::Stored:
    case Kind::Flag:
      if (outOfRange(entry->min, entry->max)) return 0;
      Store(*this, *entry, (entry->kind == Kind::Flag) ? (value != 0) : value);
      return 1;
    case Kind::AnyFlag:
      Store(*this, *entry, value != 0 ? 1 : 0);
      return 1;
    // Red is in the lowest byte, then green, then blue: 0x403020 stores red 32, green 48 and blue
    // 64. Higher bits are ignored, so this way a gain reaches at most 255, while the single
    // entries allow 400.
    case Kind::PackedGains:
      UpdateSettings([value](settings::CameraSettings& s) {
        s.image.bayerGainRed = value & 0xFF;
        s.image.bayerGainGreen = (value >> 8) & 0xFF;
        s.image.bayerGainBlue = (value >> 16) & 0xFF;
      });
      return 1;
    case Kind::GlobalGain:
      if (outOfRange(device->GetMinGlobalGain(), device->GetMaxGlobalGain())) return 0;
      UpdateSettings([value](settings::CameraSettings& s) {
        settings::AnalogSettings& a = s.analog;
        // The four colour gains follow the global one. Otherwise the next ProgramAcquisition,
        // which writes them after the global gain, would bring the old colour gains back.
        a.globalGain = a.gainGreen1 = a.gainRed = a.gainBlue = a.gainGreen2 = value;
      });
      device->SetGlobalGain(value);
      return 1;
    case Kind::ColorGain: {
      // The limits are asked for per register. Starting from 0 means that only the value 0 passes
      // if the device fills in neither.
      uint8_t min = 0, max = 0;
      device->GetMinColorGain(entry->reg, &min);
      device->GetMaxColorGain(entry->reg, &max);
      if (outOfRange(min, max)) return 0;
      Store(*this, *entry, value);
      device->SetColorGain(entry->reg, value);
      return 1;
    }
    case Kind::Exposure:
      // The upper limit comes from the device on every call, so it isn't cached here.
      if (outOfRange(kMinExposureLines, device->GetMaxExposureLines())) return 0;
      Store(*this, *entry, value);
      device->SetExposureLines(static_cast<uint16_t>(value));
      return 1;
    // Nothing is stored in the settings; the device's own result is the return value.
    case Kind::Peltier:
      if (!device->HasPeltier()) {
        PushError(ZINTOR_ERR_NOT_SUPPORTED);
        return 0;
      }
      return device->SetPeltier(value);
    case Kind::Reserved:
    case Kind::Temperature:
      return 0;
  }
  return 0;
}

// Plain settings are answered from memory, while gains, exposure and Peltier state are read from
// the device. As 0 can be a real value, a caller tells an unknown id apart by the optional ok
// flag, which is then cleared.
int32_t CZintor::GetFilterValue(int32_t id, int32_t* ok) {
  if (!CheckReady(ok)) return 0;
  if (ok) *ok = 1;
  const FilterEntry* entry = FindFilter(id);
  if (entry == nullptr) {
    if (ok) *ok = 0;
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  switch (entry->kind) {
    case Kind::Stored:
    case Kind::Flag:
    case Kind::AnyFlag: {
      // The field accessors take a non-const reference, so a local copy is needed; nothing is
      // written back.
      settings::CameraSettings now = Settings();
      return entry->field(now);
    }
    case Kind::PackedGains: {
      const settings::ImageSettings image = ImageSettingsCopy();
      // Packs the gains in the byte order SetFilterValue takes: 32, 48 and 64 give 0x403020. The
      // masks keep a gain above 255 from spilling into the next colour, so a stored 400 appears as
      // 144.
      return (image.bayerGainRed & 0xFF) + (image.bayerGainGreen & 0xFF) * 256 + (image.bayerGainBlue & 0xFF) * 65536;
    }
    case Kind::GlobalGain:
      // Only the low seven bits are returned, here and for the colour gains: a reading of 0x88
      // gives 8.
      return device->GetGlobalGain() & 0x7F;
    case Kind::ColorGain: {
      uint8_t gain = 0;
      device->GetColorGain(entry->reg, &gain);
      return gain & 0x7F;
    }
    case Kind::Exposure: {
      // Starts at 0, so that is the answer if the device writes no count.
      uint16_t lines = 0;
      device->GetExposureLines(&lines);
      return lines;
    }
    case Kind::Peltier:
      if (!device->HasPeltier()) {
        PushError(ZINTOR_ERR_NOT_SUPPORTED);
        return -1;
      }
      {
        int32_t state = 0;
        device->GetPeltier(&state);
        return state;
      }
    case Kind::Temperature:
      return NotSupported(ok, -1);
    case Kind::Reserved:
      return -1;
  }
  return 0;
}
