#pragma once
// ARRI LogC4 from its published constants, in double, for the development
// tests: a = (2^18 - 16) / 117.45, b = (1023 - 95) / 1023, c = 95 / 1023;
// the logarithmic branch both ways.
#include <cmath>

namespace reference {

inline const double kLogC4A = (std::pow(2.0, 18.0) - 16.0) / 117.45;
inline const double kLogC4B = (1023.0 - 95.0) / 1023.0;
inline const double kLogC4C = 95.0 / 1023.0;

inline double logC4Decode(double t) { return (std::pow(2.0, 14.0 * (t - kLogC4C) / kLogC4B + 6.0) - 64.0) / kLogC4A; }
inline double logC4EncodeLog(double x) { return (std::log2(kLogC4A * x + 64.0) - 6.0) / 14.0 * kLogC4B + kLogC4C; }

}  // namespace reference
