#include "plugin/interaction/DeclaredRange.h"

#include "plugin/schema/table.h"

namespace qv::interaction {
namespace {

// The bounds of `name`, when it declares any.
bool declaredBounds(std::string_view name, double& lower, double& upper) {
  const schema::Param* p = schema::findParam(name);
  if (!p) return false;
  switch (p->kind) {
    case schema::Kind::Double:
    case schema::Kind::Int:
      if (!p->hasRange) return false;
      lower = p->min;
      upper = p->max;
      return true;
    case schema::Kind::Choice:
      if (p->options.fromGpuList || p->options.count == 0) return false;
      lower = 0.0;
      upper = static_cast<double>(p->options.count - 1);
      return true;
    default:
      return false;
  }
}

}  // namespace

double clampToDeclaredRange(std::string_view name, double value) {
  double lower = 0.0, upper = 0.0;
  if (!declaredBounds(name, lower, upper)) return value;
  if (value > upper) return upper;
  if (value < lower) return lower;
  return value;
}

int clampToDeclaredRange(std::string_view name, int value) {
  double lower = 0.0, upper = 0.0;
  if (!declaredBounds(name, lower, upper)) return value;
  if (value > upper) return static_cast<int>(upper);
  if (value < lower) return static_cast<int>(lower);
  return value;
}

}  // namespace qv::interaction
