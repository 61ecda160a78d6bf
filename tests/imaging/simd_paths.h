// Runs a test once per vector path this processor supports, so every
// kernel path is checked against the plain reference kernels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/simd_path.h"

inline std::vector<SimdPath> SimdPathsOfThisMachine() {
  std::vector<SimdPath> paths;
  for (SimdPath p : {SimdPath::kScalar, SimdPath::kSse2, SimdPath::kAvx2, SimdPath::kAvx512})
    if (p <= SupportedSimdPath()) paths.push_back(p);
  return paths;
}

inline std::string SimdPathTestName(const testing::TestParamInfo<SimdPath>& info) {
  return SimdPathName(info.param);
}

// Fixture base: the parameter's path while the test runs, the one before after it.
template <class Base = testing::Test>
class OnSimdPath : public Base, public testing::WithParamInterface<SimdPath> {
 protected:
  void SetUp() override {
    Base::SetUp();
    ASSERT_EQ(SetSimdPath(GetParam()), GetParam());
  }
  void TearDown() override {
    SetSimdPath(before_);
    Base::TearDown();
  }

 private:
  SimdPath before_ = ActiveSimdPath();
};

#define ZINTOR_ON_EVERY_SIMD_PATH(Suite) \
  INSTANTIATE_TEST_SUITE_P(Paths, Suite, testing::ValuesIn(SimdPathsOfThisMachine()), SimdPathTestName)
