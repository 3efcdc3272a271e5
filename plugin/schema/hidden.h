#pragma once
// Hiding and showing a parameter, on its descriptor while the effect is
// described and on an instance's parameter.
#include "ofx/ofxsParam.h"

namespace qv {

// Hides a parameter (disabled, then secret) or shows it (enabled, then not
// secret): the first while the effect is described, the second on an
// instance's parameter. A null parameter is left alone. A host that refuses
// a property raises the support layer's exception (the enabled state may then
// already have changed).
void setParamDescriptorHidden(OFX::ParamDescriptor* param, bool hide);
void setParamHidden(OFX::Param* param, bool hide);

}  // namespace qv
