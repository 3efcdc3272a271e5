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

namespace {

void cameraClip(const ImageView& image, const RenderSettings& s) {
  if (!cameraSoftClipRuns(s)) return;
  require(colour::highlights_shadows_Kernel(image.data, image.width, image.height, image.channels, s.inputGamut,
                                            s.cameraHighlightsCeiling, s.cameraHighlightsRecover,
                                            s.cameraShadowsCeiling, s.cameraShadowsRecover),
          "camera soft clip");
}

void negativeClip(const ImageView& image, const RenderSettings& s) {
  if (!negativeSoftClipRuns(s)) return;
  require(colour::highlights_shadows_Kernel(image.data, image.width, image.height, image.channels, s.inputGamut,
                                            s.vozoHighlightCeiling, s.vozoHighlightCompress, s.vozoShadowFloor,
                                            s.vozoShadowExpand),
          "negative soft clip");
}

}  // namespace

void softClips(const ImageView& image, const RenderSettings& s) {
  if (image.pixels() == 0) return;
  cameraClip(image, s);
  negativeClip(image, s);
  endOfStage("soft clips");
}

void cameraSoftClip(const ImageView& image, const RenderSettings& s) {
  if (image.pixels() == 0) return;
  cameraClip(image, s);
  endOfStage("camera soft clip");
}

void negativeSoftClip(const ImageView& image, const RenderSettings& s) {
  if (image.pixels() == 0) return;
  negativeClip(image, s);
  endOfStage("negative soft clip");
}

}  // namespace qv::stage
