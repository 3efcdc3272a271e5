// The hue-zone corrector against its double-precision form on random colours
// and random settings (both forms, camera and print group counts, every zone
// mode), and a table of the behaviours that matter: locality of the six
// colours, grey and black, neutral settings, bands wider than 2, the refine
// hue amount.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "gpu/film/corrector.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/corrector/random_settings.h"
#include "tests/gpu/film/near.h"
#include "tests/gpu/film/corrector/reference_corrector.h"

namespace {

namespace ref = corrector_reference;
using namespace qv::film;
using qv::test::sameBits;
using corrector_test::Settings;
using corrector_test::Kind;
using corrector_test::kSaturation;
using corrector_test::kVibrance;

using film_reference::near3;
using film_reference::wide;

// How far the reference moves, relative to the colour's largest channel, when
// the colour entering it and every colour between its parts are nudged by a
// few units in the last place of single precision (the hue by one unit at 6,
// where its sum with 6 rounds), or its band weights by two units at 1. Where it moves by more
// than a small part of the tolerance the result hangs on rounding (a band
// weight next to 1 under a small power, a channel clamped to 0 and then
// raised to a power below 1), and no single-precision form can be held to
// the reference there.
template <int Groups>
double spread(float3 c, const CorrectorSettings<Groups>& s, bool six) {
  const ref::Colour at = ref::corrector(wide(c), s, six);
  const double scale = std::max({std::fabs(at[0]), std::fabs(at[1]), std::fabs(at[2]), 1e-3});
  const double nudges[4][3] = {{2, -2, 1}, {-2, 1, 2}, {1, 2, -2}, {-1, -1, -1}};
  double most = 0.0;
  for (const auto& k : nudges) {
    const ref::Colour moved{c.x * (1 + k[0] * 1.2e-7), c.y * (1 + k[1] * 1.2e-7), c.z * (1 + k[2] * 1.2e-7)};
    const ref::Colour there = ref::corrector(moved, s, six, k[0] * 0.6e-7, k[1] * 2.4e-7);
    for (int i = 0; i < 3; ++i) most = std::max(most, std::fabs(there[i] - at[i]) / scale);
  }
  for (const double nudge : {-1.2e-7, 1.2e-7}) {
    ref::weightNudge = nudge;
    const ref::Colour moved = ref::corrector(wide(c), s, six);
    ref::weightNudge = 0.0;
    for (int i = 0; i < 3; ++i) most = std::max(most, std::fabs(moved[i] - at[i]) / scale);
  }
  return most;
}

// Compares the corrector with the reference on `count` random settings from
// make(settings, n), one random colour each; returns the share of colours
// left out as ill-conditioned.
template <bool Six, typename Make>
double expectReference(unsigned seed, int count, Make make) {
  Settings r(seed);
  int skipped = 0, failures = 0;
  for (int n = 0; n < count; ++n) {
    const auto s = make(r, n);
    const float3 c = r.colour();
    if (spread(c, s, Six) > 2e-5) {
      ++skipped;
      continue;
    }
    const ::testing::AssertionResult close = near3(hueZoneCorrector<Six>(c, s), ref::corrector(wide(c), s, Six), 1e-4);
    EXPECT_TRUE(close) << "settings " << n << ", colour (" << c.x << ", " << c.y << ", " << c.z << ")";
    if (!close && ++failures == 5) break;
  }
  return static_cast<double>(skipped) / count;
}

// Every part and several groups at random: up to one colour in ten passes
// through an ill-conditioned spot somewhere, mostly a channel clamped to 0 by
// one part and then raised to a power below 1 by a vibrance band, or a chroma
// band next to its peak.
TEST(HueZoneCorrector, MatchesTheDoubleFormOnRandomColoursAndSettings) {
  auto camera = [](Settings& r, int) { return r.corrector<kCameraRefineGroups>(); };
  auto print = [](Settings& r, int) { return r.corrector<kPrintRefineGroups>(); };
  EXPECT_LT(expectReference<true>(1, 6000, camera), 0.15);
  EXPECT_LT(expectReference<false>(2, 6000, camera), 0.15);
  EXPECT_LT(expectReference<true>(3, 6000, print), 0.15);
  EXPECT_LT(expectReference<false>(4, 6000, print), 0.15);
}

// Each attribute alone, with one part at a time and its zones, so that a
// fault in one part is not hidden by the clamps of the others.
TEST(HueZoneCorrector, MatchesTheDoubleFormPartByPart) {
  auto alone = [](Settings& r, int n) {
    CorrectorSettings<kPrintRefineGroups> s{};
    const Kind k = static_cast<Kind>(n % 4);
    CorrectorAttribute a = r.attribute(k);
    a.active = (n / 4) % 3 != 1;
    a.customActive = (n / 4) % 3 != 0;
    CorrectorAttribute* slots[4] = {&s.saturation, &s.hue, &s.chroma, &s.vibrance};
    *slots[k] = a;
    return s;
  };
  EXPECT_LT(expectReference<true>(5, 6000, alone), 0.02);
  EXPECT_LT(expectReference<false>(6, 6000, alone), 0.02);
  // One refine group with one band at a time.
  auto group = [](Settings& r, int n) {
    CorrectorSettings<kCameraRefineGroups> s{};
    s.refineActive = 1;
    RefineGroup& g = s.refine[n % kCameraRefineGroups];
    g.active = true;
    RefineBand* bands[4] = {&g.sat, &g.hue, &g.chr, &g.vib};
    *bands[n % 4] = r.band(static_cast<Kind>(n % 4));
    bands[n % 4]->active = true;
    g.zones = r.zones();
    return s;
  };
  EXPECT_LT(expectReference<true>(7, 6000, group), 0.02);
}

// ---------------------------------------------------------------------------
// Behaviours

// Colours of value 0.5 at each sector centre and mid-point (hue 0, 0.5 ... 5.5),
// exact in single precision.
float3 hueColour(int halfSectors) {
  const float ramp[] = {0.125f, 0.3125f};  // the rising or falling channel at the mid-point
  const int sector = halfSectors / 2;
  const bool mid = halfSectors % 2;
  const float lo = 0.125f, hi = 0.5f;
  const float rising = mid ? ramp[1] : lo, falling = mid ? ramp[1] : hi;
  switch (sector) {
    case 0: return float3{hi, rising, lo};    // red to yellow
    case 1: return float3{falling, hi, lo};   // yellow to green
    case 2: return float3{lo, hi, rising};    // green to cyan
    case 3: return float3{lo, falling, hi};   // cyan to blue
    case 4: return float3{rising, lo, hi};    // blue to magenta
    default: return float3{hi, lo, falling};  // magenta to red
  }
}

TEST(HueZoneCorrectorTable, SixColourAmountsMoveOnlyHuesWithinOneSector) {
  for (int h = 0; h < 12; ++h) ASSERT_EQ(enteringColour(hueColour(h)).hue, 0.5f * h) << h;
  const char* names[] = {"saturation", "hue", "chroma", "vibrance"};
  Settings r(6);
  for (int k = 0; k < 4; ++k) {
    CorrectorSettings<kCameraRefineGroups> base{};
    CorrectorAttribute* slots[4] = {&base.saturation, &base.hue, &base.chroma, &base.vibrance};
    CorrectorAttribute a = r.attribute(static_cast<Kind>(k));
    a.active = true;
    a.customActive = false;
    a.zones.mode = 0;
    *slots[k] = a;
    // The colour of each amount and the hue it peaks at.
    struct Amount {
      float CorrectorAttribute::*field;
      int peak;  // in sectors
    };
    const Amount amounts[] = {{&CorrectorAttribute::red, 0},  {&CorrectorAttribute::yellow, 1},
                              {&CorrectorAttribute::green, 2}, {&CorrectorAttribute::cyan, 3},
                              {&CorrectorAttribute::blue, 4},  {&CorrectorAttribute::magenta, 5}};
    for (const Amount& m : amounts) {
      CorrectorSettings<kCameraRefineGroups> changed = base;
      CorrectorAttribute* changedSlots[4] = {&changed.saturation, &changed.hue, &changed.chroma, &changed.vibrance};
      changedSlots[k]->*m.field += 0.35f;
      for (int h = 0; h < 12; ++h) {
        const float3 c = hueColour(h);
        const float3 before = hueZoneCorrector<true>(c, base), after = hueZoneCorrector<true>(c, changed);
        const double d = std::fabs(0.5 * h - m.peak), distance = std::min(d, 6.0 - d);
        SCOPED_TRACE(::testing::Message() << names[k] << ", amount peaking at " << m.peak << ", hue " << 0.5 * h);
        if (distance >= 1.0) {
          EXPECT_TRUE(sameBits(before.x, after.x) && sameBits(before.y, after.y) && sameBits(before.z, after.z));
        } else {
          EXPECT_GT(std::fabs(before.x - after.x) + std::fabs(before.y - after.y) + std::fabs(before.z - after.z),
                    1e-5f);
        }
      }
    }
  }
}

TEST(HueZoneCorrectorTable, GreyAndBlackPassEveryAttribute) {
  Settings r(7);
  for (int n = 0; n < 400; ++n) {
    const CorrectorSettings<kCameraRefineGroups> all = r.corrector<kCameraRefineGroups>();
    // Each attribute alone, both parts on, and each refine group alone.
    CorrectorSettings<kCameraRefineGroups> s{};
    const int k = n % 5;
    const CorrectorAttribute* from[4] = {&all.saturation, &all.hue, &all.chroma, &all.vibrance};
    CorrectorAttribute* slots[4] = {&s.saturation, &s.hue, &s.chroma, &s.vibrance};
    if (k < 4) {
      *slots[k] = *from[k];
      slots[k]->active = slots[k]->customActive = true;
    } else {
      s.refineActive = 1;
      s.refine[n % kCameraRefineGroups] = all.refine[n % kCameraRefineGroups];
      RefineGroup& g = s.refine[n % kCameraRefineGroups];
      g.active = g.sat.active = g.hue.active = g.chr.active = g.vib.active = true;
    }
    // The LMS of a grey is grey to about 1e-6, which saturation amounts
    // above 1 magnify a little.
    for (const float v : {0.02f, 0.18f, 1.0f, 30.0f}) {
      const float3 grey{v, v, v};
      ASSERT_TRUE(near3(hueZoneCorrector<true>(grey, s), wide(grey), 1e-4)) << n << " grey " << v;
      ASSERT_TRUE(near3(hueZoneCorrector<false>(grey, s), wide(grey), 1e-4)) << n << " grey " << v;
    }
    const float3 black{0.0f, 0.0f, 0.0f};
    const float3 out = hueZoneCorrector<true>(black, all);
    ASSERT_TRUE(sameBits(out.x, 0.0f) && sameBits(out.y, 0.0f) && sameBits(out.z, 0.0f)) << n;
    // Without zones, a colour whose maximum is 0 or below passes bit for bit.
    CorrectorSettings<kCameraRefineGroups> noZones = all;
    noZones.refineActive = 1;
    for (CorrectorAttribute* a : {&noZones.saturation, &noZones.hue, &noZones.chroma, &noZones.vibrance}) {
      a->zones.mode = 0;
    }
    for (RefineGroup& g : noZones.refine) g.zones.mode = 0;
    const float3 dark{-0.2f, -0.05f, 0.0f};
    const float3 kept = hueZoneCorrector<true>(dark, noZones);
    ASSERT_TRUE(sameBits(kept.x, dark.x) && sameBits(kept.y, dark.y) && sameBits(kept.z, dark.z)) << n;
  }
}

// Every part on with its neutral amount, zones of amount 1 in every mode:
// the colour comes back whatever the band and zone weights. (The saturation
// parts keep only positive cone values, so the colours are ones whose LMS is
// positive.)
TEST(HueZoneCorrectorTable, NeutralAmountsAndUnitZonesLeaveTheColour) {
  Settings r(8);
  int tried = 0;
  for (int n = 0; n < 600; ++n) {
    CorrectorSettings<kPrintRefineGroups> s = r.corrector<kPrintRefineGroups>();
    const float neutralSix[4] = {1.0f, 0.0f, 0.0f, 0.0f};       // blend 1; no shift; gain 2^0; power 3^0
    const float neutralCustom[4] = {1.0f, 0.0f, 1.0f, 0.0f};    // blend 1; no shift; factor 1; power 2^0
    CorrectorAttribute* slots[4] = {&s.saturation, &s.hue, &s.chroma, &s.vibrance};
    for (int k = 0; k < 4; ++k) {
      CorrectorAttribute& a = *slots[k];
      a.active = a.customActive = true;
      a.red = a.magenta = a.blue = a.cyan = a.green = a.yellow = neutralSix[k];
      if (k == kSaturation) a.strength = 1.0f;
      if (k == kVibrance) a.strength = 0.0f;
      a.customStrength = neutralCustom[k];
      a.zones.low = a.zones.high = 1.0f;
    }
    s.refineActive = 1;
    for (RefineGroup& g : s.refine) {
      g.active = g.sat.active = g.hue.active = g.chr.active = g.vib.active = true;
      g.sat.strength = 1.0f;
      g.hue.strength = 0.0f;
      g.chr.strength = 1.0f;
      g.vib.strength = 0.0f;
      g.zones.low = g.zones.high = 1.0f;
    }
    const float3 c = r.colour();
    const float3 lms = awg4ToLms(c);
    if (!(lms.x > 0.0f && lms.y > 0.0f && lms.z > 0.0f)) continue;
    ++tried;
    ASSERT_TRUE(near3(hueZoneCorrector<true>(c, s), wide(c), 1e-5)) << n;
  }
  EXPECT_GT(tried, 300);
}

// The zones that follow the hue, chroma and vibrance parts and end every
// refine group: amounts of 1 leave the colour in every mode, whatever the
// weights; other amounts move it as the double form does.
TEST(HueZoneCorrectorTable, UnitZoneAmountsLeaveTheColourInEveryMode) {
  Settings r(9);
  for (int n = 0; n < 600; ++n) {
    CorrectorZones z = r.zones();
    z.mode = n % 3;
    z.both = (n / 3) % 2;
    z.low = z.high = 1.0f;
    const float3 c = r.colour();
    ASSERT_TRUE(near3(applyZones(c, z), wide(c), 1e-6)) << "mode " << z.mode << " both " << z.both;
    if (z.mode == 0) continue;
    z.low = z.high = 1.6f;
    const float3 moved = applyZones(c, z);
    ASSERT_TRUE(near3(moved, ref::zones(wide(c), z), 1e-5));
  }
}

TEST(HueZoneCorrectorTable, BandsWiderThanTwoDoNotWrap) {
  struct Case {
    float hr, width, want;
  };
  const Case cases[] = {
      {5.9f, 3.0f, 0.0f},                   // |5.9 - 2| > 3: nothing, though 0.1 past the wrap would weigh 0.3
      {0.1f, 3.0f, 1.0f - 1.9f / 3.0f},     // the other side of the wrap
      {5.99f, 4.5f, 1.0f - 3.99f / 4.5f},  // reaches 6 from 2, not from -0.01
      {2.0f, 2.5f, 1.0f},
      {4.5f, 2.5f, 0.0f},
      {3.0f, 2.0f, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(linearBand(c.hr, c.width), c.want, 1e-6f) << c.hr << " " << c.width;
    EXPECT_NEAR(linearBand(c.hr, c.width), ref::linearBand(c.hr, c.width), 1e-6) << c.hr << " " << c.width;
  }
  // Positions: the hue plus the offset, modulo 6; not finite gives 1e-05.
  EXPECT_FLOAT_EQ(bandPosition(5.5f, 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(bandPosition(1.0f, 6.0f), 1.0f);
  EXPECT_EQ(bandPosition(1.0f, INFINITY), 1e-05f);
  EXPECT_EQ(bandPosition(qv::test::kNaN, 1.0f), 1e-05f);
}

TEST(HueZoneCorrectorTable, RefineHueShiftsByWidthTimesStrength) {
  CorrectorSettings<kCameraRefineGroups> s{};
  s.refineActive = 1;
  RefineGroup& g = s.refine[4];
  g.active = true;
  g.hue = RefineBand{1.2f, 0.6f, 0.9f, true};
  const float3 orange{0.9f, 0.45f, 0.1f};
  const float3 got = hueZoneCorrector<false>(orange, s);
  EXPECT_TRUE(near3(got, ref::corrector(wide(orange), s, false), 1e-5));
  // What the strength alone would give differs clearly.
  CorrectorSettings<kCameraRefineGroups> plain = s;
  plain.refine[4].hue.strength = 0.9f / 0.6f;
  const ref::Colour wrong = ref::corrector(wide(orange), plain, false);
  EXPECT_GT(std::fabs(got.x - wrong[0]) + std::fabs(got.y - wrong[1]) + std::fabs(got.z - wrong[2]), 1e-2);
  // A group whose switch is off, or refine off altogether, does nothing.
  s.refineActive = 0;
  const float3 off = hueZoneCorrector<false>(orange, s);
  EXPECT_TRUE(sameBits(off.x, orange.x) && sameBits(off.y, orange.y) && sameBits(off.z, orange.z));
}

}  // namespace
