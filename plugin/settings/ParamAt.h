#pragma once
// Reads a parameter's value at one time (the render's), through the handle's
// own kind: doubles as doubles, integers and choice indices as ints,
// booleans as bools (a non-zero value is on).
#include "ofx/ofxsParam.h"

namespace qv {

struct ParamAt {
  double time;

  double operator()(const OFX::DoubleParam* p) const { return p->getValueAtTime(time); }
  int operator()(const OFX::IntParam* p) const { return p->getValueAtTime(time); }
  int operator()(const OFX::ChoiceParam* p) const { return p->getValueAtTime(time); }
  bool operator()(const OFX::BooleanParam* p) const { return p->getValueAtTime(time); }
};

// A setting computed in double precision, rounded once as it is stored.
inline float single(double v) { return static_cast<float>(v); }

}  // namespace qv
