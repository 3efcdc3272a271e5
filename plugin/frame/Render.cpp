#include "plugin/frame/Render.h"

#include <mutex>
#include <utility>

#include "plugin/frame/Dispatch.h"
#include "plugin/frame/Formats.h"
#include "plugin/settings/GrainSetup.h"
#include "plugin/gpu/GrainTables.h"
#include "plugin/gpu/PooledMemory.h"
#include "plugin/frame/Identity.h"
#include "plugin/frame/PackedFrame.h"
#include "plugin/SharedRecord.h"
#include "plugin/settings/ParamAt.h"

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

WindowOffsets readWindowOffsets(const InstanceParams& p, double t, const FrameParams& f) {
  const ParamAt at{t};
  WindowOffsets o;
  o.inResolution = f.inResolution;
  o.outResolution = f.outResolution;
  if (o.inResolution == kFormatCustomSize) {
    o.sourceWidthOffset = at(p.m_SourceWidthOffset);
    o.sourceHeightOffset = at(p.m_SourceHeightOffset);
  }
  if (o.outResolution == kFormatCustomSize) {
    o.targetWidthOffset = at(p.m_TargetWidthOffset);
    o.targetHeightOffset = at(p.m_TargetHeightOffset);
  }
  return o;
}

}  // namespace

bool gpuReady() {
  std::lock_guard<std::mutex> guard(gRenderGuard);
  return gRenderSettings.gpuReady != 0;
}

void renderFrame(const InstanceParams& p, double time, OfxPointD renderScale, const OFX::Image& source,
                 OFX::Image& destination, int componentCount, PackedBuffers& buffers) {
  PackedFrame frame(&source, destination, componentCount, buffers);
  RenderSettings rs = sharedRecord();
  rs.componentCount = componentCount;
  rs.frameWidth = frame.width();
  rs.frameHeight = frame.height();

  Pipeline pipeline = Pipeline::Copy;
  if (rs.gpuReady) {
    const FrameParams f = readFrameParams(p, time, frame.width(), frame.height(), renderScale);
    settleGeometry(rs, frame.width(), frame.height(), f.sizes);
    if (rs.resizeMode != 0) placeWindows(rs, readWindowOffsets(p, time, f));
    applyEnhancement(rs, chooseEnhancement(f.enhancement));
    GrainTableJob grain;
    if (!passesUnchanged(p, time, f.stages, rs, grain)) {
      // Repacking, where the host's images need it, runs before the guard:
      // renders of other instances go on meanwhile.
      const float* packedSource = frame.source();
      float* packedDestination = frame.destination();
      stage::SharedTables tables;
      {
        std::lock_guard<std::mutex> guard(gRenderGuard);
        // A construction may have changed the GPU set-up since the snapshot;
        // the shared grain planes are filled for this frame from here on,
        // and copied to the devices the pipeline will use.
        takeSharedSetUp(rs);
        fillGrainPlanes(grain, rs);
        if (rs.gpuReady) pipeline = choosePipeline(rs);
        if (pipeline != Pipeline::Copy) {
          noteRenderDevice(rs.gpuPrimary);
          tables = stage::uploadSharedTables(rs);
          for (const stage::DeviceTables& t : tables.devices) noteRenderDevice(t.device);
        }
      }
      // The pipeline reads its own copies: renders of other instances take
      // the guard meanwhile.
      if (pipeline != Pipeline::Copy) runPipeline(pipeline, packedSource, packedDestination, rs, std::move(tables));
    }
  }
  if (pipeline == Pipeline::Copy)
    frame.copySource();
  else
    frame.finish();
}

}  // namespace qv
