/*
 * Turns each filter setting into a table with one entry per sample value, so that a filter costs
 * one lookup per pixel. Every public table method passes its own table, a key packed from the
 * settings and a fill function to one cache routine, which reruns the fill only when the key
 * changes. The combined curves are composed from the single-step tables, and the tables for use
 * after hue/saturation are sampled from those curves. Each table remembers one setting, and
 * nothing here locks, so calls on one set must not overlap.
 */
#include "imaging/filter_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/op_params.h"

namespace {

constexpr double kMinColorExponent = 0.001;
constexpr double kMaxColorExponent = 99.999;
constexpr int32_t kMaxSaturation = 255;

// Masking b keeps the sign extension of a negative value out of the upper half, where a is stored.
int64_t Key(int64_t a, int64_t b) { return (a << 32) ^ (b & 0xFFFFFFFF); }

// Limits in 64 bits before narrowing, so 300 with top 255 gives 255 and does not wrap to 44.
template <typename Value>
Value Clamp(int64_t v, int64_t top) {
  return static_cast<Value>(std::clamp<int64_t>(v, 0, top));
}

}  // namespace

// The two branches have different slopes around 100: 99 gives 0.99, 101 gives 1.1 and 110 gives 2.
double GammaExponent(int32_t gamma) { return gamma > 100 ? (gamma - 100) / 10.0 + 1 : gamma / 100.0; }

// -255 gives 0 and 255 gives 11. Below -255 the factor turns negative, which the table builders
// clamp to 0.
float BrightnessFactor(int32_t brightness) {
  if (brightness < 0) return static_cast<float>(1 - std::abs(brightness) / 255.0);
  return static_cast<float>(1 + brightness * 10 / 255.0);
}

template <typename Value, typename Fill>
const Value* FilterTables::Lookup(Table<Value>& table, int64_t key, size_t size, Fill fill) {
  // The built flag is needed because a new table's key is 0, which is also a real key, for example
  // that of the reciprocals.
  if (!table.built || table.key != key || table.values.size() != size) {
    table.values.resize(size);
    fill(table.values.data());
    table.key = key;
    table.built = true;
  }
  return table.values.data();
}

const uint8_t* FilterTables::Gamma8(int32_t gamma, bool limitExponent) {
  // Grey and colour need separate tables since the key holds gamma alone. At gamma 0 the grey
  // exponent is 0 and every entry is 255, while colour uses 0.001 and keeps entry 0 at 0.
  return Lookup(limitExponent ? colorGamma8_ : grayGamma8_, gamma, kByteTableSize, [&](uint8_t* t) {
    double e = GammaExponent(gamma);
    if (limitExponent) e = std::clamp(e, kMinColorExponent, kMaxColorExponent);
    for (int i = 0; i < kByteTableSize; ++i)
      t[i] = Clamp<uint8_t>(static_cast<int64_t>(std::pow(i / 255.0, e) * 255), 255);
  });
}

const uint8_t* FilterTables::Contrast8(int32_t contrast) {
  return Lookup(contrast8_, contrast, kByteTableSize, [&](uint8_t* t) {
    const int32_t c = contrast;
    for (int i = 0; i < kByteTableSize; ++i) {
      // A positive c cuts c values off each end and stretches the rest: c = 28 has slope 256 / 200
      // = 1.28, so 128 stays 128. A negative c reaches only the last branch and flattens: -64 maps
      // 0 to 42 and 255 to 212. At c = 128 the first two branches cover every i, so the zero
      // divisor is not evaluated.
      if (i < c)
        t[i] = 0;
      else if (i > 255 - c)
        t[i] = 255;
      else
        t[i] = Clamp<uint8_t>(static_cast<int64_t>(256.0 / (256 - 2 * c) * (i - c)), 255);
    }
  });
}

const uint8_t* FilterTables::Brightness8(int32_t brightness) {
  return Lookup(brightness8_, brightness, kByteTableSize, [&](uint8_t* t) {
    const float factor = BrightnessFactor(brightness);
    for (int v = 0; v < kByteTableSize; ++v)
      t[v] = Clamp<uint8_t>(static_cast<int64_t>(static_cast<float>(v) * factor), 255);
  });
}

const uint16_t* FilterTables::Gamma16(int32_t gamma, int32_t bits) {
  // Limited before the key is formed, so all depths that limit to the same value share one table.
  bits = LimitSignificantBits(bits);
  return Lookup(gamma16_, Key(gamma, bits), kWordTableSize, [&](uint16_t* t) {
    const double e = GammaExponent(gamma);
    const int32_t n = 1 << bits, top = n - 1;
    for (int i = 0; i < n; ++i)
      t[i] = Clamp<uint16_t>(static_cast<int64_t>(std::pow(i / static_cast<double>(n), e) * top), top);
    // Words above the significant range take the last computed value; at 16 bits this range is
    // empty.
    std::fill(t + n, t + kWordTableSize, t[n - 1]);
  });
}

const uint16_t* FilterTables::Contrast16(int32_t contrast, int32_t bits) {
  bits = LimitSignificantBits(bits);
  return Lookup(contrast16_, Key(contrast, bits), kWordTableSize, [&](uint16_t* t) {
    // The 8-bit contrast setting is scaled to the sample depth: 28 at 12 bits becomes 448 of 4096,
    // again a slope of 1.28.
    const int64_t n = int64_t{1} << bits, c = static_cast<int64_t>(contrast) << (bits - 8);
    for (int64_t i = 0; i < n; ++i) {
      if (i < c)
        t[i] = 0;
      else if (i > n - c - 1)
        t[i] = static_cast<uint16_t>(n - 1);
      else
        t[i] = Clamp<uint16_t>(static_cast<int64_t>(static_cast<double>(n) / static_cast<double>(n - 2 * c) * (i - c)),
                               n - 1);
    }
    std::fill(t + n, t + kWordTableSize, static_cast<uint16_t>(n - 1));
  });
}

const uint16_t* FilterTables::Brightness16(int32_t brightness, int32_t bits) {
  bits = LimitSignificantBits(bits);
  return Lookup(brightness16_, Key(brightness, bits), kWordTableSize, [&](uint16_t* t) {
    const float factor = BrightnessFactor(brightness);
    const int64_t top = (int64_t{1} << bits) - 1;
    // The formula runs over all words, without a constant tail: at 12 bits and brightness -128,
    // the word 5000 gives 2490, not the top value 4095.
    for (int v = 0; v < kWordTableSize; ++v)
      t[v] = Clamp<uint16_t>(static_cast<int64_t>(static_cast<float>(v) * factor), top);
  });
}

namespace {

// One key for the three settings of a curve and its depth flag.
int64_t CurveKey(int32_t gamma, int32_t contrast, int32_t brightness, int32_t depth) {
  // Each field gets 16 bits, and the masks stop negative settings from spilling into their
  // neighbours. Settings must fit 16 bits to stay distinct.
  return (static_cast<int64_t>(gamma & 0xFFFF) << 48) | (static_cast<int64_t>(contrast & 0xFFFF) << 32) |
         (static_cast<int64_t>(brightness & 0xFFFF) << 16) | (depth & 0xFFFF);
}

template <typename Value>
void Identity(Value* curve, int32_t size) {
  for (int32_t i = 0; i < size; ++i) curve[i] = static_cast<Value>(i);
}

// curve := table[curve], for each step that is not neutral.
template <typename Value>
void Then(Value* curve, int32_t size, const Value* table) {
  // No range check is needed, because the table has an entry for every number a Value can hold.
  for (int32_t i = 0; i < size; ++i) curve[i] = table[curve[i]];
}

}  // namespace

const uint8_t* FilterTables::ToneCurve8(int32_t gamma, int32_t contrast, int32_t brightness, bool limitExponent) {
  // The step tables are looked up first: each returned pointer stays valid
  // while the curve is built, since no other table of its kind is asked for.
  const uint8_t* g = gamma != kNeutralGamma ? Gamma8(gamma, limitExponent) : nullptr;
  const uint8_t* c = contrast != 0 ? Contrast8(contrast) : nullptr;
  const uint8_t* b = brightness != 0 ? Brightness8(brightness) : nullptr;
  // The depth flag is part of this key because grey and colour share curve8_, unlike their gamma
  // tables.
  return Lookup(curve8_, CurveKey(gamma, contrast, brightness, limitExponent), kByteTableSize, [&](uint8_t* t) {
    Identity(t, kByteTableSize);
    for (const uint8_t* step : {g, c, b})
      if (step) Then(t, kByteTableSize, step);
  });
}

const uint16_t* FilterTables::ToneCurve16(int32_t gamma, int32_t contrast, int32_t brightness, int32_t bits) {
  bits = LimitSignificantBits(bits);
  const uint16_t* g = gamma != kNeutralGamma ? Gamma16(gamma, bits) : nullptr;
  const uint16_t* c = contrast != 0 ? Contrast16(contrast, bits) : nullptr;
  const uint16_t* b = brightness != 0 ? Brightness16(brightness, bits) : nullptr;
  return Lookup(curve16_, CurveKey(gamma, contrast, brightness, bits), kWordTableSize, [&](uint16_t* t) {
    // With all three settings neutral this identity is the result, so words above the significant
    // range pass unchanged.
    Identity(t, kWordTableSize);
    for (const uint16_t* step : {g, c, b})
      if (step) Then(t, kWordTableSize, step);
  });
}

const int32_t* FilterTables::AfterHue8(int32_t gamma, int32_t contrast, int32_t brightness) {
  const uint8_t* curve = ToneCurve8(gamma, contrast, brightness, true);
  return Lookup(afterHue_, CurveKey(gamma, contrast, brightness, 0), kByteTableSize, [&](int32_t* t) {
    for (int v = 0; v < kByteTableSize; ++v) t[v] = curve[v];
  });
}

const int32_t* FilterTables::AfterHue16(int32_t gamma, int32_t contrast, int32_t brightness, int32_t bits,
                                        int32_t hueBits) {
  bits = LimitSignificantBits(bits);
  const int32_t down = LimitSignificantBits(hueBits) - 8;
  const uint16_t* curve = ToneCurve16(gamma, contrast, brightness, bits);
  const int32_t depth = bits << 8 | (down + 1);  // never 0, the 8-bit key
  return Lookup(afterHue_, CurveKey(gamma, contrast, brightness, depth), kByteTableSize, [&](int32_t* t) {
    // With hueBits 12, down is 4 and v = 200 reads curve[3200]. The largest index, 255 << 8 =
    // 65280, is still inside the table.
    for (int v = 0; v < kByteTableSize; ++v) t[v] = curve[v << down];
  });
}

int32_t ChromaScale(int32_t saturation) {
  // Saturation 0 gives 65536, which leaves chroma unchanged; the limits give 256 and 130816, so
  // the scale stays positive.
  return (std::clamp(saturation, -kMaxSaturation, kMaxSaturation) + 256) * 256;
}

const int32_t* FilterTables::Chroma(int32_t saturation) {
  saturation = std::clamp(saturation, -kMaxSaturation, kMaxSaturation);
  return Lookup(chroma_, saturation, kByteTableSize, [&](int32_t* t) {
    const int32_t scale = ChromaScale(saturation);
    // Results can exceed a byte: at saturation 255, c = 255 gives 509.
    for (int c = 0; c < kByteTableSize; ++c) t[c] = (c * scale + 0x8000) >> 16;
  });
}

const int32_t* FilterTables::Reciprocals() {
  return Lookup(reciprocals_, 0, kByteTableSize, [](int32_t* t) {
    // Zero chroma has no reciprocal, so its entry is set apart from the division; c = 255 gives
    // exactly 65536.
    t[0] = 0;
    for (int c = 1; c < kByteTableSize; ++c) t[c] = kHueReciprocalNumerator / c;
  });
}
