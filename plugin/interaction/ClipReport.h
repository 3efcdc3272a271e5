#pragma once
// The clip report: the source and output clips' components, depth,
// premultiplication, field order, connection, sampling, format, pixel aspect
// ratio, frame rate, frame range and region of definition, and the render
// scale of the action, as one text.
#include <string>

#include "ofx/ofxsImageEffect.h"

namespace qv::interaction {

// A null clip is reported as unavailable. The clip getters' exceptions
// leave this call.
std::string clipReport(OFX::Clip* source, OFX::Clip* output, double time, OfxPointD renderScale);

}  // namespace qv::interaction
