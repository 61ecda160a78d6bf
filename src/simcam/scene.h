// What the simulated sensor looks at. A scene gives the light that each site
// of the pixel array receives through its filter, as a 12-bit value at unity
// gain and the default exposure.
#pragma once

#include <cstdint>
#include <functional>

namespace simcam {

enum class FilterColour : uint8_t { Red, Green, Blue, Clear };

inline constexpr uint16_t kFullScale = 4095;

class Scene {
 public:
  virtual ~Scene() = default;
  // Column and row of the active array, 0..3855 and 0..2763.
  virtual uint16_t Light(int32_t column, int32_t row, FilterColour filter) const = 0;
};

// Colour filter of the colour sensor: green and red on even rows, blue and
// green on odd rows, starting with green at the origin.
FilterColour BayerFilterAt(int32_t column, int32_t row);

// The default test chart: colour and gray patches on top, a gray ramp in the
// middle, fine line pairs and a checkerboard below, and a white square in the
// top-left corner that shows the orientation.
class TestChart : public Scene {
 public:
  uint16_t Light(int32_t column, int32_t row, FilterColour filter) const override;
};

// A scene given by a function, for tests that want to know every sample.
class FunctionScene : public Scene {
 public:
  using Function = std::function<uint16_t(int32_t column, int32_t row, FilterColour filter)>;
  explicit FunctionScene(Function function) : function_(std::move(function)) {}
  uint16_t Light(int32_t column, int32_t row, FilterColour filter) const override {
    return function_(column, row, filter);
  }

 private:
  Function function_;
};

}  // namespace simcam
