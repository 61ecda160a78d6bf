// The numbered filter-value table behind SetFilterValue/GetFilterValue.
#include "camera/zintor.h"
#include "device/zintor_7200kvnxr_sdk.h"

namespace {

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

struct FilterEntry {
  int32_t id;
  Kind kind;
  Setting CZintor::*field;
  int32_t min;
  int32_t max;
  uint16_t reg;  // sensor register of a colour gain
};

constexpr FilterEntry kFilters[] = {
    {1, Kind::Stored, &CZintor::brightness, -255, 255, 0},
    {2, Kind::Stored, &CZintor::contrast, -127, 127, 0},
    {3, Kind::Stored, &CZintor::hue, -360, 360, 0},
    {4, Kind::Stored, &CZintor::saturation, -255, 255, 0},
    {5, Kind::Stored, &CZintor::sharpness, 0, 30, 0},
    {6, Kind::PackedGains, nullptr, 0, 0, 0},
    {7, Kind::Stored, &CZintor::bayerGainRed, 0, 400, 0},
    {8, Kind::Stored, &CZintor::bayerGainGreen, 0, 400, 0},
    {9, Kind::Stored, &CZintor::bayerGainBlue, 0, 400, 0},
    {10, Kind::AnyFlag, &CZintor::bayerGainAuto, 0, 0, 0},
    {11, Kind::Stored, &CZintor::gamma, 0, 200, 0},
    {12, Kind::Stored, &CZintor::bayerMode, 0, 3, 0},
    {13, Kind::GlobalGain, &CZintor::globalGain, 0, 0, 0},
    {14, Kind::ColorGain, &CZintor::gainRed, 0, 0, sensor::kRegGainRed},
    {15, Kind::ColorGain, &CZintor::gainGreen1, 0, 0, sensor::kRegGainGreen1},
    {16, Kind::ColorGain, &CZintor::gainGreen2, 0, 0, sensor::kRegGainGreen2},
    {17, Kind::ColorGain, &CZintor::gainBlue, 0, 0, sensor::kRegGainBlue},
    {18, Kind::Exposure, &CZintor::exposureLines, 0, 0, 0},
    {19, Kind::Stored, &CZintor::grayMode, 0, 2, 0},
    {20, Kind::Stored, &CZintor::grayGainR, 0, 255, 0},
    {21, Kind::Stored, &CZintor::grayGainG1, 0, 255, 0},
    {22, Kind::Stored, &CZintor::grayGainG2, 0, 255, 0},
    {23, Kind::Stored, &CZintor::grayGainB, 0, 255, 0},
    {24, Kind::Stored, &CZintor::grayOffsetR, -255, 255, 0},
    {25, Kind::Stored, &CZintor::grayOffsetG1, -255, 255, 0},
    {26, Kind::Stored, &CZintor::grayOffsetG2, -255, 255, 0},
    {27, Kind::Stored, &CZintor::grayOffsetB, -255, 255, 0},
    {28, Kind::Stored, &CZintor::grayGainAuto, 0, 1, 0},
    {100, Kind::Peltier, nullptr, 0, 0, 0},
    {101, Kind::Temperature, nullptr, 0, 0, 0},
    {102, Kind::Flag, &CZintor::dotFilter, 0, 1, 0},
    {103, Kind::Flag, &CZintor::maskFilter, 0, 1, 0},
    {104, Kind::Reserved, nullptr, 0, 0, 0},
};

const FilterEntry* FindFilter(int32_t id) {
  for (const FilterEntry& entry : kFilters) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

}  // namespace

int32_t CZintor::SetFilterValue(int32_t id, int32_t value) {
  if (!CheckReady()) return 0;
  const FilterEntry* entry = FindFilter(id);
  if (entry == nullptr || entry->kind == Kind::Temperature) {
    PushError(ZINTOR_ERR_ARGUMENT);
    return 0;
  }
  auto outOfRange = [&](int32_t min, int32_t max) {
    if (value >= min && value <= max) return false;
    PushError(ZINTOR_ERR_ARGUMENT);
    return true;
  };
  switch (entry->kind) {
    case Kind::Stored:
    case Kind::Flag:
      if (outOfRange(entry->min, entry->max)) return 0;
      this->*entry->field = (entry->kind == Kind::Flag) ? (value != 0) : value;
      return 1;
    case Kind::AnyFlag:
      this->*entry->field = value != 0 ? 1 : 0;
      return 1;
    case Kind::PackedGains:
      bayerGainRed = value & 0xFF;
      bayerGainGreen = (value >> 8) & 0xFF;
      bayerGainBlue = (value >> 16) & 0xFF;
      return 1;
    case Kind::GlobalGain:
      if (outOfRange(device->GetMinGlobalGain(), device->GetMaxGlobalGain())) return 0;
      globalGain = gainGreen1 = gainRed = gainBlue = gainGreen2 = value;
      device->SetGlobalGain(value);
      return 1;
    case Kind::ColorGain: {
      uint8_t min = 0, max = 0;
      device->GetMinColorGain(entry->reg, &min);
      device->GetMaxColorGain(entry->reg, &max);
      if (outOfRange(min, max)) return 0;
      this->*entry->field = value;
      device->SetColorGain(entry->reg, value);
      return 1;
    }
    case Kind::Exposure:
      if (outOfRange(kMinExposureLines, device->GetMaxExposureLines())) return 0;
      exposureLines = value;
      device->SetExposureLines(static_cast<uint16_t>(value));
      return 1;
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
    case Kind::AnyFlag:
      return this->*entry->field;
    case Kind::PackedGains:
      return (bayerGainRed & 0xFF) + (bayerGainGreen & 0xFF) * 256 + (bayerGainBlue & 0xFF) * 65536;
    case Kind::GlobalGain:
      return device->GetGlobalGain() & 0x7F;
    case Kind::ColorGain: {
      uint8_t gain = 0;
      device->GetColorGain(entry->reg, &gain);
      return gain & 0x7F;
    }
    case Kind::Exposure: {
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
