#pragma once
// Random corrector settings over the ranges the parameters give, and random
// AWG4 linear colours, for the corrector tests.
#include <cmath>
#include <random>

#include "gpu/film/corrector.h"

namespace corrector_test {

using namespace qv::film;

enum Kind { kSaturation, kHue, kChroma, kVibrance };

class Settings {
 public:
  explicit Settings(unsigned seed) : rng_(seed) {}

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  bool coin(double p = 0.5) { return std::bernoulli_distribution(p)(rng_); }

  CorrectorZones zones() {
    CorrectorZones z{};
    z.mode = std::uniform_int_distribution<int>(0, 2)(rng_);
    z.both = coin();
    z.low = uniform(0.0f, 2.0f);
    z.high = uniform(0.0f, 2.0f);
    z.lowRange = 1.0f / std::exp2(uniform(0.0f, 1.0f) * 8.0f - 4.0f);
    z.highRange = 1.0f / std::exp2(uniform(0.0f, 1.0f) * 8.0f - 4.0f);
    return z;
  }

  // A custom or refine strength of each attribute.
  float strength(Kind k, float width) {
    switch (k) {
      case kSaturation: return uniform(0.0f, 2.0f);
      case kHue: return uniform(-1.0f, 1.0f) * width;
      case kChroma: return std::exp2(uniform(-8.0f, 8.0f));
      default: return uniform(-1.0f, 1.0f);
    }
  }

  CorrectorAttribute attribute(Kind k) {
    CorrectorAttribute a{};
    a.active = coin(0.7);
    float* six[6] = {&a.red, &a.magenta, &a.blue, &a.cyan, &a.green, &a.yellow};
    for (float* v : six) *v = k == kSaturation ? uniform(0.0f, 2.0f) : uniform(-1.0f, 1.0f);
    a.strength = k == kSaturation ? uniform(0.0f, 2.0f)
                 : k == kHue      ? uniform(0.001f, 1.0f)
                 : k == kChroma   ? uniform(0.0f, 1.0f)
                                  : uniform(-1.0f, 1.0f);
    a.customActive = coin(0.7);
    a.customHue = uniform(0.0f, 6.0f);
    a.customWidth = uniform(0.01f, 2.5f);
    a.customStrength = strength(k, a.customWidth);
    a.zones = zones();
    return a;
  }

  RefineBand band(Kind k) {
    RefineBand b{};
    b.active = coin(0.6);
    b.hue = uniform(0.0f, 6.0f);
    b.width = uniform(0.01f, 2.5f);
    b.strength = k == kHue ? uniform(-2.0f, 3.0f) : strength(k, b.width);
    return b;
  }

  template <int Groups>
  CorrectorSettings<Groups> corrector() {
    CorrectorSettings<Groups> s{};
    s.saturation = attribute(kSaturation);
    s.hue = attribute(kHue);
    s.chroma = attribute(kChroma);
    s.vibrance = attribute(kVibrance);
    s.refineActive = coin(0.8) ? 1 : 0;
    for (RefineGroup& g : s.refine) {
      g.active = coin(0.3);
      g.sat = band(kSaturation);
      g.hue = band(kHue);
      g.chr = band(kChroma);
      g.vib = band(kVibrance);
      g.zones = zones();
    }
    return s;
  }

  // AWG4 linear colours from deep shadow to well above white, some of them
  // close to grey.
  float3 colour() {
    if (coin(0.15)) {
      const float v = std::exp2(uniform(-6.0f, 3.0f));
      return float3{v * uniform(0.9f, 1.1f), v * uniform(0.9f, 1.1f), v * uniform(0.9f, 1.1f)};
    }
    return float3{std::exp2(uniform(-7.0f, 4.0f)), std::exp2(uniform(-7.0f, 4.0f)), std::exp2(uniform(-7.0f, 4.0f))};
  }

 private:
  std::mt19937 rng_;
};

}  // namespace corrector_test
