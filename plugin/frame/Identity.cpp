/*
 * Decides whether a frame can be handed on untouched, from the cheapest evidence to the dearest.
 * The parameters are first read into a FrameParams, whose region sizes must agree before anything
 * else is asked. The enhancement choice is then written into a settings record, and the stage
 * switches are tested for neutral values. Only when that quick test fails are the full settings
 * and the grain set up, and the record's own stage test has the last word.
 */
#include "plugin/frame/Identity.h"

#include "pipelines/stages/runs.h"
#include "plugin/frame/Formats.h"
#include "plugin/settings/ParamAt.h"
#include "plugin/settings/ReadSettings.h"

namespace qv {

bool grainNeutral(const StageSwitches& s) { return s.grainBypass || s.sizeRGB == 0.0 || s.strengthRGB == 0.0; }

bool pitchNeutral(const StageSwitches& s) { return s.pitchBypass || s.ensemblePitch == 3.0; }

// The exact comparisons err toward the longer path: an exposure of 0.001 fails here, and
// passesUnchanged then lets the full record decide.
bool stagesNeutral(const StageSwitches& s) {
  return s.vozoBypass && s.printDisplayBypass && s.halationBypass && grainNeutral(s) && pitchNeutral(s) &&
         s.exposure == 0.0 && s.softClips == 0;
}

namespace {
// The region of one resolution choice: the frame's size for "Timeline", a
// format's or the size parameters' ("Custom Size") at the render scale.
void readRegion(const ParamAt& at, int format, const OFX::IntParam* widthParam, const OFX::IntParam* heightParam,
                int frameWidth, int frameHeight, OfxPointD renderScale, int& width, int& height) {
  if (format == kFormatTimeline) {
    width = frameWidth;
    height = frameHeight;
    return;
  }
  if (!regionSizeOf(format, frameWidth, frameHeight, width, height)) {
    width = at(widthParam);
    height = at(heightParam);
  }
  // Each axis takes its own scale: a width of 1001 at 0.5 is 500.5, so 501.
  width = sizeAtRenderScale(width, renderScale.x);
  height = sizeAtRenderScale(height, renderScale.y);
}
}  // namespace

FrameParams readFrameParams(const InstanceParams& p, double t, int frameWidth, int frameHeight,
                            OfxPointD renderScale) {
  const ParamAt at{t};
  FrameParams f;
  f.inResolution = at(p.m_InResolution);
  readRegion(at, f.inResolution, p.m_SourceWidth, p.m_SourceHeight, frameWidth, frameHeight, renderScale,
             f.sizes.sourceWidth, f.sizes.sourceHeight);
  f.outResolution = at(p.m_OutResolution);
  readRegion(at, f.outResolution, p.m_TargetWidth, p.m_TargetHeight, frameWidth, frameHeight, renderScale,
             f.sizes.targetWidth, f.sizes.targetHeight);

  EnhancementControls& e = f.enhancement;
  e.spatialEnhancement = at(p.m_SpatialEnhancement);
  // SpatialEnhancement takes precedence: when it is nonzero, SpatialEnhancer is not read and keeps
  // its initial value.
  if (e.spatialEnhancement != 0) {
    e.horizontal = at(p.m_HorizontalEnhancer);
    e.vertical = at(p.m_VerticalEnhancer);
  } else {
    e.spatialEnhancer = at(p.m_SpatialEnhancer);
    if (e.spatialEnhancer != 0) {
      e.horizontal = at(p.m_HorizontalDetails);
      e.vertical = at(p.m_VerticalDetails);
    }
  }

  StageSwitches& s = f.stages;
  s.vozoBypass = at(p.m_VozoBypass);
  s.printDisplayBypass = at(p.m_PrintDisplayBypass);
  s.halationBypass = at(p.m_HalationBypass);
  s.grainBypass = at(p.m_GrainBypass);
  if (!s.grainBypass) {
    s.sizeRGB = at(p.m_SizeRGB);
    s.strengthRGB = at(p.m_StrengthRGB);
  }
  s.pitchBypass = at(p.m_PitchBypass);
  s.ensemblePitch = at(p.m_EnsemblePitch);
  s.exposure = at(p.m_Exposure);
  s.softClips = at(p.m_SoftClips);
  return f;
}

bool passesUnchanged(const InstanceParams& p, double time, const StageSwitches& switches, RenderSettings& rs,
                     GrainTableJob& grain) {
  // The caller must have set both modes in rs beforehand. On this early yes, rs gets no further
  // settings and grain stays as passed in.
  if (rs.resizeMode == 0 && rs.enhanceMode == 0 && stagesNeutral(switches)) return true;
  readSettings(p, time, rs);
  grain = setUpGrain(p, time, rs);
  return stage::frameUnchanged(rs);
}

bool isIdentityAt(const InstanceParams& p, double time, bool gpuReady, int frameWidth, int frameHeight,
                  OfxPointD renderScale) {
  if (!gpuReady) return true;
  const FrameParams f = readFrameParams(p, time, frameWidth, frameHeight, renderScale);
  // Custom Size 1920x1080 at scale 0.5 gives 960x540, which equals Timeline in a 960x540 frame, so
  // that pair goes on to the stage tests.
  if (f.sizes.sourceWidth != f.sizes.targetWidth || f.sizes.sourceHeight != f.sizes.targetHeight) return false;
  RenderSettings rs{};
  // Source and target are known to be equal here, so one size serves both and no resize is needed.
  rs.sourceWidth = rs.targetWidth = f.sizes.targetWidth;
  rs.sourceHeight = rs.targetHeight = f.sizes.targetHeight;
  rs.resizeMode = 0;
  applyEnhancement(rs, chooseEnhancement(f.enhancement));
  GrainTableJob grain;
  return passesUnchanged(p, time, f.stages, rs, grain);
}

}  // namespace qv
