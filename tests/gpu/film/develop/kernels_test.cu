// The development kernels on the cpu back-end: the set-up kernels' buffers
// against an independent double-precision conversion, and the kernels' edge
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gpu/common/geometry.h"
#include "gpu/film/develop.h"
#include "gpu/film/develop_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/develop/logc4_reference.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;

constexpr float kScale = 880.0373f;  // developer units

using reference::logC4Decode;

std::vector<double> invert(const std::vector<double>& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
          (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
          (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
}

// The RGB-to-XYZ matrix of a colour space from its published red, green,
// blue and white chromaticities, in double.
std::vector<double> npm(const double xy[8]) {
  auto column = [](double x, double y) { return std::vector<double>{x / y, 1.0, (1.0 - x - y) / y}; };
  const auto r = column(xy[0], xy[1]), g = column(xy[2], xy[3]), b = column(xy[4], xy[5]), w = column(xy[6], xy[7]);
  const std::vector<double> m = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
  const std::vector<double> inv = invert(m);
  double s[3];
  for (int i = 0; i < 3; ++i) s[i] = inv[3 * i] * w[0] + inv[3 * i + 1] * w[1] + inv[3 * i + 2] * w[2];
  return {m[0] * s[0], m[1] * s[1], m[2] * s[2], m[3] * s[0], m[4] * s[1], m[5] * s[2],
          m[6] * s[0], m[7] * s[1], m[8] * s[2]};
}

// Rec.709 linear to ARRI Wide Gamut 4 in double (both D65).
std::vector<double> rec709ToAwg4(const double rgb[3]) {
  const double rec709[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
  const double awg4[8] = {0.7347, 0.2653, 0.1424, 0.8576, 0.0991, -0.0308, 0.3127, 0.3290};
  const std::vector<double> toXyz = npm(rec709), fromXyz = invert(npm(awg4));
  double xyz[3];
  for (int i = 0; i < 3; ++i) xyz[i] = toXyz[3 * i] * rgb[0] + toXyz[3 * i + 1] * rgb[1] + toXyz[3 * i + 2] * rgb[2];
  std::vector<double> out(3);
  for (int i = 0; i < 3; ++i) out[i] = fromXyz[3 * i] * xyz[0] + fromXyz[3 * i + 1] * xyz[1] + fromXyz[3 * i + 2] * xyz[2];
  return out;
}

// One case of the set-up kernels: an input pixel, the selector and the
// clamped input and AWG4 values expected in double.
struct SetupCase {
  std::string what;
  int inputGamut;
  float input[3];
};

// Expected clamped input and AWG4 value of a case.
void expectedSetup(const SetupCase& c, double clamped[3], double awg4[3]) {
  const bool linear = c.inputGamut == 0;
  for (int k = 0; k < 3; ++k) {
    const double v = c.input[k];
    clamped[k] = v >= 0.0 ? std::min(v, linear ? 469.8 : 1.0) : 0.0;  // NaN fails v >= 0
  }
  if (c.inputGamut == 47) {
    for (int k = 0; k < 3; ++k) awg4[k] = logC4Decode(clamped[k]);
  } else {
    const std::vector<double> a = rec709ToAwg4(clamped);
    for (int k = 0; k < 3; ++k) awg4[k] = a[k];
  }
}

const SetupCase kSetupCases[] = {
    {"LogC4 mid codes", 47, {0.3f, 0.55f, 0.7f}},
    {"LogC4 codes outside [0, 1] and NaN", 47, {-0.2f, 1.5f, kNaN}},
    {"Rec.709 linear", 0, {0.18f, 0.5f, 2.0f}},
    {"Rec.709 linear above the range, negative", 0, {800.0f, -1.0f, 0.02f}},
};

// film_lab_init, film_lab_init_RGB and film_lab_init_pfe on a frame of the
// cases (one pixel each), with 3 and 4 channels: every buffer gets its value,
// the fourth float is copied to the alpha plane (four channels only) and
// never changed in the frame.
TEST(FilmSetup, FillsTheBuffersFromTheConvertedPixel) {
  const float silver[3] = {0.5f, 1.0f, 1.5f};
  const float labDevelop = 1.0000001f;
  for (const SetupCase& c : kSetupCases) {
    for (int channels : {3, 4}) {
      for (int member = 0; member < 3; ++member) {  // init, init_RGB, init_pfe
        SCOPED_TRACE(c.what + ", " + std::to_string(channels) + " channels, member " + std::to_string(member));
        // A 2 x 1 frame: the case's pixel, then a second pixel of the same input.
        std::vector<float> pixels;
        for (int p = 0; p < 2; ++p) {
          pixels.insert(pixels.end(), c.input, c.input + 3);
          if (channels == 4) pixels.push_back(0.25f + p);
        }
        DeviceBuffer frame(pixels), exposure(6), alpha(2), silverPlane(6), halide(6), developer(2);
        cudaError_t status = cudaSuccess;
        if (member == 0)
          status = qv::film::film_lab_init(frame.get(), exposure.get(), alpha.get(), silverPlane.get(), halide.get(),
                                           developer.get(), labDevelop, silver[0], silver[1], silver[2], 2, 1,
                                           channels, c.inputGamut);
        else if (member == 1)
          status = qv::film::film_lab_init_RGB(frame.get(), exposure.get(), silverPlane.get(), halide.get(),
                                               developer.get(), labDevelop, silver[0], silver[1], silver[2], 2, 1,
                                               channels, c.inputGamut);
        else
          status = qv::film::film_lab_init_pfe(frame.get(), 2, 1, channels, c.inputGamut);
        ASSERT_EQ(status, cudaSuccess);

        double clamped[3], awg4[3];
        expectedSetup(c, clamped, awg4);
        const std::vector<float> f = frame.read(), e = exposure.read(), a = alpha.read(), s = silverPlane.read(),
                                 h = halide.read(), d = developer.read();
        for (int p = 0; p < 2; ++p) {
          for (int k = 0; k < 3; ++k) {
            const float got = f[p * channels + k];
            if (member == 2) {  // the frame holds AWG4 clamped to [0, 469.8]
              const double want = std::min(std::max(awg4[k], 0.0), 469.8);
              EXPECT_NEAR(got, want, 2e-5 * std::max(1.0, want)) << "pixel " << p << " channel " << k;
              EXPECT_TRUE(std::isnan(e[3 * p + k])) << "no buffer is touched";
            } else {
              EXPECT_NEAR(got, clamped[k], 1e-7 * std::max(1.0, clamped[k])) << "pixel " << p << " channel " << k;
              const double want = std::min(std::max(awg4[k] * silver[k], 0.0), 469.8) * kScale;
              EXPECT_NEAR(e[3 * p + k], want, 2e-5 * std::max(kScale * 1.0, want)) << "pixel " << p << " layer " << k;
              EXPECT_TRUE(sameBits(s[3 * p + k], 1e-05f));
              EXPECT_EQ(h[3 * p + k], silver[k]);
            }
          }
          if (channels == 4) EXPECT_EQ(f[p * 4 + 3], 0.25f + p) << "the fourth float is never changed";
          if (member != 2) EXPECT_TRUE(sameBits(d[p], labDevelop));
          if (member == 0 && channels == 4)
            EXPECT_EQ(a[p], 0.25f + p);
          else
            EXPECT_TRUE(std::isnan(a[p])) << "alpha plane written";
        }
      }
    }
  }
}

// The kernels' edge values, one row each: a small run and the values it must
// give (bit for bit where the tolerance is 0, NaN included).
struct EdgeCase {
  std::string what;
  std::function<std::vector<float>()> run;
  std::vector<float> expected;
  float tolerance;
};

std::vector<float> developLayers(float sensitivity, float input, int steps) {
  // One grey pixel, linear Rec.709 input, the three layers at the same sensitivity;
  // returns silver, then exposure.
  DeviceBuffer frame(std::vector<float>{input, input, input}), exposure(3), alpha(1), silver(3), halide(3),
      developer(1);
  qv::film::film_lab_init(frame.get(), exposure.get(), alpha.get(), silver.get(), halide.get(), developer.get(), 1.0f,
                          sensitivity, sensitivity, sensitivity, 1, 1, 3, 0);
  for (int i = 0; i < steps; ++i)
    qv::film::develop_cuda(silver.get(), exposure.get(), halide.get(), developer.get(), 8.3e-05f,
                           qv::film::kDeveloperUse, qv::film::kHalideUse, 1, 1);
  std::vector<float> out = silver.read();
  const std::vector<float> e = exposure.read();
  out.insert(out.end(), e.begin(), e.end());
  return out;
}

std::vector<float> resetCodes(float developer) {
  DeviceBuffer source(std::vector<float>{developer}), first(1), second(1);
  qv::film::film_lab_diffuse_reset_pfe(source.get(), first.get(), second.get(), 1, 1);
  std::vector<float> out = first.read();
  out.push_back(second.read()[0]);
  return out;
}

std::vector<float> accumulate(float a, float b) {
  DeviceBuffer pa(std::vector<float>{a}), pb(std::vector<float>{b}), out(1);
  qv::film::pitch_accumulate_film_lab_pfe(pa.get(), pb.get(), out.get(), 1, 1);
  return out.read();
}

std::vector<float> rampPlane(int n) {
  std::vector<float> plane(n);
  for (int i = 0; i < n; ++i) plane[i] = 0.001f * i + 0.37f;
  return plane;
}

// developer_to_layer on 3000 values, launched over `blocks` blocks of 1024.
std::vector<float> exchange(unsigned blocks, float keep, float add) {
  DeviceBuffer plane(rampPlane(3000));
  EXPECT_EQ(qv::launch(::developer_to_layer, dim3(blocks), qv::lineBlock(), plane.get(), keep, add, 3000), cudaSuccess);
  return plane.read();
}

std::vector<float> threeChannelAlpha() {
  DeviceBuffer frame(std::vector<float>(12, 0.5f)), exposure(12), alpha(4), silver(12), halide(12), developer(4);
  qv::film::film_lab_init(frame.get(), exposure.get(), alpha.get(), silver.get(), halide.get(), developer.get(), 1.0f,
                          1.0f, 1.0f, 1.0f, 2, 2, 3, 47);
  return alpha.read();
}

std::vector<float> sharpen(float a, float b, float gain) {
  DeviceBuffer pa(std::vector<float>{a}), pb(std::vector<float>{b});
  qv::film::pitch_sharp_film_lab(pa.get(), pb.get(), 1, 1, gain);
  return pa.read();
}

TEST(DevelopmentKernels, EdgeValues) {
  const float top = 469.8f * kScale;
  const float decodeOfOne = static_cast<float>(logC4Decode(1.0)) * kScale;
  const std::vector<EdgeCase> cases = {
      {"sensitivity 0: nothing develops, silver stays 1e-05, exposure 0",
       [] { return developLayers(0.0f, 5.0f, 13); },
       {1e-05f, 1e-05f, 1e-05f, 0.0f, 0.0f, 0.0f}, 0.0f},
      {"input just above 469.8 / sensitivity reaches the top exposure",
       [] { return std::vector<float>{developLayers(1.5f, 469.8f / 1.5f * 1.001f, 0)[3]}; }, {top}, 0.0f},
      {"input far above 469.8 / sensitivity is held at the top exposure",
       [] { return std::vector<float>{developLayers(1.2f, 1e6f, 0)[3]}; }, {top}, 0.0f},
      {"negative input: exposure 0", [] { return std::vector<float>{developLayers(1.0f, -3.0f, 0)[3]}; }, {0.0f}, 0.0f},
      {"developer 0 gives the code of black in both outputs", [] { return resetCodes(0.0f); },
       {0.092864126f, 0.092864126f}, 0.0f},
      {"developer NaN gives the code of 469.8", [] { return resetCodes(kNaN); }, {1.0f, 1.0f}, 2e-7f},
      {"developer far above the range is capped at the code of 469.8", [] { return resetCodes(1e9f); }, {1.0f, 1.0f},
       2e-7f},
      {"codes summing to the float just above 1 give 880.0373", [] { return accumulate(0.5f, std::nextafter(std::nextafter(0.5f, 1.0f), 1.0f)); },
       {kScale}, 0.0f},
      {"codes summing to NaN give 880.0373", [] { return accumulate(kNaN, 0.2f); }, {kScale}, 0.0f},
      {"codes summing to exactly 1 give 880.0373 x 469.8", [] { return accumulate(0.5f, 0.5f); }, {decodeOfOne},
       2e-5f * decodeOfOne},
      {"codes summing to the code of black give 0", [] { return accumulate(0.092864126f, 0.0f); }, {0.0f}, 1e-3f},
      {"sharpening with gain 0 gives 0", [] { return sharpen(0.7f, 0.2f, 0.0f); }, {0.0f}, 0.0f},
      {"sharpening is clamped to [0, 1]", [] { return sharpen(0.9f, 0.1f, 3.0f); }, {1.0f}, 0.0f},
      {"sharpening below 0 gives 0", [] { return sharpen(0.1f, 0.9f, 1.0f); }, {0.0f}, 0.0f},
      {"keep 1, add 0 over 1 block", [] { return exchange(1, 1.0f, 0.0f); }, rampPlane(3000), 0.0f},
      {"keep 1, add 0 over 3 blocks", [] { return exchange(3, 1.0f, 0.0f); }, rampPlane(3000), 0.0f},
      {"keep 1, add 0 over 64 blocks", [] { return exchange(64, 1.0f, 0.0f); }, rampPlane(3000), 0.0f},
      {"three channels leave the alpha plane as it was", threeChannelAlpha, {kNaN, kNaN, kNaN, kNaN}, 0.0f},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> got = c.run();
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (c.tolerance == 0.0f)
        EXPECT_TRUE(sameBits(got[i], c.expected[i]) || got[i] == c.expected[i])
            << "value " << i << ": " << got[i] << ", expected " << c.expected[i];
      else
        EXPECT_NEAR(got[i], c.expected[i], c.tolerance) << "value " << i;
    }
  }
}

// developer_to_layer over several block counts, also with a non-trivial
// exchange: every value once, v keep + add.
TEST(DevelopmentKernels, ExchangeCoversThePlaneWhateverTheBlockCount) {
  const std::vector<float> plane = rampPlane(3000);
  for (unsigned blocks : {1u, 2u, 3u, 64u}) {
    const std::vector<float> got = exchange(blocks, 0.75f, 0.125f);
    for (size_t i = 0; i < plane.size(); ++i)
      ASSERT_EQ(got[i], std::fma(plane[i], 0.75f, 0.125f)) << blocks << " blocks, value " << i;
  }
}

// One develop_cuda step against the step written out in double, over
// pixels that cover the clamps: developer running out, halide going
// negative, the use clamped at 880.0373.
TEST(DevelopmentKernels, OneStepFollowsTheReaction) {
  struct Pixel {
    double developer, halide[3], silver[3], exposure[3];
  };
  const Pixel pixels[] = {
      {1.0, {1.0, 0.8, 1.2}, {1e-5, 1e-5, 1e-5}, {400000.0, 1000.0, 0.0}},
      {1.0, {1.0, 1.0, 1.0}, {0.002, 0.001, 0.0005}, {400000.0, 200000.0, 80000.0}},  // developer runs out
      {0.5, {-0.3, 0.2, 1.0}, {0.004, 0.004, 0.004}, {400000.0, 400000.0, 400000.0}},  // negative halide
      {3.0, {1.5, 1.5, 1.5}, {3.0, 0.01, 0.0}, {413000.0, 10.0, 0.0}},                // use clamped at 880
      {0.0, {1.0, 1.0, 1.0}, {0.003, 0.003, 0.003}, {400000.0, 400000.0, 400000.0}},   // no developer left
  };
  const int n = static_cast<int>(sizeof(pixels) / sizeof(pixels[0]));
  const double rate = 9e-05;
  std::vector<float> developer(n), halide(3 * n), silver(3 * n), exposure(3 * n);
  for (int i = 0; i < n; ++i) {
    developer[i] = static_cast<float>(pixels[i].developer);
    for (int c = 0; c < 3; ++c) {
      halide[3 * i + c] = static_cast<float>(pixels[i].halide[c]);
      silver[3 * i + c] = static_cast<float>(pixels[i].silver[c]);
      exposure[3 * i + c] = static_cast<float>(pixels[i].exposure[c]);
    }
  }
  DeviceBuffer d(developer), h(halide), s(silver), e(exposure);
  ASSERT_EQ(qv::film::develop_cuda(s.get(), e.get(), h.get(), d.get(), static_cast<float>(rate), 13333333.0f,
                                   4000000.0f, n, 1),
            cudaSuccess);
  const std::vector<float> dOut = d.read(), hOut = h.read(), sOut = s.read(), eOut = e.read();
  for (int i = 0; i < n; ++i) {
    const Pixel& p = pixels[i];
    double used = 0;
    for (int c = 0; c < 3; ++c) {
      const double g = p.developer * p.halide[c] * rate;
      const double y = std::min(std::max(p.exposure[c] * p.silver[c] * g * p.silver[c], 0.0), 880.0373);
      used += y;
      EXPECT_NEAR(sOut[3 * i + c], g + p.silver[c], 1e-6 * std::fabs(g + p.silver[c])) << i << " " << c;
      const double halideLeft = p.halide[c] - y * 4000000.0;
      EXPECT_NEAR(hOut[3 * i + c], halideLeft, 1e-5 * std::max(1.0, std::fabs(halideLeft))) << i << " " << c;
      EXPECT_EQ(eOut[3 * i + c], exposure[3 * i + c]) << "exposure is read only";
    }
    const double left = std::max(p.developer - used * 13333333.0, 0.0);
    EXPECT_NEAR(dOut[i], left, 1e-5 * std::max(1.0, p.developer)) << i;
  }
  EXPECT_EQ(dOut[1], 0.0f) << "the developer ran out";
  EXPECT_EQ(dOut[4], 0.0f);
  EXPECT_EQ(sOut[12], silver[12]) << "no developer: nothing develops";
}

}  // namespace
