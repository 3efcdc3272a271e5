// The print's display adaptation and print gamma against a double-precision
// transcription of their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gpu/film/print.h"

namespace {

struct Lms {
  double l, m, s;
};

// The display adaptation in double: AWG4 to scaled LMS, the luminance
// response F of the cone intensity q and the chroma factor k.
Lms adaptation(double r, double g, double b, double n, bool toe) {
  // Each row times its scale sums to 1, so AWG4 (1, 1, 1) gives L = M = S = 1.
  double L = (0.4000848 * r + 0.70538574 * g - 0.035006776 * b) * 0.9341778;
  double M = (0.021254374 * r + 0.86768055 * g + 0.027880386 * b) * 1.0907302;
  double S = (0.026306823 * r - 0.051171944 * g + 0.61911416 * b) * 1.6827906;
  // The floor keeps q above zero for black, where L / q below would otherwise be 0 / 0.
  L = std::max(L, 1e-12);
  M = std::max(M, 1e-12);
  S = std::max(S, 1e-12);
  // Equal cones give a q equal to them (3.5897908 * sqrt(0.0776) = 1), so the ratios below are 1
  // and k leaves greys alone.
  const double q = 3.5897908 * std::sqrt(std::pow(0.24 * L, 2) + std::pow(0.1 * M, 2) + std::pow(0.1 * S, 2));
  const double w = 0.01 * n * (std::pow(4.4e-05 * n, 0.8534) + 1.033);
  const double s = w / (0.0153 * std::pow(n, 0.5224) + 1.1656);
  const double e = 26.5 * std::pow(n, -1.1) + 1.18;
  double F = w * std::pow(q / (q + s), e);
  // The toe bends low values most: F = 0.01 becomes 0.005, F = 1 becomes 0.990.
  if (toe) F = F * F / (F + 0.01);
  // The second factor is 1.1 at n = 100 and stays at 1 from n = 500 up.
  const double k = std::sqrt(s / (q + s)) * std::max(1.0, 1.125 - 0.00025 * n);
  // The leading factors are the reciprocals of the three scales above, so the result is LMS
  // without them.
  return Lms{1.07046 * F * ((L / q) * k + 1 - k), 0.916817 * F * ((M / q) * k + 1 - k),
             0.594251 * F * ((S / q) * k + 1 - k)};
}

TEST(DisplayAdaptation, MatchesTheFormulaInDouble) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> level(-4.0, 8.0), mix(0.0, 1.0);
  for (double n : {100.0, 203.0, 1000.0, 4000.0, 10000.0}) {
    for (bool toe : {false, true}) {
      for (int i = 0; i < 200; ++i) {
        const double y = std::exp2(level(rng));
        // mostly inside the AWG4 gamut, some out of it and a few black
        double r = y * mix(rng), g = y * mix(rng), b = y * mix(rng);
        // Negative red can push a cone sum below zero and so onto the 1e-12 floor.
        if (i % 10 == 0) r = -0.1 * y;
        if (i % 50 == 1) r = g = b = 0.0;
        const Lms want = adaptation(r, g, b, n, toe);
        const float3 got = qv::film::displayAdaptation(float3{float(r), float(g), float(b)}, float(n), toe);
        // The tolerance follows the largest channel, so a small channel beside a large one is not
        // held to its own relative error; for black it is 1e-10.
        const double scale = std::max({std::fabs(want.l), std::fabs(want.m), std::fabs(want.s), 1e-6});
        EXPECT_NEAR(got.x, want.l, 1e-4 * scale) << "n " << n << " toe " << toe << " rgb " << r << " " << g << " " << b;
        EXPECT_NEAR(got.y, want.m, 1e-4 * scale) << "n " << n << " toe " << toe << " rgb " << r << " " << g << " " << b;
        EXPECT_NEAR(got.z, want.s, 1e-4 * scale) << "n " << n << " toe " << toe << " rgb " << r << " " << g << " " << b;
      }
    }
  }
}

TEST(PrintGamma, PivotStaysAndInactiveChannelsPass) {
  struct Case {
    float pivot, g;
  } cases[] = {{0.2784f, 1.5f}, {0.05f, 0.6f}, {0.5f, 2.5f}, {0.3f, 1.0f}};
  for (const Case& c : cases) {
    // This norm makes n * pivot^g equal the pivot: 0.5 with g = 2.5 gives n = 2.828, and 2.828 *
    // 0.1768 = 0.5.
    const float n = c.pivot / std::pow(c.pivot, c.g);
    EXPECT_NEAR(qv::film::printGamma(c.pivot, c.g, n, true), c.pivot, 2e-6f) << c.pivot << " " << c.g;
    for (float x : {0.1f, 0.4f, 0.9f}) {
      EXPECT_EQ(qv::film::printGamma(x, c.g, n, false), x);
    }
  }
}

}  // namespace
