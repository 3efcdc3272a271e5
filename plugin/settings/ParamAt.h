#pragma once
// Reads a parameter's value at one time (the render's), or without a time
// (the value the host holds now: an instance's construction has no time),
// through the handle's own kind: doubles as doubles, integers and choice
// indices as ints, booleans as bools (a non-zero value is on).
//
// A render takes every value as the schema describes it, whatever the host
// hands over: a double that is not finite (NaN, an infinity) counts as the
// parameter's default, and doubles and integers are held in the range the
// parameter declares (plugin/schema/table.h). No kernel then sees a value
// its work was not sized for (a grain size, a sample count, a radius, a
// region size), no NaN reaches a frame, and no arithmetic on a value
// overflows (a cast of INT_MIN). An instance's construction reads the same
// way, so that its record is the one its values give a render. Choice
// indices pass as they are: each reader gives an index outside the options
// its own meaning. The reactions read values as the host gives them
// (`asGiven`): they clamp what they write instead.
#include <optional>

#include "ofx/ofxsParam.h"

namespace qv {

struct ParamAt {
  std::optional<double> time;  // none: the value the host holds now
  bool asGiven = false;

  double operator()(const OFX::DoubleParam* p) const;
  int operator()(const OFX::IntParam* p) const;
  int operator()(const OFX::ChoiceParam* p) const { return time ? p->getValueAtTime(*time) : p->getValue(); }
  bool operator()(const OFX::BooleanParam* p) const { return time ? p->getValueAtTime(*time) : p->getValue(); }
};

// The reader without a time.
inline constexpr ParamAt kParamNow{std::nullopt};

// A setting computed in double precision, rounded once as it is stored.
inline float single(double v) { return static_cast<float>(v); }

}  // namespace qv
