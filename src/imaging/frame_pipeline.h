// FramePipeline: the per-camera work state of CZintor::ProcessFrame.
//
// It holds what the chain reuses from frame to frame (filter tables, the
// hot-pixel filter's work buffers), built lazily when a setting or the frame
// size changes and never per frame, and the hooks through which the chain
// tells the open dialogs about values it changed. Constructing one is cheap.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "imaging/filter_tables.h"
#include "imaging/hot_pixel_filter.h"
#include "imaging/op_params.h"

class BandPool;

class FramePipeline {
 public:
  using AnalogDialogHook = std::function<void(int32_t control, int32_t value)>;
  using ImageDialogHook = std::function<void()>;

  // Row bands run on the process-wide pool.
  FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // Null runs every step on the calling thread; results are the same.
  void SetPool(BandPool* pool) { context_.pool = pool; }
  BandPool* Pool() const { return context_.pool; }
  // The second parameter of the pixel operations the chain runs.
  OpContext* Context() { return &context_; }
  HotPixelFilter& HotPixels() { return hotPixels_; }

  // Called from the frame thread after the automatic iris wrote the gain
  // (control 1015) or exposure (control 1027), and after automatic white
  // balance or gray coefficients changed the image settings. The dialogs
  // install them while open and clear them (empty function) when closing.
  void SetAnalogDialogHook(AnalogDialogHook hook);
  void SetImageDialogHook(ImageDialogHook hook);
  void NotifyAnalogDialog(int32_t control, int32_t value);
  void NotifyImageDialog();

 private:
  FilterTables tables_;
  HotPixelFilter hotPixels_;
  OpContext context_;
  std::mutex hookLock_;
  AnalogDialogHook analogHook_;
  ImageDialogHook imageHook_;
};
