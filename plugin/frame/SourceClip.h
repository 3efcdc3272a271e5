#pragma once
// The reaction to a change of the clip "Source": the resolution choices, the
// four size controls and the visibility of the size and offset controls are
// set to fit the new source (plugin/frame/Formats.h). It writes only the
// instance's own parameters; a render takes the formats from them.
#include <string>

#include "ofx/ofxsImageEffect.h"
#include "plugin/frame/InstanceParams.h"

namespace qv {

// For a user's change of "Source" while the one-shot flag SrcClipChanged is
// off: matches the source (or, with none connected, the project) against the
// fixed formats and writes InResolution and OutResolution (each in an edit
// block of its name), the visibility of the eight size and offset controls
// and of SpatialEnhancement, then SourceWidth, SourceHeight, TargetWidth and
// TargetHeight. On every call, whatever the clip or reason, SrcClipChanged is
// turned off. A host failure leaves as the support layer's exception, with
// the writes made so far kept.
void changeSourceClip(OFX::ImageEffect& effect, OFX::Clip* sourceClip, const InstanceParams& p,
                      const OFX::InstanceChangedArgs& args, const std::string& clipName);

}  // namespace qv
