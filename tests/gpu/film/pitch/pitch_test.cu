// Pitch sharpening on the cpu back-end: the sharpen and accumulate kernels,
// and the six-band cascade against the double-precision Deriche filter.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gpu/common/geometry.h"
#include "gpu/film/blur_launch.h"
#include "gpu/film/pitch_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/blur/reference_gaussian.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;

std::vector<float> numbered(int count, float scale) {
  std::vector<float> values(count);
  for (int i = 0; i < count; ++i) values[i] = scale * static_cast<float>(i % 97) - 1.0f;
  return values;
}

// Launched as the pipelines launch them: 1024 x 1 blocks over
// ceil(width / 1024) x height, here with a width past one block.
TEST(PitchKernels, SharpenAddsTheWeightedDifferenceToTheFirstFloatOfEachPixel) {
  const int w = 1030, h = 3, c = 4, n = w * h * c;
  const std::vector<float> a = numbered(n, 0.25f), b = numbered(n, 0.125f), acc = numbered(n, 0.5f);
  DeviceBuffer da(a), db(b), dacc(acc);
  ASSERT_EQ(qv::launch(pitch_sharp, qv::rowGrid(w, h), qv::rowBlock(), w, h, da.get(), db.get(), dacc.get(), 1.5f, c),
            cudaSuccess);
  const std::vector<float> out = dacc.read();
  for (int i = 0; i < n; ++i) {
    const float expected = i % c == 0 ? std::fma(a[i] - b[i], 1.5f, acc[i]) : acc[i];
    ASSERT_TRUE(sameBits(out[i], expected)) << i;
  }
}

TEST(PitchKernels, AccumulateWritesExactlyThePixelsFloats) {
  const int w = 1030, h = 2;
  for (int c : {3, 4}) {
    const int n = w * h * c, slack = 16;
    std::vector<float> src = numbered(n + slack, 0.5f), dst = numbered(n + slack, 0.25f);
    for (int i = n; i < n + slack; ++i) dst[i] = kNaN;
    DeviceBuffer dsrc(src), ddst(dst);
    ASSERT_EQ(qv::launch(pitch_accumulate, qv::rowGrid(w, h), qv::rowBlock(), w, h, dsrc.get(), ddst.get(), c),
              cudaSuccess);
    const std::vector<float> out = ddst.read();
    for (int p = 0; p < w * h; ++p) {
      const int i = p * c;
      ASSERT_EQ(out[i], dst[i] + dst[i + 2]) << c << " " << p;
      for (int k = 1; k < c; ++k) ASSERT_EQ(out[i + k], src[i + k]) << c << " " << p << " " << k;
    }
    for (int i = n; i < n + slack; ++i) ASSERT_TRUE(std::isnan(out[i])) << "channels " << c << " wrote past the image";
  }
}

// ---- Six-band cascade -------------------------------------------------------------

struct BandCase {
  const char* name;
  float gains[qv::film::kPitchBands];
  double tolerance;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

// L' = L + sum_i (gain_i - 1) (level(i-1) - level(i)), levels from the
// double-precision filter, each the previous one blurred again. Bands after
// the last gain that differs from 1 add nothing, whether run or skipped.
std::vector<double> expectedLuminance(const std::vector<double>& luminance, int w, int h, const float (&gains)[6]) {
  std::vector<double> out = luminance, level = luminance;
  for (int i = 0; i < qv::film::kPitchBands; ++i) {
    const std::vector<double> next = reference::blurPlane(level, w, h, qv::film::kPitchSigmas[i]);
    for (size_t p = 0; p < out.size(); ++p) out[p] += (gains[i] - 1.0) * (level[p] - next[p]);
    level = next;
  }
  return out;
}

class PitchBands : public ::testing::TestWithParam<std::tuple<BandCase, bool>> {};

TEST_P(PitchBands, SharpenTheLuminanceAndCarryTheOtherChannels) {
  const auto& [c, deferred] = GetParam();
  const qv::test::ExecutionMode mode(deferred);
  const int w = 41, h = 27, n = w * h;
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> noise(-0.15f, 0.15f);
  std::vector<float> lab(n * 4);
  std::vector<double> luminance(n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int p = y * w + x;
      const float l = 0.5f + 0.3f * std::sin(0.3f * x) * std::cos(0.2f * y) + noise(rng);
      lab[p * 4 + 0] = l;
      lab[p * 4 + 1] = 0.5f + noise(rng);
      lab[p * 4 + 2] = 0.5f - noise(rng);
      lab[p * 4 + 3] = static_cast<float>(p % 5) * 0.25f;
      luminance[p] = l;
    }
  // Channel 0 of the band buffer is 0 on entry; the others hold anything.
  std::vector<float> bands(n * 4, kNaN);
  for (int p = 0; p < n; ++p) bands[p * 4] = 0.0f;
  DeviceBuffer dlab(lab), dbands(bands), scratch(n);

  ASSERT_EQ(qv::film::launchPitchBands(dlab.get(), dbands.get(), scratch.get(), w, h, c.gains, qv::film::kPitchSigmas),
            cudaSuccess);
  const std::vector<float> out = dbands.read();

  const std::vector<double> expected = expectedLuminance(luminance, w, h, c.gains);
  for (int p = 0; p < n; ++p) {
    ASSERT_NEAR(out[p * 4], expected[p], c.tolerance) << c.name << " pixel " << p;
    for (int k = 1; k < 4; ++k) ASSERT_TRUE(sameBits(out[p * 4 + k], lab[p * 4 + k])) << c.name << " pixel " << p;
  }
}

// The cascade's fused passes against the same bands built from the
// separable blur (columns, transpose, columns, transpose) and pitch_sharp,
// merged by pitch_accumulate: the same bits, at sizes that cut the passes'
// runs short and need more than one block of them.
TEST(PitchBandsComposed, EqualTheSeparableBlurAndTheSharpenKernel) {
  const float gains[qv::film::kPitchBands] = {1.2f, 0.4f, 1.6f, 0.8f, 1.4f, 1.8f};
  const float sigmas[qv::film::kPitchBands] = {0.3f, 0.6f, 1.2f, 2.4f, 4.8f, 9.6f};
  struct Size {
    int w, h;
  };
  for (const Size& size : {Size{41, 27}, Size{531, 133}, Size{2, 1}}) {
    const int w = size.w, h = size.h, n = w * h;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<float> lab(static_cast<size_t>(n) * 4);
    for (int p = 0; p < n; ++p) {
      lab[p * 4 + 0] = 0.5f + 0.4f * std::sin(0.37f * static_cast<float>(p % w)) * std::cos(0.23f * static_cast<float>(p / w));
      lab[p * 4 + 1] = 0.25f + 0.001f * static_cast<float>(p % 89);
      lab[p * 4 + 2] = 0.75f - 0.001f * static_cast<float>(p % 83);
      lab[p * 4 + 3] = static_cast<float>(p % 5) * 0.25f;
    }
    std::vector<float> bands(static_cast<size_t>(n) * 4, kNaN);
    for (int p = 0; p < n; ++p) bands[p * 4] = 0.0f;
    DeviceBuffer dlab(lab), fused(bands), composed(bands), scratch(n);
    ASSERT_EQ(qv::film::launchPitchBands(dlab.get(), fused.get(), scratch.get(), w, h, gains, sigmas), cudaSuccess);

    // Channel 2 holds the latest level, channel 3 the next.
    float* const acc = composed.get();
    float* const latest = acc + 2;
    float* const next = acc + 3;
    ASSERT_EQ(qv::film::launchGaussianBlur(dlab.get(), latest, scratch.get(), w, h, 4, sigmas[0]), cudaSuccess);
    ASSERT_EQ(qv::launch(pitch_sharp, qv::rowGrid(w, h), qv::rowBlock(), w, h, dlab.get(), latest, acc, gains[0], 4),
              cudaSuccess);
    for (int pass = 1; pass < qv::film::kPitchBands; ++pass) {
      ASSERT_EQ(qv::film::launchGaussianBlur(latest, next, scratch.get(), w, h, 4, sigmas[pass]), cudaSuccess);
      ASSERT_EQ(qv::launch(pitch_sharp, qv::rowGrid(w, h), qv::rowBlock(), w, h, latest, next, acc, gains[pass], 4),
                cudaSuccess);
      std::vector<float> levels = composed.read();
      for (int p = 0; p < n; ++p) levels[p * 4 + 2] = levels[p * 4 + 3];
      composed.write(levels);
    }
    ASSERT_EQ(qv::launch(pitch_accumulate, qv::rowGrid(w, h), qv::rowBlock(), w, h, dlab.get(), acc, 4), cudaSuccess);

    const std::vector<float> a = fused.read(), b = composed.read();
    for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(sameBits(a[i], b[i])) << "pixel " << i / 4 << " float " << i % 4;
  }
}

// All gains 1 return L; a soprano gain of 2 adds the finest band once more
// (L + (L - G(L))); the others run the cascade to the last gain that is not 1,
// or through all six passes.
INSTANTIATE_TEST_SUITE_P(
    Gains, PitchBands,
    ::testing::Combine(::testing::Values(BandCase{"neutral", {1, 1, 1, 1, 1, 1}, 1e-6},
                                         BandCase{"soprano", {2, 1, 1, 1, 1, 1}, 2e-6},
                                         BandCase{"middle", {0.6f, 1.4f, 1, 1.8f, 1, 1}, 1e-5},
                                         BandCase{"all", {1.2f, 0.4f, 1.6f, 0.8f, 1.4f, 1.8f}, 1e-5}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Deferred" : "Eager");
    });

}  // namespace
