// FramePipeline: the per-frame image chain of a camera.
//
// Process runs one frame from its settings copy and the camera's images; it
// reaches the camera only through a PipelineHost. The object holds what the chain reuses from frame to frame (filter tables, the
// hot-pixel filter's work buffers), built lazily when a setting or the frame
// size changes and never per frame, and the hooks through which the chain
// tells the open dialogs about values it changed. Constructing one is cheap.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "imaging/filter_tables.h"
#include "imaging/frame_settings.h"
#include "imaging/hot_pixel_filter.h"
#include "imaging/sharpen.h"
#include "imaging/op_params.h"
#include "imaging/pipeline_host.h"
#include "imaging/white_balance.h"
#include "platform/critical_section.h"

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

  // One frame, in place on the images of its colour mode. `maskLock` is held
  // around the flat-field and defect corrections only. Results the automatic
  // functions choose apply to the rest of this frame and go to `host`.
  void Process(FrameSettings frame, const PipelineImages& images, platform::CriticalSection& maskLock,
               PipelineHost& host);

  // Called from the frame thread after the automatic iris wrote the gain
  // (control 1015) or exposure (control 1027), and after automatic white
  // balance or gray coefficients changed the image settings. The dialogs
  // install them while open and clear them (empty function) when closing.
  void SetAnalogDialogHook(AnalogDialogHook hook);
  void SetImageDialogHook(ImageDialogHook hook);
  void NotifyAnalogDialog(int32_t control, int32_t value);
  void NotifyImageDialog();

 private:
  bool FilterHotPixels(const FrameSettings& frame, CDibImage& raw, int32_t phase, const BandBody* follow,
                       FollowOrder order, RawPrologue* prologue);
  void ConvertBayerGray(FrameGraySettings& gray, PipelineHost& host, CDibImage& raw, int32_t phase);
  void ProcessGray(FrameSettings& frame, const PipelineImages& images, PipelineHost& host, CDibImage& raw,
                   int32_t phase);
  void ApplyFilters(const FrameImageSettings& image, CDibImage* sharpenSource, CDibImage& output, int32_t mode);

  FilterTables tables_;
  HotPixelFilter hotPixels_;
  std::vector<BayerSums> bandSums_;  // per band of raw rows, for automatic white balance
  BandSharpenWork sharpenWork_;
  OpContext context_;
  std::mutex hookLock_;
  AnalogDialogHook analogHook_;
  ImageDialogHook imageHook_;
};
