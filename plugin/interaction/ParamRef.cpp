/*
 * Writes a value to a parameter of whatever kind, choosing the typed handle by which member
 * pointer is set.
 */
#include "plugin/interaction/ParamRef.h"

#include "plugin/interaction/Reaction.h"

namespace qv::interaction {

void writeLevel(Reaction& r, const ParamRef& param, double level) {
  InstanceParams& p = r.params();
  if (param.asRgb)
    r.write(param.rgbIn(p), RgbTriple{level, level, level});
  else if (param.asChoice)
    r.write(param.choiceIn(p), static_cast<int>(level));
  else if (param.asInt)
    r.write(param.intIn(p), static_cast<int>(level));
  else if (param.asBoolean)
    r.write(param.booleanIn(p), level != 0.0);
  else
    r.write(param.doubleIn(p), level);
}

// The name must be in the schema table, as the result is used directly. A colour takes three
// defaults; writeLevel would spread the first into a grey.
void writeDefault(Reaction& r, const ParamRef& param) {
  const schema::Param* described = schema::findParam(param.name);
  const double* d = described->defaultValue;
  if (param.asRgb)
    r.write(param.rgbIn(r.params()), RgbTriple{d[0], d[1], d[2]});
  else
    writeLevel(r, param, d[0]);
}

}  // namespace qv::interaction
