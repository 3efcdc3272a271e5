#pragma once
// A parameter named in a table: its name and the instance's handle member,
// whatever the parameter's kind, so that one table can list doubles,
// colours, choices, integers and switches in the order they are visited.
// QV_PARAM(N) makes the entry of parameter N from the member m_N: a name
// the instance does not hold does not compile, and the kind follows the
// member's type.
#include <cstddef>

#include "ofx/ofxsParam.h"
#include "plugin/frame/InstanceParams.h"
#include "plugin/interaction/Hue.h"
#include "plugin/schema/table.h"

namespace qv::interaction {

struct ParamRef {
  const char* name = nullptr;
  schema::Kind kind = schema::Kind::Double;
  OFX::DoubleParam* InstanceParams::*asDouble = nullptr;
  OFX::RGBParam* InstanceParams::*asRgb = nullptr;
  OFX::ChoiceParam* InstanceParams::*asChoice = nullptr;
  OFX::IntParam* InstanceParams::*asInt = nullptr;
  OFX::BooleanParam* InstanceParams::*asBoolean = nullptr;

  // The instance's handle, as the common parameter type (for showing and
  // hiding) or as its own.
  OFX::Param* in(const InstanceParams& p) const {
    if (asDouble) return p.*asDouble;
    if (asRgb) return p.*asRgb;
    if (asInt) return p.*asInt;
    if (asBoolean) return p.*asBoolean;
    return p.*asChoice;
  }
  OFX::DoubleParam* doubleIn(const InstanceParams& p) const { return p.*asDouble; }
  OFX::RGBParam* rgbIn(const InstanceParams& p) const { return p.*asRgb; }
  OFX::ChoiceParam* choiceIn(const InstanceParams& p) const { return p.*asChoice; }
  OFX::IntParam* intIn(const InstanceParams& p) const { return p.*asInt; }
  OFX::BooleanParam* booleanIn(const InstanceParams& p) const { return p.*asBoolean; }
};

constexpr ParamRef paramRef(const char* name, OFX::DoubleParam* InstanceParams::*m) {
  return ParamRef{name, schema::Kind::Double, m, nullptr, nullptr};
}
constexpr ParamRef paramRef(const char* name, OFX::RGBParam* InstanceParams::*m) {
  return ParamRef{name, schema::Kind::RGB, nullptr, m, nullptr};
}
constexpr ParamRef paramRef(const char* name, OFX::ChoiceParam* InstanceParams::*m) {
  return ParamRef{name, schema::Kind::Choice, nullptr, nullptr, m};
}
constexpr ParamRef paramRef(const char* name, OFX::IntParam* InstanceParams::*m) {
  return ParamRef{name, schema::Kind::Int, nullptr, nullptr, nullptr, m, nullptr};
}
constexpr ParamRef paramRef(const char* name, OFX::BooleanParam* InstanceParams::*m) {
  return ParamRef{name, schema::Kind::Boolean, nullptr, nullptr, nullptr, nullptr, m};
}

#define QV_PARAM(N) ::qv::interaction::paramRef(#N, &::qv::InstanceParams::m_##N)

class Reaction;

// Writes `level` to a number, a grey of that level to a colour, a whole
// number to a choice or an integer, on (not 0) or off to a switch (plain
// writes, clamped as every write is).
void writeLevel(Reaction& r, const ParamRef& param, double level);

// One entry of a fixed list of writes: a parameter and its level.
struct LevelWrite {
  ParamRef param;
  double level;
};

// Writes a list in order, one writeLevel each.
template <std::size_t N>
void writeLevels(Reaction& r, const LevelWrite (&list)[N]) {
  for (const LevelWrite& w : list) writeLevel(r, w.param, w.level);
}
// Writes the default the parameter is described with.
void writeDefault(Reaction& r, const ParamRef& param);

}  // namespace qv::interaction
