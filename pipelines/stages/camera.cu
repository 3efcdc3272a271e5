#include "pipelines/stages/camera.h"

#include "gpu/colour/exposure_launch.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

void exposure(const ImageView& image, const RenderSettings& s) {
  if (!exposureRuns(s) || image.pixels() == 0) return;
  const auto launch = s.exposureMode == 2 ? colour::exposure_log : colour::exposure_linear_gamma;
  require(launch(image.data, image.width, image.height, s.exposureGain, image.channels), "exposure");
  endOfStage("exposure");
}

void softClips(const ImageView& image, const RenderSettings& s) {
  if (image.pixels() == 0) return;
  if (cameraSoftClipRuns(s)) {
    require(colour::highlights_shadows_Kernel(image.data, image.width, image.height, image.channels, s.inputGamut,
                                              s.cameraHighlightsCeiling, s.cameraHighlightsRecover,
                                              s.cameraShadowsCeiling, s.cameraShadowsRecover),
            "camera soft clip");
  }
  if (negativeSoftClipRuns(s)) {
    require(colour::highlights_shadows_Kernel(image.data, image.width, image.height, image.channels, s.inputGamut,
                                              s.vozoHighlightCeiling, s.vozoHighlightCompress, s.vozoShadowFloor,
                                              s.vozoShadowExpand),
            "negative soft clip");
  }
  endOfStage("soft clips");
}

}  // namespace qv::stage
