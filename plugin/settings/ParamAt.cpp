#include "plugin/settings/ParamAt.h"

#include <cmath>

#include "plugin/schema/table.h"

namespace qv {
namespace {

// `value` held in the range that the double or integer parameter `name`
// declares (a bound itself is kept as given).
double bounded(const std::string& name, double value) {
  const schema::Param* described = schema::findParam(name);
  double lower = 0.0, upper = 0.0;
  if (!described || !schema::declaredBounds(*described, lower, upper)) return value;
  return value < lower ? lower : (value > upper ? upper : value);
}

int bounded(const std::string& name, int value) {
  return static_cast<int>(bounded(name, static_cast<double>(value)));
}

// The default a render takes in place of a value that is not finite: the
// schema's, else the one the host holds, else 0.
double finiteDefault(const OFX::DoubleParam* p) {
  if (const schema::Param* described = schema::findParam(p->getName())) return described->defaultValue[0];
  const double d = p->getDefault();
  return std::isfinite(d) ? d : 0.0;
}

}  // namespace

double ParamAt::operator()(const OFX::DoubleParam* p) const {
  double v = time ? p->getValueAtTime(*time) : p->getValue();
  if (asGiven) return v;
  if (!std::isfinite(v)) v = finiteDefault(p);
  return bounded(p->getName(), v);
}

int ParamAt::operator()(const OFX::IntParam* p) const {
  const int v = time ? p->getValueAtTime(*time) : p->getValue();
  return asGiven ? v : bounded(p->getName(), v);
}

}  // namespace qv
