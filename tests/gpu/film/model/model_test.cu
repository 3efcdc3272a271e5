// The film model against its double-precision form (tests/gpu/film/reference.h):
// cast and tints, LMS, AWG4 saturation, the characteristic curve, density,
// the clamped decode and the bleach overlay; and the same functions inside a
// kernel, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "gpu/film/model.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/near.h"
#include "tests/gpu/film/reference.h"

namespace {

namespace ref = film_reference;
using namespace qv::film;
using qv::test::kNaN;
using qv::test::sameBits;

using film_reference::near3;
using film_reference::wide;

::testing::AssertionResult near1(double got, double want, double relative) {
  if (std::fabs(got - want) <= relative * std::max(std::fabs(want), 1e-3)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " against " << want;
}

// AWG4 linear colours from deep shadow to well above white.
float3 randomColour(std::mt19937& rng) {
  std::uniform_real_distribution<float> stops(-7.0f, 4.0f);
  return float3{std::exp2(stops(rng)), std::exp2(stops(rng)), std::exp2(stops(rng))};
}

// ---------------------------------------------------------------------------
// Cast and tints

TEST(FilmCast, KelvinCastFollowsTheTemperatureFitOnBothBranches) {
  // 65 is the last temperature that keeps red, 66 the first that keeps blue;
  // 30 and 140 are the ends of the parameter range.
  const float3 colours[] = {{0.18f, 0.18f, 0.18f}, {1.5f, 0.4f, 0.05f}, {0.02f, 0.3f, 2.0f}};
  for (int T : {30, 45, 65, 66, 100, 140}) {
    for (float3 c : colours) {
      const float y0 = castLuma(c);
      const float3 out = kelvinCast(c, T, y0);
      SCOPED_TRACE(::testing::Message() << "T = " << T);
      EXPECT_TRUE(near3(out, ref::kelvinCast(wide(c), T, y0), 1e-5));
      EXPECT_TRUE(near1(castLuma(out), y0, 1e-5));
    }
  }
  // The branch shows in the channel ratios: below 66 red keeps its gain.
  const float3 grey{1.0f, 1.0f, 1.0f};
  const float3 at65 = kelvinCast(grey, 65, 1.0f), at66 = kelvinCast(grey, 66, 1.0f);
  const ref::Colour g65 = ref::kelvinGains(65), g66 = ref::kelvinGains(66);
  EXPECT_TRUE(near1(at65.x / at65.z, 1.0 / g65[2], 1e-5));
  EXPECT_TRUE(near1(at66.x / at66.z, g66[0], 1e-5));
}

TEST(FilmCast, CastAndBothTintsKeepTheLuminanceTakenBeforeTheCast) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<int> temperature(30, 140);
  std::uniform_real_distribution<float> tint(-0.6f, 0.6f);
  for (int n = 0; n < 500; ++n) {
    const float3 c = randomColour(rng);
    const CastSettings s{n % 3 != 0, temperature(rng), n % 5 == 0 ? 0.0f : tint(rng), n % 7 == 0 ? 0.0f : tint(rng)};
    const float3 out = castAndTint(c, s);
    const double y0 = ref::castLuma(wide(c));
    ref::Colour want = wide(c);
    if (s.active) want = ref::kelvinCast(want, s.temperature, y0);
    want = ref::tintShift(want, s.greenToMagenta, s.redToCyan, y0);
    ASSERT_TRUE(near3(out, want, 1e-5)) << n;
    ASSERT_TRUE(near1(castLuma(out), y0, 1e-5)) << n;
  }
}

TEST(FilmCast, NonPositiveOrNaNLuminanceAndZeroTintsLeaveTheColourUntouched) {
  const float3 colours[] = {{0.0f, 0.0f, 0.0f}, {-0.5f, 0.1f, 0.2f}, {kNaN, 0.3f, 0.3f}, {0.3f, -0.4f, 1.0f}};
  for (float3 c : colours) {
    const float y0 = castLuma(c);
    ASSERT_FALSE(y0 > 0.0f);
    for (const float3 out : {kelvinCast(c, 40, y0), tintShift(c, 0.3f, -0.2f, y0),
                             castAndTint(c, CastSettings{true, 40, 0.3f, -0.2f})}) {
      EXPECT_TRUE(sameBits(out.x, c.x) && sameBits(out.y, c.y) && sameBits(out.z, c.z)) << c.x << " " << c.y;
    }
  }
  const float3 c{0.7f, 0.2f, 0.05f};
  const float3 out = tintShift(c, 0.0f, 0.0f, 123.0f);  // a y0 that a tint would rescale to
  EXPECT_TRUE(sameBits(out.x, c.x) && sameBits(out.y, c.y) && sameBits(out.z, c.z));
  // A tint that changes nothing else still rescales to the reference.
  const float3 green{0.0f, 1.0f, 0.0f};
  EXPECT_TRUE(near1(castLuma(tintShift(green, 0.5f, 0.0f, 0.5f)), 0.5, 1e-6));
}

// ---------------------------------------------------------------------------
// LMS and saturation

TEST(FilmLms, WhiteMapsToOneAndTheRoundTripsCloseOnXyz) {
  const float3 white = awg4ToLms(float3{1.0f, 1.0f, 1.0f});
  EXPECT_TRUE(near3(white, ref::Colour{1, 1, 1}, 1e-5));
  std::mt19937 rng(4);
  for (int n = 0; n < 500; ++n) {
    const float3 c = randomColour(rng);
    ASSERT_TRUE(near3(lmsToAwg4(awg4ToLms(c)), wide(c), 1e-5)) << n;
    // The unscaled LMS of the display side goes to the XYZ of the AWG4 rows.
    ASSERT_TRUE(near3(lmsToXyz(lmsUnscaled(awg4ToLms(c))), ref::awg4ToXyz(wide(c)), 1e-4)) << n;
  }
}

TEST(FilmSaturation, LumaRowComesFromThePrimariesAndSaturationBlendsTowardIt) {
  const float3 row = awg4LumaRow();
  const std::array<double, 3> want = ref::awg4LumaRow();
  EXPECT_NEAR(row.x, want[0], 1e-6);
  EXPECT_NEAR(row.y, want[1], 1e-6);
  EXPECT_NEAR(row.z, want[2], 1e-6);
  EXPECT_NEAR(row.x, 0.2545242, 1e-6);
  EXPECT_NEAR(row.y, 0.7814777, 1e-6);
  EXPECT_NEAR(row.z, -0.0360019, 1e-6);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> amount(0.0f, 2.0f);
  for (int n = 0; n < 300; ++n) {
    const float3 c = randomColour(rng);
    const float s = n == 0 ? 1e-12f : amount(rng);
    ASSERT_TRUE(near3(awg4Saturation(c, s), ref::awg4Saturation(wide(c), s), 1e-5)) << s;
  }
}

// ---------------------------------------------------------------------------
// Characteristic curve

ToneCurve curve(float pt, float ps, float g, float T, float K, float S) { return ToneCurve{pt, ps, g, T, K, S}; }
ref::Curve wide(const ToneCurve& k) { return ref::Curve{k.toePivot, k.shoulderPivot, k.grey, k.toe, k.knee, k.shoulder}; }

TEST(FilmToneCurve, ShapeTable) {
  struct Case {
    const char* what;
    ToneCurve k;
    float x, want, tolerance;
  };
  const Case cases[] = {
      {"positive toe lifts black to pt T", curve(0.3f, 0.8f, 0.45f, 0.4f, 0.0f, 0.0f), 0.0f, 0.3f * 0.4f, 1e-6f},
      {"positive toe meets the pivot", curve(0.3f, 0.8f, 0.45f, 0.4f, 0.0f, 0.0f), 0.3f, 0.3f, 1e-6f},
      {"negative toe sends black to 2 T pt", curve(0.3f, 0.8f, 0.45f, -0.2f, 0.0f, 0.0f), 0.0f, 2 * -0.2f * 0.3f, 1e-6f},
      {"negative toe meets the pivot", curve(0.3f, 0.8f, 0.45f, -0.2f, 0.0f, 0.0f), 0.3f, 0.3f, 1e-6f},
      {"shoulder -1 flattens to ps", curve(0.3f, 0.7f, 0.45f, 0.0f, 0.0f, -1.0f), 0.95f, 0.7f, 1e-6f},
      {"shoulder -1 flattens to ps", curve(0.3f, 0.7f, 0.45f, 0.0f, 0.0f, -1.0f), 1.3f, 0.7f, 1e-6f},
      {"shoulder meets ps", curve(0.3f, 0.7f, 0.45f, 0.0f, 0.0f, 0.6f), 0.7f, 0.7f, 1e-6f},
      {"knee is 0 at the window's ends", curve(0.2f, 0.8f, 0.5f, 0.0f, 0.7f, 0.0f), 0.05f, 0.05f, 1e-6f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(filmToneCurve(c.x, c.k), c.want, c.tolerance) << c.what;
    EXPECT_NEAR(ref::toneCurve(c.x, wide(c.k)), c.want, c.tolerance) << "reference: " << c.what;
  }
}

TEST(FilmToneCurve, ZeroAmountsAreTheIdentityAndAZeroToeNeverGivesNaN) {
  const ToneCurve pivots[] = {curve(0.2f, 0.8f, 0.5f, 0, 0, 0), curve(0.35f, 0.6f, 0.3f, 0, 0, 0),
                              curve(0.1f, 0.95f, 0.7f, 0, 0, 0)};
  for (const ToneCurve& k : pivots) {
    for (int i = 0; i <= 1000; ++i) {
      const float x = i / 1000.0f;
      ASSERT_NEAR(filmToneCurve(x, k), x, 1e-6f) << x;
      ToneCurve shaped = k;
      shaped.knee = 0.8f;
      shaped.shoulder = i % 2 ? 0.5f : -0.5f;
      ASSERT_FALSE(std::isnan(filmToneCurve(x, shaped))) << x;
      ASSERT_FALSE(std::isnan(filmToneCurve(x - 0.2f, shaped))) << x;
    }
  }
}

TEST(FilmToneCurve, MatchesTheDoubleFormOnRandomCurves) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), amount(-1.0f, 1.0f), code(-0.05f, 1.1f);
  for (int n = 0; n < 3000; ++n) {
    const ToneCurve k{0.1f + 0.3f * unit(rng), 0.55f + 0.44f * unit(rng), 0.2f + 0.6f * unit(rng),
                      n % 4 == 0 ? 0.0f : amount(rng), n % 3 == 0 ? 0.0f : amount(rng), n % 5 == 0 ? 0.0f : amount(rng)};
    const float x = code(rng);
    ASSERT_TRUE(near1(filmToneCurve(x, k), ref::toneCurve(x, wide(k)), 1e-4))
        << "x " << x << " pt " << k.toePivot << " ps " << k.shoulderPivot << " g " << k.grey << " T " << k.toe
        << " K " << k.knee << " S " << k.shoulder;
  }
}

// ---------------------------------------------------------------------------
// Density and clamped decode

TEST(FilmDensity, DensityTable) {
  const float black = qv::colour::logC4Encode(0.0f);
  ASSERT_NEAR(black, 0.092864126f, 1e-7f);
  struct Case {
    const char* what;
    float y, pivot, slope, dmin, dmax;
    bool on;
    float want;
  };
  const float blackDensity = 0.9f + (0.12f - 0.9f) / 1.092864f;
  const Case cases[] = {
      {"black, curves off", black, 3.0f, 5.0f, 0.12f, 0.9f, false, blackDensity},
      {"curves off ignore the filmic power", black, 30.0f, 9.0f, 0.12f, 0.9f, false, blackDensity},
      {"y = 0 skips the power", 0.0f, 3.0f, 5.0f, 0.3f, 0.9f, true, 0.3f},
      {"clamped below", 0.0f, 3.0f, 5.0f, 0.01f, 0.9f, true, 0.0929f},
      {"clamped above", 50.0f, 3.0f, 5.0f, 0.3f, 1.4f, false, 1.0f},
      {"negative code, power skipped", -0.5f, 3.0f, 5.0f, 0.2f, 0.6f, true, 0.6f + (0.2f - 0.6f) / 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(filmicDensity(c.y, c.pivot, c.slope, c.dmin, c.dmax, c.on), std::max(c.want, 0.0929f), 1e-6f)
        << c.what;
  }
  EXPECT_TRUE(std::isnan(filmicDensity(kNaN, 3.0f, 5.0f, 0.2f, 0.8f, false)));
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int n = 0; n < 1000; ++n) {
    const float y = 1.1f * unit(rng), pivot = 1.0f / (0.72f - (0.7f * unit(rng) + 0.01f)),
                slope = 1.5f + 50.0f * unit(rng) * unit(rng), dmin = 0.3f * unit(rng), dmax = 0.5f + 0.6f * unit(rng);
    const bool on = n % 2;
    ASSERT_TRUE(near1(filmicDensity(y, pivot, slope, dmin, dmax, on), ref::density(y, pivot, slope, dmin, dmax, on),
                      1e-4))
        << y << " " << pivot << " " << slope;
  }
}

TEST(FilmDensity, ClampedDecodeHoldsBothEnds) {
  for (float x : {1.0000001f, 1.5f, 1e30f, std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(logC4DecodeClamped(x), 469.8f) << x;
  }
  const float floor = logC4DecodeClamped(0.0929f);
  EXPECT_GE(floor, 0.0f);
  for (float x : {0.0928f, 0.05f, 0.0f, -3.0f, kNaN}) EXPECT_EQ(logC4DecodeClamped(x), floor) << x;
  for (int i = 0; i <= 200; ++i) {
    const float x = 0.0929f + i * (1.0f - 0.0929f) / 200.0f;
    ASSERT_TRUE(near1(logC4DecodeClamped(x), ref::decodeClamped(x), 1e-5)) << x;
  }
  EXPECT_NEAR(logC4DecodeClamped(1.0f), 469.8f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Bleach overlay

TEST(FilmBleach, MatchesTheDoubleFormOnRandomColoursAndExponents) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> exponent(0.3f, 2.5f), pivot(0.1f, 0.6f);
  for (int n = 0; n < 1000; ++n) {
    const float3 c = randomColour(rng);
    float3 b{}, norm{};
    float* bs[3] = {&b.x, &b.y, &b.z};
    float* ns[3] = {&norm.x, &norm.y, &norm.z};
    for (int i = 0; i < 3; ++i) {
      const float p = pivot(rng);
      *bs[i] = exponent(rng);
      *ns[i] = p / std::pow(p, *bs[i]);
    }
    ASSERT_TRUE(near3(labBleachOverlay(c, b, norm), ref::bleach(wide(c), wide(b), wide(norm)), 1e-4)) << n;
  }
}

TEST(FilmBleach, KeyFloorAndCeilingOfTheLayer) {
  // A base whose code luminance is exactly the grey code takes the screen branch.
  float g = 0.2784f;
  for (int i = 0; i < 64 && qv::colour::dot3(kAwg4LumaLiteral, float3{g, g, g}) != 0.2784f; ++i) {
    g = std::nextafter(g, qv::colour::dot3(kAwg4LumaLiteral, float3{g, g, g}) < 0.2784f ? 1.0f : 0.0f);
  }
  const float3 key{g, g, g};
  ASSERT_EQ(qv::colour::dot3(kAwg4LumaLiteral, key), 0.2784f);
  const float3 layer{0.3f, 0.5f, 0.7f};
  const float3 screen = bleachOverlayCodes(key, layer);
  EXPECT_FLOAT_EQ(screen.x, 1.0f - 2.0f * (1.0f - g) * (1.0f - 0.3f));
  const float below = std::nextafter(g, 0.0f);
  const float3 multiply = bleachOverlayCodes(float3{below, below, below}, layer);
  EXPECT_FLOAT_EQ(multiply.z, 2.0f * below * 0.7f);

  // Luminance below 0.038 counts as 0.038, in the layer and in the base.
  const float3 b{1.2f, 1.0f, 0.8f}, n{0.9f, 1.0f, 1.1f};
  const float3 atFloor = bleachLayerCodes(float3{0.038f, 0.038f, 0.038f}, b, n);
  for (float3 dark : {float3{0.01f, 0.01f, 0.01f}, float3{0.0f, 0.0f, 0.0f}, float3{-1.0f, 0.02f, 0.0f}}) {
    const float3 layerCodes = bleachLayerCodes(dark, b, n);
    EXPECT_FLOAT_EQ(layerCodes.x, atFloor.x);
    EXPECT_FLOAT_EQ(layerCodes.z, atFloor.z);
    EXPECT_EQ(bleachBaseCodes(dark).y, qv::colour::logC4Encode(0.038f * 5.0f));
  }
  // A layer that falls below 0.038 holds there; one past 469.8 holds at code 1.
  const float3 held = bleachLayerCodes(float3{1, 1, 1}, float3{1.0f, 8.0f, 1.0f}, float3{0.001f, 1.0f, 1.0f});
  EXPECT_EQ(held.x, qv::colour::logC4Encode(0.038f));
  EXPECT_NEAR(held.y, 1.0f, 1e-6f);
}

// ---------------------------------------------------------------------------
// The same functions inside a kernel, bit for bit.

struct ModelArgs {
  ToneCurve curve;
  CastSettings cast;
  float3 bleachExponents, bleachNorms;
};

__host__ __device__ float3 negativeChain(float3 c, const ModelArgs& a) {
  c = castAndTint(c, a.cast);
  c = awg4Saturation(lmsToAwg4(awg4ToLms(c)), 1.3f);
  float3 x{qv::colour::logC4Encode(fmaxf(c.x, 0.0f)), qv::colour::logC4Encode(fmaxf(c.y, 0.0f)),
           qv::colour::logC4Encode(fmaxf(c.z, 0.0f))};
  x = float3{filmToneCurve(x.x, a.curve), filmToneCurve(x.y, a.curve), filmToneCurve(x.z, a.curve)};
  const float3 linear{logC4DecodeClamped(x.x), logC4DecodeClamped(x.y), logC4DecodeClamped(x.z)};
  const float3 o = labBleachOverlay(linear, a.bleachExponents, a.bleachNorms);
  return float3{filmicDensity(o.x, 2.0f, 3.0f, 0.1f, 0.9f, true), filmicDensity(o.y, 2.0f, 3.0f, 0.1f, 0.9f, true),
                lmsToXyz(lmsUnscaled(o)).z};
}

__global__ void modelKernel(const float* in, float* out, int n, ModelArgs a) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n) return;
  const float3 r = negativeChain(float3{in[3 * i], in[3 * i + 1], in[3 * i + 2]}, a);
  out[3 * i] = r.x;
  out[3 * i + 1] = r.y;
  out[3 * i + 2] = r.z;
}

TEST(FilmModelKernel, AgreesBitForBitWithTheHostCall) {
  std::mt19937 rng(10);
  const int n = 333;
  std::vector<float> pixels(3 * n);
  for (int i = 0; i < n; ++i) {
    const float3 c = randomColour(rng);
    pixels[3 * i] = c.x;
    pixels[3 * i + 1] = c.y;
    pixels[3 * i + 2] = c.z;
  }
  const ModelArgs a{curve(0.25f, 0.8f, 0.45f, 0.3f, 0.4f, -0.3f), CastSettings{true, 42, 0.2f, -0.1f},
                    float3{1.1f, 0.9f, 1.3f}, float3{0.95f, 1.02f, 0.9f}};
  qv::test::DeviceBuffer in(pixels), out(3 * n);
  ASSERT_EQ(qv::launch(modelKernel, dim3((n + 63) / 64), dim3(64), in.get(), out.get(), n, a), cudaSuccess);
  const std::vector<float> got = out.read();
  for (int i = 0; i < n; ++i) {
    const float3 want = negativeChain(float3{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]}, a);
    ASSERT_TRUE(sameBits(got[3 * i], want.x) && sameBits(got[3 * i + 1], want.y) && sameBits(got[3 * i + 2], want.z))
        << i << ": " << got[3 * i] << " " << want.x;
  }
}

}  // namespace
