// Placeholder until the frame pipeline lands.
#pragma once
class CZintor;
class FramePipeline {
 public:
  FramePipeline() = default;
};
