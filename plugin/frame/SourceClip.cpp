/*
 * Refits an instance's format parameters to a newly chosen source. The size comes from the
 * connected clip's region or from the project, the format matching turns it into one SourceFormat,
 * and that single result drives the choices, the visibility and the sizes, so these agree with one
 * another.
 */
#include "plugin/frame/SourceClip.h"

#include "plugin/frame/Formats.h"
#include "plugin/schema/hidden.h"
#include "plugin/schema/table.h"
#include "plugin/settings/ParamAt.h"

namespace qv {

namespace {

void setFormat(OFX::ImageEffect& effect, OFX::ChoiceParam& choice, int format) {
  // The edit block takes the parameter's own name, so the two resolution changes form two separate
  // blocks.
  effect.beginEditBlock(choice.getName());
  choice.setValue(format);
  effect.endEditBlock();
}

SourceFormat newSourceFormat(OFX::ImageEffect& effect, OFX::Clip& source, double time) {
  if (!source.isConnected()) {
    const OfxPointD project = effect.getProjectSize();
    return projectFormat(project.x, project.y);
  }
  const OfxRectD region = source.getRegionOfDefinition(time);
  // A host that does not give the ratio answers 0: square pixels.
  const double aspect = source.getPropertySet().propGetDouble(kOfxImagePropPixelAspectRatio, 0, false);
  // The region need not start at zero, so its extent is measured: x from -10 to 1910 gives a width
  // of 1920.
  return connectedSourceFormat(region.x2 - region.x1, region.y2 - region.y1, aspect);
}

}  // namespace

void changeSourceClip(OFX::ImageEffect& effect, OFX::Clip* sourceClip, const InstanceParams& p,
                      const OFX::InstanceChangedArgs& args, const std::string& clipName) {
  // A set flag skips the whole refit for one call; the reset after the block then lets the next
  // user change through.
  if (clipName == schema::kSourceClip && sourceClip && args.reason == OFX::eChangeUserEdit &&
      !kParamNow(p.m_SrcClipChanged)) {
    const SourceFormat f = newSourceFormat(effect, *sourceClip, args.time);
    setFormat(effect, *p.m_InResolution, f.format);
    setFormat(effect, *p.m_OutResolution, f.format);
    for (OFX::Param* control :
         {static_cast<OFX::Param*>(p.m_SourceWidth), static_cast<OFX::Param*>(p.m_SourceHeight),
          static_cast<OFX::Param*>(p.m_SourceWidthOffset), static_cast<OFX::Param*>(p.m_SourceHeightOffset),
          static_cast<OFX::Param*>(p.m_TargetWidth), static_cast<OFX::Param*>(p.m_TargetHeight),
          static_cast<OFX::Param*>(p.m_TargetWidthOffset), static_cast<OFX::Param*>(p.m_TargetHeightOffset)})
      setParamHidden(control, !f.showSizeControls);
    setParamHidden(p.m_SpatialEnhancement, !f.showSpatialEnhancement);
    // Source and target receive the same width and height, so the earlier custom sizes are
    // overwritten.
    p.m_SourceWidth->setValue(f.width);
    p.m_SourceHeight->setValue(f.height);
    p.m_TargetWidth->setValue(f.width);
    p.m_TargetHeight->setValue(f.height);
  }
  p.m_SrcClipChanged->setValue(false);
}

}  // namespace qv
