#pragma once
// The one bound every reaction's writes respect: a value computed for a
// parameter is brought into the range that parameter declares in the schema
// table before it reaches the host, whatever formula produced it.
#include <string_view>

namespace qv::interaction {

// `value` clamped to the declared range of the parameter `name`: its minimum
// and maximum for a double or an integer, its option indices for a choice of
// a fixed list. Comparisons are strict (a bound itself is kept as given); a
// NaN, a parameter without a range and a name the schema does not hold pass
// unchanged.
double clampToDeclaredRange(std::string_view name, double value);
int clampToDeclaredRange(std::string_view name, int value);

}  // namespace qv::interaction
