// The shared device maths: fast forms, cube root, rounding, saturation and
// the NaN rules, on the host and inside a kernel.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gpu/common/math.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::test::kNaN;
const float kInf = std::numeric_limits<float>::infinity();

TEST(DeviceMath, DerivedLogarithmsAndExponentialsFollowTheirExactValues) {
  struct Case { const char* name; float (*fast)(float); double (*exact)(double); float x; };
  const Case cases[] = {
      {"ln", qv::fastLn, [](double x) { return std::log(x); }, 7.25f},
      {"ln", qv::fastLn, [](double x) { return std::log(x); }, 0.0183f},
      {"log10", qv::fastLog10, [](double x) { return std::log10(x); }, 469.8f},
      {"log2", qv::fastLog2, [](double x) { return std::log2(x); }, 0.18f},
      {"exp", qv::fastExp, [](double x) { return std::exp(x); }, -3.5f},
      {"exp", qv::fastExp, [](double x) { return std::exp(x); }, 10.0f},
      {"exp10", qv::fastExp10, [](double x) { return std::pow(10.0, x); }, -2.25f},
      {"exp2", qv::fastExp2, [](double x) { return std::exp2(x); }, 5.5f},
  };
  for (const Case& c : cases) {
    const double expected = c.exact(c.x);
    EXPECT_NEAR(c.fast(c.x), expected, 2e-6 * std::fabs(expected) + 1e-7) << c.name << "(" << c.x << ")";
  }
}

TEST(DeviceMath, PowerIsZeroForAZeroBaseAndNaNForANegativeOne) {
  EXPECT_EQ(qv::fastPow(0.0f, 2.4f), 0.0f);
  EXPECT_EQ(qv::fastPow(0.0f, 0.5f), 0.0f);
  EXPECT_TRUE(std::isnan(qv::fastPow(-1.0f, 2.0f)));  // not 1: the power goes through log2
  EXPECT_TRUE(std::isnan(qv::fastPow(-0.5f, 0.4545f)));
  EXPECT_NEAR(qv::fastPow(0.18f, 1.0f / 2.4f), std::pow(0.18, 1.0 / 2.4), 1e-6);
  EXPECT_NEAR(qv::fastPow(2.0f, 10.0f), 1024.0f, 1e-3f);
}

TEST(DeviceMath, CubeRootKeepsSignAndSpecialValuesAndIsAccurateOverTheRange) {
  for (float x : {27.0f, -8.0f, 0.001f, -1e-30f, 1e30f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX, 0.5f}) {
    const double expected = std::cbrt(static_cast<double>(x));
    EXPECT_NEAR(qv::fastCbrt(x), expected, 4e-7 * std::fabs(expected)) << x;
  }
  EXPECT_TRUE(qv::test::sameBits(qv::fastCbrt(0.0f), 0.0f));
  EXPECT_TRUE(qv::test::sameBits(qv::fastCbrt(-0.0f), -0.0f));
  EXPECT_EQ(qv::fastCbrt(kInf), kInf);
  EXPECT_EQ(qv::fastCbrt(-kInf), -kInf);
  EXPECT_TRUE(std::isnan(qv::fastCbrt(kNaN)));
}

TEST(DeviceMath, RoundingIsHalfAwayFromZero) {
  const std::pair<float, float> cases[] = {{0.5f, 1.0f},  {-0.5f, -1.0f}, {1.5f, 2.0f},     {2.5f, 3.0f},
                                           {-2.5f, -3.0f}, {0.49999997f, 0.0f}, {-7.4f, -7.0f}, {1e9f, 1e9f}};
  for (auto [x, expected] : cases) EXPECT_EQ(qv::roundHalfAway(x), expected) << x;
}

TEST(DeviceMath, SaturationAndClampsSendNaNToTheLowerBound) {
  EXPECT_EQ(qv::saturate(kNaN), 0.0f);
  EXPECT_EQ(qv::saturate(-kInf), 0.0f);
  EXPECT_EQ(qv::saturate(kInf), 1.0f);
  EXPECT_EQ(qv::saturate(-0.25f), 0.0f);
  EXPECT_EQ(qv::saturate(0.25f), 0.25f);
  EXPECT_EQ(qv::saturate(1.25f), 1.0f);
  EXPECT_EQ(qv::clampNanLow(kNaN, -2.0f, 3.0f), -2.0f);
  EXPECT_EQ(qv::clampNanLow(5.0f, -2.0f, 3.0f), 3.0f);
  EXPECT_EQ(qv::clampNanLow(-5.0f, -2.0f, 3.0f), -2.0f);
  EXPECT_EQ(qv::clampNanLow(1.0f, -2.0f, 3.0f), 1.0f);
  // Minimum and maximum return the operand that is a number.
  EXPECT_EQ(fminf(kNaN, 2.0f), 2.0f);
  EXPECT_EQ(fmaxf(2.0f, kNaN), 2.0f);
}

// Operands for the minimum and maximum: signed zeros, denormals, numbers,
// infinities and NaNs quiet and signalling, with payloads and signs.
std::vector<float> minMaxOperands() {
  std::vector<float> v = {0.0f, -0.0f, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, 1e-40f, 1.0f, -1.0f, 2.0f,
                          FLT_MAX, -FLT_MAX, kInf, -kInf};
  for (std::uint32_t bits : {0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0x7F800001u, 0xFFA00000u, 0x7FBFFFFFu}) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    v.push_back(f);
  }
  return v;
}

std::uint32_t bitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Every pair's qv::fmaxf, ::fmaxf, qv::fminf and ::fminf, in that order.
__global__ void minMaxPairs(const float* operands, int n, float* out) {
  const int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i >= n * n) return;
  const float x = operands[i / n], y = operands[i % n];
  float* o = out + 4 * i;
  o[0] = qv::fmaxf(x, y);
  o[1] = ::fmaxf(x, y);
  o[2] = qv::fminf(x, y);
  o[3] = ::fminf(x, y);
}

// The kernels' minimum and maximum give the C library's bits for every pair,
// on the host and in a kernel (denormals flushed).
TEST(DeviceMath, MinimumAndMaximumGiveTheLibrarysBits) {
  const std::vector<float> v = minMaxOperands();
  const int n = static_cast<int>(v.size());
  for (float x : v) {
    for (float y : v) {
      EXPECT_EQ(bitsOf(qv::fmaxf(x, y)), bitsOf(::fmaxf(x, y))) << std::hex << bitsOf(x) << " " << bitsOf(y);
      EXPECT_EQ(bitsOf(qv::fminf(x, y)), bitsOf(::fminf(x, y))) << std::hex << bitsOf(x) << " " << bitsOf(y);
    }
  }
  qv::test::DeviceBuffer operands(v), out(static_cast<size_t>(4 * n * n));
  ASSERT_EQ(qv::launch(minMaxPairs, dim3((n * n + 255) / 256), dim3(256), operands.get(), n, out.get()),
            cudaSuccess);
  const std::vector<float> r = out.read();
  for (int i = 0; i < n * n; ++i) {
    EXPECT_EQ(bitsOf(r[4 * i]), bitsOf(r[4 * i + 1])) << std::hex << bitsOf(v[i / n]) << " " << bitsOf(v[i % n]);
    EXPECT_EQ(bitsOf(r[4 * i + 2]), bitsOf(r[4 * i + 3])) << std::hex << bitsOf(v[i / n]) << " " << bitsOf(v[i % n]);
  }
}

TEST(DeviceMath, UnorderedComparisonsLetNaNTakeTheBranch) {
  EXPECT_TRUE(qv::lessOrNan(1.0f, 2.0f));
  EXPECT_FALSE(qv::lessOrNan(2.0f, 2.0f));
  EXPECT_TRUE(qv::lessOrNan(kNaN, 2.0f));
  EXPECT_TRUE(qv::lessOrNan(2.0f, kNaN));
  EXPECT_TRUE(qv::greaterOrNan(3.0f, 2.0f));
  EXPECT_FALSE(qv::greaterOrNan(2.0f, 2.0f));
  EXPECT_TRUE(qv::greaterOrNan(kNaN, 2.0f));
}

TEST(DeviceMath, MultiplyAddRoundsOnce) {
  const float a = 1.0f + std::ldexp(1.0f, -12), b = 1.0f - std::ldexp(1.0f, -12);
  // a * b = 1 - 2^-24 exactly; rounded separately the product is 1 and the sum 0.
  EXPECT_EQ(qv::fmadd(a, b, -1.0f), -std::ldexp(1.0f, -24));
}

// Inside a kernel the arithmetic flushes denormals: the host gives a
// denormal, the kernel 0.
__global__ void multiplyAdd(const float* in, float* out) { out[0] = qv::fmadd(in[0], in[1], in[2]); }

TEST(DeviceMath, KernelsFlushDenormalResultsToZero) {
  qv::test::DeviceBuffer in({FLT_MIN, 0.25f, 0.0f}), out(1);
  ASSERT_GT(qv::fmadd(FLT_MIN, 0.25f, 0.0f), 0.0f);
  ASSERT_EQ(qv::launch(multiplyAdd, dim3(1), dim3(1), in.get(), out.get()), cudaSuccess);
  EXPECT_EQ(out.read()[0], 0.0f);
}

}  // namespace
