#include "plugin/frame/Render.h"

#include <mutex>

#include "pipelines/Pipelines.h"
#include "plugin/frame/Dispatch.h"
#include "plugin/frame/Formats.h"
#include "plugin/settings/GrainSetup.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/frame/Identity.h"
#include "plugin/frame/PackedFrame.h"
#include "plugin/SharedRecord.h"

namespace qv {

namespace {

RenderSettings sharedRecord() {
  std::lock_guard<std::mutex> guard(gRenderGuard);
  return gRenderSettings;
}

// Caller holds gRenderGuard. The fields that instance construction and the
// GPU reactions own, as they stand now: the GPU slots and readiness, the
// grain depth and the shared tables.
void takeSharedSetUp(RenderSettings& rs) {
  const RenderSettings& g = gRenderSettings;
  rs.gpuPrimary = g.gpuPrimary;
  rs.gpuSecond = g.gpuSecond;
  rs.gpuThird = g.gpuThird;
  rs.gpuCount = g.gpuCount;
  rs.gpuSelection = g.gpuSelection;
  rs.gpuReady = g.gpuReady;
  rs.grainDepth = g.grainDepth;
  rs.grainTableMask = g.grainTableMask;
  rs.m_table = g.m_table;
  rs.grainPlanePositiveRed = gGrainPlanes.plane[kRedPositive];
  rs.grainPlaneNegativeRed = gGrainPlanes.plane[kRedNegative];
  rs.grainPlanePositiveGreen = gGrainPlanes.plane[kGreenPositive];
  rs.grainPlaneNegativeGreen = gGrainPlanes.plane[kGreenNegative];
  rs.grainPlanePositiveBlue = gGrainPlanes.plane[kBluePositive];
  rs.grainPlaneNegativeBlue = gGrainPlanes.plane[kBlueNegative];
}

WindowOffsets readWindowOffsets(const InstanceParams& p, double t) {
  WindowOffsets o;
  o.inResolution = p.m_InResolution->getValueAtTime(t);
  o.outResolution = p.m_OutResolution->getValueAtTime(t);
  if (o.inResolution == kFormatCustomSize) {
    o.sourceWidthOffset = p.m_SourceWidthOffset->getValueAtTime(t);
    o.sourceHeightOffset = p.m_SourceHeightOffset->getValueAtTime(t);
  }
  if (o.outResolution == kFormatCustomSize) {
    o.targetWidthOffset = p.m_TargetWidthOffset->getValueAtTime(t);
    o.targetHeightOffset = p.m_TargetHeightOffset->getValueAtTime(t);
  }
  return o;
}

}  // namespace

bool gpuReady() {
  std::lock_guard<std::mutex> guard(gRenderGuard);
  return gRenderSettings.gpuReady != 0;
}

void renderFrame(const InstanceParams& p, double time, const OFX::Image& source, OFX::Image& destination,
                 int componentCount) {
  PackedFrame frame(&source, destination, componentCount);
  RenderSettings rs = sharedRecord();
  rs.componentCount = componentCount;
  rs.frameWidth = frame.width();
  rs.frameHeight = frame.height();

  Pipeline pipeline = Pipeline::Copy;
  if (rs.gpuReady) {
    const FrameParams f = readFrameParams(p, time);
    settleGeometry(rs, frame.width(), frame.height(), f.sizes);
    if (rs.resizeMode != 0) placeWindows(rs, readWindowOffsets(p, time));
    applyEnhancement(rs, chooseEnhancement(f.enhancement));
    GrainTableJob grain;
    if (!passesUnchanged(p, time, f.stages, rs, grain)) {
      std::lock_guard<std::mutex> guard(gRenderGuard);
      // A construction may have changed the GPU set-up since the snapshot;
      // the shared grain planes are filled for this frame from here on.
      takeSharedSetUp(rs);
      fillGrainPlanes(grain, rs);
      if (rs.gpuReady) pipeline = choosePipeline(rs);
      // The pipeline uploads the shared planes, so it runs under the guard;
      // it makes no host call.
      if (pipeline != Pipeline::Copy) runPipeline(pipeline, frame.source(), frame.destination(), rs);
    }
  }
  if (pipeline == Pipeline::Copy) copyFrame(frame.source(), frame.destination(), rs);
  frame.finish();
}

}  // namespace qv
