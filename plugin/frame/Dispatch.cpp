#include "plugin/frame/Dispatch.h"

#include <algorithm>
#include <new>
#include <utility>

#include "pipelines/Pipelines.h"
#include "pipelines/stages/runs.h"
#include "plugin/frame/Formats.h"

namespace qv {

void settleGeometry(RenderSettings& rs, int frameWidth, int frameHeight, const RegionSizes& sizes) {
  rs.frameWidth = frameWidth;
  rs.frameHeight = frameHeight;
  // The sizes arrive in their declared range (at the render scale); a size
  // below 1 would still ask for an empty or negative region: it counts as 1.
  const auto settle = [](int size, int frame) { return std::max(std::min(size, frame), 1); };
  rs.sourceWidth = settle(sizes.sourceWidth, frameWidth);
  rs.sourceHeight = settle(sizes.sourceHeight, frameHeight);
  rs.targetWidth = settle(sizes.targetWidth, frameWidth);
  rs.targetHeight = settle(sizes.targetHeight, frameHeight);
  if (rs.sourceWidth > rs.targetWidth || rs.sourceHeight > rs.targetHeight) {
    rs.resizeMode = 2;
  } else if (rs.sourceWidth < rs.targetWidth || rs.sourceHeight < rs.targetHeight) {
    rs.resizeMode = 1;
  } else {
    rs.resizeMode = 0;
    rs.sourceWidth = rs.targetWidth = frameWidth;
    rs.sourceHeight = rs.targetHeight = frameHeight;
  }
}

void placeWindows(RenderSettings& rs, const WindowOffsets& o) {
  rs.inResolution = o.inResolution;
  rs.outResolution = o.outResolution;
  const bool customSource = o.inResolution == kFormatCustomSize;
  rs.sourceWidthOffset = customSource ? static_cast<float>(o.sourceWidthOffset) : 0.5f;
  rs.sourceHeightOffset = customSource ? static_cast<float>(o.sourceHeightOffset) : 0.5f;
  const bool customTarget = o.outResolution == kFormatCustomSize;
  rs.targetWidthOffset = customTarget ? static_cast<float>(1.0 - o.targetWidthOffset) : 0.5f;
  rs.targetHeightOffset = customTarget ? static_cast<float>(1.0 - o.targetHeightOffset) : 0.5f;
}

Enhancement chooseEnhancement(const EnhancementControls& c) {
  Enhancement e;
  const int chosen = c.spatialEnhancement != 0 ? c.spatialEnhancement : c.spatialEnhancer;
  if (chosen == 0) return e;
  e.horizontal = static_cast<float>(c.horizontal);
  e.vertical = static_cast<float>(c.vertical);
  e.mode = e.horizontal != 0.0f || e.vertical != 0.0f ? chosen : 0;
  return e;
}

void applyEnhancement(RenderSettings& rs, const Enhancement& e) {
  rs.enhanceMode = rs.enhanceSelection = e.mode;
  rs.enhanceHorizontal = e.horizontal;
  rs.enhanceVertical = e.vertical;
}

const char* pipelineName(Pipeline pipeline) {
  switch (pipeline) {
    case Pipeline::Copy: return "copy";
    case Pipeline::SameSize: return "render_pipeline_same_size";
    case Pipeline::SameSizeGrain: return "render_pipeline_same_size_grain";
    case Pipeline::SameSizeTextures: return "render_pipeline_same_size_textures";
    case Pipeline::SameSizeDetails: return "render_pipeline_same_size_details";
    case Pipeline::Downscale: return "render_pipeline_downscale";
    case Pipeline::Upscale: return "render_pipeline_upscale";
    case Pipeline::UpscaleDetails: return "render_pipeline_upscale_details";
  }
  return "?";
}

Pipeline choosePipeline(const RenderSettings& rs) {
  const bool details = rs.enhanceMode == 2 || rs.enhanceSelection == 2;
  if (rs.resizeMode == 1) return details ? Pipeline::UpscaleDetails : Pipeline::Upscale;
  if (rs.resizeMode == 2) return Pipeline::Downscale;
  if (stage::enhancementRuns(rs)) {
    if (rs.enhanceMode == 1 || rs.enhanceSelection == 1) return Pipeline::SameSizeTextures;
    if (details) return Pipeline::SameSizeDetails;
    // Amounts without an enhancement mode: the frame is rendered without it.
  }
  if (stage::grainRuns(rs)) return Pipeline::SameSizeGrain;
  if (stage::frameUnchanged(rs)) return Pipeline::Copy;
  return Pipeline::SameSize;
}

namespace {

PipelineObserver& observer() {
  static PipelineObserver o;
  return o;
}

using PipelineFunction = void (*)(const float*, float*, RenderSettings, stage::SharedTables);

PipelineFunction functionOf(Pipeline pipeline) {
  switch (pipeline) {
    case Pipeline::Copy: break;
    case Pipeline::SameSize: return render_pipeline_same_size;
    case Pipeline::SameSizeGrain: return render_pipeline_same_size_grain;
    case Pipeline::SameSizeTextures: return render_pipeline_same_size_textures;
    case Pipeline::SameSizeDetails: return render_pipeline_same_size_details;
    case Pipeline::Downscale: return render_pipeline_downscale;
    case Pipeline::Upscale: return render_pipeline_upscale;
    case Pipeline::UpscaleDetails: return render_pipeline_upscale_details;
  }
  return nullptr;
}

}  // namespace

void setPipelineObserver(PipelineObserver o) { observer() = std::move(o); }

void runPipeline(Pipeline pipeline, const float* source, float* destination, const RenderSettings& rs,
                 stage::SharedTables tables) {
  const PipelineFunction run = functionOf(pipeline);
  if (!run) {
    copyFrame(source, destination, rs);
    return;
  }
  const RenderSettings copy = rs;
  try {
    if (observer()) observer()(pipeline, copy);
    run(source, destination, copy, std::move(tables));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const PipelineFailure&) {
    throw;
  } catch (const std::exception& e) {
    throw PipelineFailure(e.what());
  } catch (...) {
    throw PipelineFailure("unknown failure");
  }
}

}  // namespace qv
