// The recursive Gaussian and the tiled transpose on the cpu back-end,
// against an independent double-precision Deriche filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/common/geometry.h"
#include "gpu/film/blur.h"
#include "gpu/film/blur_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/blur/reference_gaussian.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::ExecutionMode;
using qv::test::kNaN;
using qv::test::sameBits;

// Runs iir_guassian over an image lineCount wide and lineLength tall whose
// pixels hold `stride` floats, reading the float `channel` of each; returns
// the blurred plane.
std::vector<float> blurColumns(const std::vector<float>& image, int lineCount, int lineLength, int stride,
                               int channel, float sigma) {
  DeviceBuffer src(image), dst(static_cast<size_t>(lineCount) * lineLength);
  EXPECT_EQ(qv::launch(iir_guassian, qv::lineGrid(lineCount), qv::lineBlock(), src.get() + channel, dst.get(),
                       lineCount, lineLength, sigma, stride),
            cudaSuccess);
  return dst.read();
}

std::vector<double> column(const std::vector<float>& image, int lineCount, int lineLength, int stride, int channel,
                           int x) {
  std::vector<double> line(lineLength);
  for (int i = 0; i < lineLength; ++i) line[i] = image[(static_cast<size_t>(i) * lineCount + x) * stride + channel];
  return line;
}

TEST(RecursiveGaussian, CoefficientsMatchTheDoublePrecisionFilterAndKeepAConstant) {
  for (float sigma : {0.1f, 0.4f, 1.0f, 3.2f, 12.8f, 100.0f}) {
    const qv::film::GaussianCoefficients c = qv::film::gaussianCoefficients(sigma);
    const reference::Deriche d = reference::deriche(sigma);
    const double scale = std::fabs(d.a1) + std::fabs(d.b1);
    EXPECT_NEAR(c.a0, d.a1, 1e-6 * scale) << sigma;
    EXPECT_NEAR(c.a1, d.a2, 1e-6 * scale) << sigma;
    EXPECT_NEAR(c.a2, d.a3, 1e-6 * scale) << sigma;
    EXPECT_NEAR(c.a3, d.a4, 1e-6 * scale) << sigma;
    EXPECT_NEAR(c.b1, -d.b1, 1e-6 * scale) << sigma;
    EXPECT_NEAR(c.b2, -d.b2, 1e-6 * scale) << sigma;
    EXPECT_NEAR(c.coefp + c.coefn, 1.0f, 2e-6f) << sigma;
  }
  // Below 0.1 sigma is raised to 0.1; a NaN sigma is not, and poisons everything.
  const auto a = qv::film::gaussianCoefficients(0.05f), b = qv::film::gaussianCoefficients(0.1f);
  EXPECT_TRUE(sameBits(a.a0, b.a0) && sameBits(a.a2, b.a2) && sameBits(a.b1, b.b1) && sameBits(a.coefn, b.coefn));
  EXPECT_TRUE(std::isnan(qv::film::gaussianCoefficients(kNaN).a0));
}

struct ImpulseCase {
  float sigma;
  double expectedDeviation, tolerance;  // of the response's standard deviation
};

// "sigma_0_05": the case in test names and messages.
std::string sigmaName(float sigma) {
  std::ostringstream text;
  text << sigma;
  std::string name = text.str();
  std::replace(name.begin(), name.end(), '.', '_');
  return "sigma_" + name;
}
void PrintTo(const ImpulseCase& c, std::ostream* os) { *os << sigmaName(c.sigma); }

class RecursiveGaussianImpulse : public ::testing::TestWithParam<ImpulseCase> {};

// An impulse in the middle of a long column: the response sums to 1, is
// symmetric, follows the double-precision filter and has the expected width.
TEST_P(RecursiveGaussianImpulse, GivesASymmetricUnitBellOfTheExpectedWidth) {
  const ImpulseCase c = GetParam();
  const int length = 801, centre = 400, lineCount = 3, stride = 2, channel = 1;
  std::vector<float> image(static_cast<size_t>(lineCount) * length * stride, 0.0f);
  image[(static_cast<size_t>(centre) * lineCount + 1) * stride + channel] = 1.0f;  // column 1 only
  image[(static_cast<size_t>(centre) * lineCount + 1) * stride + 0] = 99.0f;       // other channel: not read
  const std::vector<float> plane = blurColumns(image, lineCount, length, stride, channel, c.sigma);

  std::vector<double> response(length);
  for (int i = 0; i < length; ++i) response[i] = plane[i * lineCount + 1];
  const std::vector<double> expected = reference::blurLine(column(image, lineCount, length, stride, channel, 1), c.sigma);
  double sum = 0;
  for (int i = 0; i < length; ++i) {
    sum += response[i];
    ASSERT_NEAR(response[i], expected[i], 1e-6) << "sample " << i;
    ASSERT_EQ(plane[i * lineCount + 0], 0.0f);
    ASSERT_EQ(plane[i * lineCount + 2], 0.0f);
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
  for (int d = 1; d < centre; ++d) ASSERT_NEAR(response[centre + d], response[centre - d], 1e-6) << "offset " << d;
  const double deviation = reference::standardDeviation(response);
  EXPECT_NEAR(deviation, reference::standardDeviation(expected), 1e-4);
  EXPECT_NEAR(deviation, c.expectedDeviation, c.tolerance);
}

// Widths: about 1.17 sigma from 1 upward (2 sigma / 1.695 for the continuous
// filter), 0.38 at 0.4, almost none below 0.1.
INSTANTIATE_TEST_SUITE_P(Sigmas, RecursiveGaussianImpulse,
                         ::testing::Values(ImpulseCase{0.05f, 0.001, 0.005}, ImpulseCase{0.4f, 0.38, 0.01},
                                           ImpulseCase{1.0f, 2.0 / 1.695, 0.03}, ImpulseCase{3.2f, 6.4 / 1.695, 0.02},
                                           ImpulseCase{12.8f, 25.6 / 1.695, 0.02}),
                         [](const ::testing::TestParamInfo<ImpulseCase>& info) { return sigmaName(info.param.sigma); });

TEST(RecursiveGaussian, ConstantColumnsStayConstantToTheirEnds) {
  const int lineCount = 5, length = 40;
  const float values[lineCount] = {0.37f, -5.0f, 1000.0f, 0.0f, 1e-3f};
  std::vector<float> image(lineCount * length);
  for (int i = 0; i < length; ++i)
    for (int x = 0; x < lineCount; ++x) image[i * lineCount + x] = values[x];
  for (float sigma : {0.05f, 0.4f, 12.8f}) {
    const std::vector<float> plane = blurColumns(image, lineCount, length, 1, 0, sigma);
    for (int i = 0; i < length; ++i)
      for (int x = 0; x < lineCount; ++x)
        ASSERT_NEAR(plane[i * lineCount + x], values[x], 4 * FLT_EPSILON * std::fabs(values[x]))
            << "sigma " << sigma << " column " << x << " row " << i;
  }
}

TEST(RecursiveGaussian, FollowsTheDoublePrecisionFilterOnRandomColumns) {
  struct Case { int lineCount, lineLength, stride, channel; float sigma; };
  const Case cases[] = {{1100, 37, 4, 2, 1.6f}, {7, 300, 3, 0, 6.4f}, {1, 50, 1, 0, 0.8f},
                        {9, 1, 4, 3, 3.2f},    {33, 2, 1, 0, 0.4f}};
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> value(-0.5f, 2.0f);
  for (const Case& c : cases) {
    std::vector<float> image(static_cast<size_t>(c.lineCount) * c.lineLength * c.stride);
    for (float& v : image) v = value(rng);
    const std::vector<float> plane = blurColumns(image, c.lineCount, c.lineLength, c.stride, c.channel, c.sigma);
    for (int x = 0; x < c.lineCount; ++x) {
      const std::vector<double> expected =
          reference::blurLine(column(image, c.lineCount, c.lineLength, c.stride, c.channel, x), c.sigma);
      for (int i = 0; i < c.lineLength; ++i)
        ASSERT_NEAR(plane[i * c.lineCount + x], expected[i], 2e-6)
            << c.lineCount << "x" << c.lineLength << " column " << x << " row " << i;
    }
  }
}

TEST(RecursiveGaussian, DegenerateColumnsAndNonFiniteInput) {
  // A one-sample column gives back its sample.
  const std::vector<float> one = blurColumns({0.625f, -3.0f}, 2, 1, 1, 0, 2.0f);
  EXPECT_NEAR(one[0], 0.625f, 2 * FLT_EPSILON * 0.625f);
  EXPECT_NEAR(one[1], -3.0f, 2 * FLT_EPSILON * 3.0f);

  // A column length of 0 leaves dst as it was.
  DeviceBuffer src(std::vector<float>(8, 1.0f)), dst(8);
  ASSERT_EQ(qv::launch(iir_guassian, qv::lineGrid(8), qv::lineBlock(), src.get(), dst.get(), 8, 0, 1.0f, 1), cudaSuccess);
  for (float v : dst.read()) EXPECT_TRUE(std::isnan(v));

  // A NaN sample spreads over its whole column; a NaN sigma spoils every column.
  const int lineCount = 2, length = 30;
  std::vector<float> image(lineCount * length, 0.5f);
  image[17 * lineCount + 1] = kNaN;
  std::vector<float> plane = blurColumns(image, lineCount, length, 1, 0, 1.0f);
  for (int i = 0; i < length; ++i) {
    EXPECT_NEAR(plane[i * lineCount], 0.5f, 1e-6f);
    EXPECT_TRUE(std::isnan(plane[i * lineCount + 1])) << i;
  }
  plane = blurColumns(std::vector<float>(lineCount * length, 0.5f), lineCount, length, 1, 0, kNaN);
  for (float v : plane) EXPECT_TRUE(std::isnan(v));
}

// ---- Column runs -----------------------------------------------------------------

struct ColumnRunCase {
  int width, height, channels, first, planes;
};
void PrintTo(const ColumnRunCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " channels " << c.channels << " from " << c.first << " planes " << c.planes;
}

// iir_gaussian_columns filters each channel as iir_guassian does, bit for
// bit, into exactly `planes` floats a pixel: at the image's right edge (runs
// cut short), past one block of runs, down columns of one and of many rows,
// and with NaN and infinite samples, which stay in their own column (a NaN's
// sign and payload are not kept: which operand an instruction takes them
// from is the compiler's choice).
TEST(GaussianColumnRuns, EqualTheOneColumnFilterChannelByChannel) {
  const ColumnRunCase cases[] = {
      {37, 5, 4, 0, 3},  {37, 5, 3, 0, 3},  {531, 3, 4, 2, 1}, {531, 3, 4, 0, 4},
      {70, 1, 2, 0, 2},  {9, 40, 1, 0, 1},  {133, 6, 4, 1, 3}, {3, 17, 4, 0, 1},
  };
  const float sigma = 2.3f;
  for (const ColumnRunCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    const int n = c.width * c.height, slack = 8;
    std::mt19937 rng(static_cast<unsigned>(n + c.planes));
    std::uniform_real_distribution<float> value(-1.0f, 2.0f);
    std::vector<float> image(static_cast<size_t>(n) * c.channels);
    for (float& v : image) v = value(rng);
    image[(2 * c.width / 3) * c.channels + c.first] = kNaN;  // first row
    image[((c.height - 1) * c.width + c.width - 1) * c.channels + c.first + c.planes - 1] = INFINITY;
    DeviceBuffer src(image), dst(static_cast<size_t>(n) * c.planes + slack);
    ASSERT_EQ(qv::film::launchGaussianColumns(src.get() + c.first, dst.get(), c.width, c.height, c.channels, c.planes,
                                              sigma),
              cudaSuccess);
    const std::vector<float> out = dst.read();
    for (int k = 0; k < c.planes; ++k) {
      const std::vector<float> plane = blurColumns(image, c.width, c.height, c.channels, c.first + k, sigma);
      for (int i = 0; i < n; ++i) {
        const float v = out[static_cast<size_t>(i) * c.planes + k];
        ASSERT_TRUE(sameBits(v, plane[i]) || (std::isnan(v) && std::isnan(plane[i])))
            << "plane " << k << " pixel " << i << ": " << v << " against " << plane[i];
      }
    }
    for (int i = n * c.planes; i < n * c.planes + slack; ++i) ASSERT_TRUE(std::isnan(out[i])) << "wrote past the planes";
  }
}

// ---- Transpose ------------------------------------------------------------------

struct TransposeCase { int width, height; bool deferred; };

std::string transposeName(const TransposeCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.deferred ? "_deferred" : "_eager");
}
void PrintTo(const TransposeCase& c, std::ostream* os) { *os << transposeName(c); }

class Transpose : public ::testing::TestWithParam<TransposeCase> {};

TEST_P(Transpose, WritesEveryElementOnceAndTwiceIsTheIdentity) {
  const TransposeCase c = GetParam();
  const ExecutionMode mode(c.deferred);
  const int w = c.width, h = c.height;
  std::vector<float> plane(w * h);
  for (int i = 0; i < w * h; ++i) plane[i] = (i % 3 == 0 ? -1.0f : 1.0f) * (0.1f * static_cast<float>(i) + FLT_MIN);
  plane[0] = -0.0f;
  DeviceBuffer src(plane), once(w * h), twice(w * h);
  ASSERT_EQ(qv::launch(u_d_l_r, qv::pixelGrid(w, h), qv::pixelBlock(), src.get(), once.get(), w, h, 1), cudaSuccess);
  ASSERT_EQ(qv::launch(u_d_l_r, qv::pixelGrid(h, w), qv::pixelBlock(), once.get(), twice.get(), h, w, 1), cudaSuccess);
  const std::vector<float> transposed = once.read(), back = twice.read();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_TRUE(sameBits(transposed[x * h + y], plane[y * w + x])) << x << "," << y;
  for (int i = 0; i < w * h; ++i) ASSERT_TRUE(sameBits(back[i], plane[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Planes, Transpose,
                         ::testing::Values(TransposeCase{33, 7, false}, TransposeCase{33, 7, true},
                                           TransposeCase{64, 64, false}, TransposeCase{64, 64, true},
                                           TransposeCase{1, 70, false}, TransposeCase{97, 40, true}),
                         [](const ::testing::TestParamInfo<TransposeCase>& info) { return transposeName(info.param); });

TEST(TransposeIntoChannel, WritesOnlyItsChannelOfAnInterleavedImage) {
  const int w = 45, h = 20, channels = 4, channel = 2;
  std::vector<float> plane(w * h);
  for (int i = 0; i < w * h; ++i) plane[i] = static_cast<float>(i);
  DeviceBuffer src(plane), image(w * h * channels);
  ASSERT_EQ(qv::launch(u_d_l_r, qv::pixelGrid(w, h), qv::pixelBlock(), src.get(), image.get() + channel, w, h, channels),
            cudaSuccess);
  const std::vector<float> out = image.read();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < channels; ++k) {
        const float v = out[(x * h + y) * channels + k];
        if (k == channel) ASSERT_EQ(v, plane[y * w + x]);
        else ASSERT_TRUE(std::isnan(v));
      }
}

// ---- Separable blur --------------------------------------------------------------

class SeparableBlur : public ::testing::TestWithParam<bool> {};

// Channel 1 of a four-channel image blurred into channel 3 of another, and
// channel 0 blurred in place: the double-precision two-dimensional filter,
// other channels untouched.
TEST_P(SeparableBlur, FollowsTheDoublePrecisionFilterAndTouchesOneChannel) {
  const ExecutionMode mode(GetParam());
  const int w = 37, h = 23, c = 4;
  const float sigma = 1.6f;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<float> pixels(w * h * c);
  for (float& v : pixels) v = value(rng);
  DeviceBuffer img(pixels), out(w * h * c), scratch(w * h);

  ASSERT_EQ(qv::film::launchGaussianBlur(img.get() + 1, out.get() + 3, scratch.get(), w, h, c, sigma), cudaSuccess);
  ASSERT_EQ(qv::film::launchGaussianBlur(img.get() + 0, img.get() + 0, scratch.get(), w, h, c, sigma), cudaSuccess);
  const std::vector<float> blurred = out.read(), inPlace = img.read();

  for (int k : {0, 1}) {
    std::vector<double> plane(w * h);
    for (int i = 0; i < w * h; ++i) plane[i] = pixels[i * c + k];
    const std::vector<double> expected = reference::blurPlane(plane, w, h, sigma);
    for (int i = 0; i < w * h; ++i) {
      const float actual = k == 1 ? blurred[i * c + 3] : inPlace[i * c + 0];
      ASSERT_NEAR(actual, expected[i], 2e-6) << "channel " << k << " pixel " << i;
    }
  }
  for (int i = 0; i < w * h; ++i) {
    for (int k : {0, 1, 2}) ASSERT_TRUE(std::isnan(blurred[i * c + k])) << i;
    for (int k : {1, 2, 3}) ASSERT_TRUE(sameBits(inPlace[i * c + k], pixels[i * c + k])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(EagerAndDeferred, SeparableBlur, ::testing::Bool());

}  // namespace
