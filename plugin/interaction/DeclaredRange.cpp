/*
 * Looks up a parameter's declared bounds in the schema and brings a value inside them; when no
 * bounds are found, the value is returned as it came.
 */
#include "plugin/interaction/DeclaredRange.h"

#include "plugin/schema/table.h"

namespace qv::interaction {
namespace {

// The bounds of `name`, when it declares any.
bool declaredBounds(std::string_view name, double& lower, double& upper) {
  const schema::Param* p = schema::findParam(name);
  return p && schema::declaredBounds(*p, lower, upper);
}

}  // namespace

double clampToDeclaredRange(std::string_view name, double value) {
  double lower = 0.0, upper = 0.0;
  if (!declaredBounds(name, lower, upper)) return value;
  // Both comparisons are false for a NaN, which therefore reaches the last return.
  if (value > upper) return upper;
  if (value < lower) return lower;
  return value;
}

int clampToDeclaredRange(std::string_view name, int value) {
  double lower = 0.0, upper = 0.0;
  if (!declaredBounds(name, lower, upper)) return value;
  // The bounds are doubles; the cast drops any fraction.
  if (value > upper) return static_cast<int>(upper);
  if (value < lower) return static_cast<int>(lower);
  return value;
}

}  // namespace qv::interaction
