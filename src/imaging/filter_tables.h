// FilterTables: lookup tables of the image filters, built when a setting
// changes and kept until it changes again. One set belongs to each camera's
// frame pipeline; operations run without one build a set per call.
//
// 16-bit tables have 65536 entries so every stored word, including values
// above the significant range, maps without a range check. A returned table
// stays valid until the same kind of table is asked for another setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t kWordTableSize = 65536;
inline constexpr int32_t kNeutralGamma = 100;
inline constexpr int32_t kByteTableSize = 256;

// Gamma exponent code: above 100 each 10 adds one to the exponent, below it
// the exponent is gamma / 100.
double GammaExponent(int32_t gamma);
// Brightness factor in single precision: 1 - |b| / 255 darker, 1 + 10 b / 255 brighter.
float BrightnessFactor(int32_t brightness);

// Hue/saturation's reciprocals are kHueReciprocalNumerator / C.
inline constexpr int32_t kHueReciprocalNumerator = 0xFF0000;

// Hue/saturation's chroma scale in 65536ths: S(c) = (c x scale + 0x8000) >> 16.
int32_t ChromaScale(int32_t saturation);

class FilterTables {
 public:
  // 8-bit tables; colour images limit the gamma exponent to 0.001..99.999.
  const uint8_t* Gamma8(int32_t gamma, bool limitExponent);
  const uint8_t* Contrast8(int32_t contrast);
  const uint8_t* Brightness8(int32_t brightness);
  // Word tables for samples with `bits` significant bits (8..16).
  const uint16_t* Gamma16(int32_t gamma, int32_t bits);
  const uint16_t* Contrast16(int32_t contrast, int32_t bits);
  const uint16_t* Brightness16(int32_t brightness, int32_t bits);
  // Gamma, then contrast, then brightness as one table, each skipped when
  // neutral (100, 0, 0): every sample value maps through the three tables
  // in turn, so one lookup gives what the three filters give.
  const uint8_t* ToneCurve8(int32_t gamma, int32_t contrast, int32_t brightness, bool limitExponent);
  const uint16_t* ToneCurve16(int32_t gamma, int32_t contrast, int32_t brightness, int32_t bits);
  // The curve as it follows hue/saturation, whose results are 8-bit values
  // v: ToneCurve8(v) of colour images, or ToneCurve16(v << (hueBits - 8))
  // with the curve's `bits` (hue/saturation limits its own to 8..16).
  const int32_t* AfterHue8(int32_t gamma, int32_t contrast, int32_t brightness);
  const int32_t* AfterHue16(int32_t gamma, int32_t contrast, int32_t brightness, int32_t bits, int32_t hueBits);
  // Hue/saturation: chroma scale S(c) for c = 0..255, and kHueReciprocalNumerator / C.
  const int32_t* Chroma(int32_t saturation);
  const int32_t* Reciprocals();

 private:
  template <typename Value>
  struct Table {
    bool built = false;
    int64_t key = 0;
    std::vector<Value> values;
  };
  // The table for `key`, refilled by fill(values) when the key changed.
  template <typename Value, typename Fill>
  static const Value* Lookup(Table<Value>& table, int64_t key, size_t size, Fill fill);

  Table<uint8_t> grayGamma8_, colorGamma8_, contrast8_, brightness8_, curve8_;
  Table<uint16_t> gamma16_, contrast16_, brightness16_, curve16_;
  Table<int32_t> chroma_, reciprocals_, afterHue_;
};
