#include "plugin/frame/Identity.h"

#include "pipelines/stages/runs.h"
#include "plugin/frame/Formats.h"
#include "plugin/settings/ReadSettings.h"

namespace qv {

bool grainNeutral(const StageSwitches& s) { return s.grainBypass || s.sizeRGB == 0.0 || s.strengthRGB == 0.0; }

bool pitchNeutral(const StageSwitches& s) { return s.pitchBypass || s.ensemblePitch == 3.0; }

bool stagesNeutral(const StageSwitches& s) {
  return s.vozoBypass && s.printDisplayBypass && s.halationBypass && grainNeutral(s) && pitchNeutral(s) &&
         s.exposure == 0.0 && s.softClips == 0;
}

namespace {
// The region of one resolution choice: its format's or the frame's size, or
// the size parameters' for "Custom Size".
void readRegion(int format, OFX::IntParam& widthParam, OFX::IntParam& heightParam, double t, int frameWidth,
                int frameHeight, int& width, int& height) {
  if (regionSizeOf(format, frameWidth, frameHeight, width, height)) return;
  width = widthParam.getValueAtTime(t);
  height = heightParam.getValueAtTime(t);
}
}  // namespace

FrameParams readFrameParams(const InstanceParams& p, double t, int frameWidth, int frameHeight) {
  FrameParams f;
  f.inResolution = p.m_InResolution->getValueAtTime(t);
  readRegion(f.inResolution, *p.m_SourceWidth, *p.m_SourceHeight, t, frameWidth, frameHeight, f.sizes.sourceWidth,
             f.sizes.sourceHeight);
  f.outResolution = p.m_OutResolution->getValueAtTime(t);
  readRegion(f.outResolution, *p.m_TargetWidth, *p.m_TargetHeight, t, frameWidth, frameHeight, f.sizes.targetWidth,
             f.sizes.targetHeight);

  EnhancementControls& e = f.enhancement;
  e.spatialEnhancement = p.m_SpatialEnhancement->getValueAtTime(t);
  if (e.spatialEnhancement != 0) {
    e.horizontal = p.m_HorizontalEnhancer->getValueAtTime(t);
    e.vertical = p.m_VerticalEnhancer->getValueAtTime(t);
  } else {
    e.spatialEnhancer = p.m_SpatialEnhancer->getValueAtTime(t);
    if (e.spatialEnhancer != 0) {
      e.horizontal = p.m_HorizontalDetails->getValueAtTime(t);
      e.vertical = p.m_VerticalDetails->getValueAtTime(t);
    }
  }

  StageSwitches& s = f.stages;
  s.vozoBypass = p.m_VozoBypass->getValueAtTime(t);
  s.printDisplayBypass = p.m_PrintDisplayBypass->getValueAtTime(t);
  s.halationBypass = p.m_HalationBypass->getValueAtTime(t);
  s.grainBypass = p.m_GrainBypass->getValueAtTime(t);
  if (!s.grainBypass) {
    s.sizeRGB = p.m_SizeRGB->getValueAtTime(t);
    s.strengthRGB = p.m_StrengthRGB->getValueAtTime(t);
  }
  s.pitchBypass = p.m_PitchBypass->getValueAtTime(t);
  s.ensemblePitch = p.m_EnsemblePitch->getValueAtTime(t);
  s.exposure = p.m_Exposure->getValueAtTime(t);
  s.softClips = p.m_SoftClips->getValueAtTime(t);
  return f;
}

bool passesUnchanged(const InstanceParams& p, double time, const StageSwitches& switches, RenderSettings& rs,
                     GrainTableJob& grain) {
  if (rs.resizeMode == 0 && rs.enhanceMode == 0 && stagesNeutral(switches)) return true;
  readSettings(p, time, rs);
  grain = setUpGrain(p, time, rs);
  return stage::frameUnchanged(rs);
}

bool isIdentityAt(const InstanceParams& p, double time, bool gpuReady, int frameWidth, int frameHeight) {
  if (!gpuReady) return true;
  const FrameParams f = readFrameParams(p, time, frameWidth, frameHeight);
  if (f.sizes.sourceWidth != f.sizes.targetWidth || f.sizes.sourceHeight != f.sizes.targetHeight) return false;
  RenderSettings rs{};
  rs.sourceWidth = rs.targetWidth = f.sizes.targetWidth;
  rs.sourceHeight = rs.targetHeight = f.sizes.targetHeight;
  rs.resizeMode = 0;
  applyEnhancement(rs, chooseEnhancement(f.enhancement));
  GrainTableJob grain;
  return passesUnchanged(p, time, f.stages, rs, grain);
}

}  // namespace qv
