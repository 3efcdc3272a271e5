#pragma once
// The frame geometry, the spatial enhancement and the choice of pipeline of
// a render, as functions of the render record and of the parameter values
// read for the render, and the call of the chosen pipeline with a copy of
// the record.
#include <functional>
#include <stdexcept>
#include <string>

#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/shared_tables.h"

namespace qv {

// ---- Frame geometry

// The four region sizes as the resolution choices give them (a format's, the
// frame's or the size parameters'), before any clamping.
struct RegionSizes {
  int sourceWidth = 0;
  int sourceHeight = 0;
  int targetWidth = 0;
  int targetHeight = 0;
};

// The frame and the region sizes: frameWidth and frameHeight; each size
// clamped from above to the frame and from below to 1 (in the record only:
// the parameters keep their values); resizeMode 2 when the source is larger than the target in
// some dimension, 1 when it is smaller in some dimension and larger in none,
// else 0, where all four sizes become the frame's.
void settleGeometry(RenderSettings& rs, int frameWidth, int frameHeight, const RegionSizes& sizes);

// The window offset fields of a resizing render: the source region's
// position in the frame is the user's (SourceWidthOffset, SourceHeightOffset)
// when inResolution is "Custom Size", else centred; the target's is
// 1 - TargetWidthOffset and 1 - TargetHeightOffset when outResolution is
// "Custom Size", else centred. Offsets the format does not use may be left 0.
struct WindowOffsets {
  int inResolution = 0;
  int outResolution = 0;
  double sourceWidthOffset = 0.0;
  double sourceHeightOffset = 0.0;
  double targetWidthOffset = 0.0;
  double targetHeightOffset = 0.0;
};
void placeWindows(RenderSettings& rs, const WindowOffsets& offsets);

// ---- Spatial enhancement

// The enhancement controls: the enhancer of the resize group
// (SpatialEnhancement, with HorizontalEnhancer and VerticalEnhancer) wins
// over the one of the grain group (SpatialEnhancer, with HorizontalDetails
// and VerticalDetails) whenever it is chosen. `horizontal` and `vertical`
// are the amounts of the chosen enhancer.
struct EnhancementControls {
  int spatialEnhancement = 0;
  int spatialEnhancer = 0;
  double horizontal = 0.0;
  double vertical = 0.0;
};

// The active enhancement: mode 0 none, 1 "Textures & Details", 2 "Details
// only"; an enhancer whose two amounts are both 0 (as stored, in single
// precision) is inactive. The render and the identity test judge by it alike.
struct Enhancement {
  int mode = 0;
  float horizontal = 0.0f;
  float vertical = 0.0f;
};
Enhancement chooseEnhancement(const EnhancementControls& controls);

// enhanceMode, enhanceSelection, enhanceHorizontal and enhanceVertical.
void applyEnhancement(RenderSettings& rs, const Enhancement& e);

// ---- Pipelines

enum class Pipeline {
  Copy,  // the source passes unchanged
  SameSize,
  SameSizeGrain,
  SameSizeTextures,
  SameSizeDetails,
  Downscale,
  Upscale,
  UpscaleDetails,
};
const char* pipelineName(Pipeline pipeline);

// The pipeline a finished record calls for: by resizeMode, then the
// enhancement, then grain; Copy for a same-size frame that no stage touches.
Pipeline choosePipeline(const RenderSettings& rs);

// A pipeline that could not render its frame (any failure but memory).
class PipelineFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `pipeline` on the packed frame with a copy of `rs` and the device
// copies of the shared tables, which it hands over (Copy copies). A
// pipeline's std::bad_alloc passes unchanged; any other exception leaves as
// PipelineFailure with its text.
void runPipeline(Pipeline pipeline, const float* source, float* destination, const RenderSettings& rs,
                 stage::SharedTables tables);

// For tests: a function told of every pipeline call, before the pipeline
// runs, with the record copy the pipeline receives (copies of the source are
// not pipeline calls). An exception it throws is taken as the pipeline's.
// Set or cleared (empty) only while no render runs.
using PipelineObserver = std::function<void(Pipeline, const RenderSettings&)>;
void setPipelineObserver(PipelineObserver observer);

}  // namespace qv
