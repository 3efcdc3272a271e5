#include "plugin/interaction/ParamRef.h"

#include "plugin/interaction/Reaction.h"

namespace qv::interaction {

void writeLevel(Reaction& r, const ParamRef& param, double level) {
  if (param.asRgb)
    r.write(param.rgbIn(r.params()), RgbTriple{level, level, level});
  else
    r.write(param.doubleIn(r.params()), level);
}

void writeDefault(Reaction& r, const ParamRef& param) {
  const schema::Param* described = schema::findParam(param.name);
  const double* d = described->defaultValue;
  if (param.asRgb)
    r.write(param.rgbIn(r.params()), RgbTriple{d[0], d[1], d[2]});
  else if (param.asChoice)
    r.write(param.choiceIn(r.params()), static_cast<int>(d[0]));
  else if (param.asInt)
    r.write(param.intIn(r.params()), static_cast<int>(d[0]));
  else if (param.asBoolean)
    r.write(param.booleanIn(r.params()), d[0] != 0.0);
  else
    r.write(param.doubleIn(r.params()), d[0]);
}

}  // namespace qv::interaction
