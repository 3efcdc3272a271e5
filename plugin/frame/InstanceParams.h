#pragma once
// The instance's parameter handles over the support library: one member
// m_<Name> for every parameter of the schema that holds a value, typed for
// its kind and fetched by name (a parameter the host has under another kind
// fails the fetch).
#include "ofx/ofxsParam.h"
#include "plugin/schema/handles.h"

namespace qv {

struct OfxParamKinds {
  using DoubleParam = OFX::DoubleParam;
  using IntParam = OFX::IntParam;
  using ChoiceParam = OFX::ChoiceParam;
  using RGBParam = OFX::RGBParam;
  using BooleanParam = OFX::BooleanParam;
};

using InstanceParams = schema::ParamHandles<OfxParamKinds>;

}  // namespace qv
