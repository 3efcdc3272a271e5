// Row resampling kernels on the cpu back-end: each kernel against the
// formula in double precision, their edge cases, what they write and where,
// and the batched kernels against the one-row kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "gpu/common/buffers.h"
#include "gpu/common/geometry.h"
#include "gpu/detail/splash_launch.h"
#include "tests/gpu/detail/luma_detail_reference.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;

const float kInf = std::numeric_limits<float>::infinity();

// A source of `rows` rows of `floats` floats, as the kernels read it: a
// one-channel float array with its texture, and rows in device memory with
// a device array of pointers to them.
class Source {
 public:
  Source(const std::vector<float>& values, int floats, int rows)
      : array_(cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat), floats, rows),
        rows_(values),
        pointers_(static_cast<std::size_t>(rows)) {
    const std::size_t pitch = std::size_t(floats) * sizeof(float);
    EXPECT_EQ(cudaMemcpy2DToArray(array_.get(), 0, 0, values.data(), pitch, pitch, rows, cudaMemcpyHostToDevice),
              cudaSuccess);
    texture_ = qv::TextureObject::overArray(array_);
    std::vector<float*> p(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) p[r] = rows_.get() + std::size_t(r) * floats;
    EXPECT_EQ(cudaMemcpy(pointers_.get(), p.data(), pointers_.bytes(), cudaMemcpyHostToDevice), cudaSuccess);
  }
  cudaTextureObject_t texture() const { return texture_.get(); }
  float** rows() const { return pointers_.get(); }

 private:
  qv::CudaArray array_;
  qv::TextureObject texture_;
  DeviceBuffer rows_;
  qv::DeviceMemory<float*> pointers_;
};

// Rows 0..3 of `floats` floats whose element x is row r's value from `at`.
template <class F>
std::vector<float> fourRows(int floats, F at) {
  std::vector<float> v(std::size_t(floats) * 4);
  for (int r = 0; r < 4; ++r)
    for (int x = 0; x < floats; ++x) v[std::size_t(r) * floats + x] = at(r, x);
  return v;
}

std::vector<float> randomRows(int floats, int rows, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 2.0f);
  std::vector<float> v(std::size_t(floats) * rows);
  for (float& x : v) x = u(rng);
  return v;
}

// ---- Against the formulas ----

// Per float: p1 + w q + f d, q = 0.5 ((p1 - p0) + (p2 - p3)), d = p2 - p1.
double detailReference(const double p[4], double w, double f) {
  return p[1] + w * 0.5 * ((p[1] - p[0]) + (p[2] - p[3])) + f * (p[2] - p[1]);
}

TEST(SplashKernels, OneFloatKernelsFollowTheFormulaAndReadTheirRowsInOrder) {
  const int floats = 1030, rows = 6;  // more than one block
  const std::vector<float> v = randomRows(floats, rows, 7);
  Source source(v, floats, rows);
  const float w = 0.6f, f = 0.3f;
  const int r[4] = {5, 1, 3, 0};  // not in order, so a swapped row shows
  DeviceBuffer viaPointers(floats), viaTexture(floats), linear(floats), linearReturn(floats), linearRows(floats);
  ASSERT_EQ(qv::launch(Csplash, qv::lineGrid(floats), qv::lineBlock(), source.rows(), viaPointers.get(), w, f, floats,
                       r[0], r[1], r[2], r[3]),
            cudaSuccess);
  ASSERT_EQ(qv::launch(CsplashTex, qv::lineGrid(floats), qv::lineBlock(), source.texture(), viaTexture.get(), w, f,
                       floats, r[0], r[1], r[2], r[3]),
            cudaSuccess);
  ASSERT_EQ(qv::splash::launchLinearRow(source.texture(), linear.get(), f, floats, r[0], r[1]), cudaSuccess);
  ASSERT_EQ(qv::splash::launchLinearRow(source.texture(), linearReturn.get(), f, floats, r[0], r[1], true),
            cudaSuccess);
  ASSERT_EQ(qv::launch(CsplashLin, qv::lineGrid(floats), qv::lineBlock(), source.rows(), linearRows.get(), f, floats,
                       r[0], r[1]),
            cudaSuccess);
  const std::vector<float> a = viaPointers.read(), b = viaTexture.read(), lin = linear.read(),
                           linRet = linearReturn.read(), linRows = linearRows.read();
  for (int x = 0; x < floats; ++x) {
    double p[4];
    for (int k = 0; k < 4; ++k) p[k] = v[std::size_t(r[k]) * floats + x];
    ASSERT_NEAR(a[x], detailReference(p, w, f), 2e-6) << x;
    ASSERT_TRUE(sameBits(a[x], b[x])) << "texture and row pointers differ at " << x;
    ASSERT_NEAR(lin[x], p[0] + f * (p[1] - p[0]), 1e-6) << x;
    ASSERT_TRUE(sameBits(lin[x], linRet[x]) && sameBits(lin[x], linRows[x])) << "the two-row kernels differ at " << x;
  }
}

// L = p1 + f (p2 - p1) and q per channel; Y' = Y + w (0.25 L_R q_R + 0.5 L_G q_G
// + 0.25 L_B q_B) added to R, G and B alike (chroma unchanged), bounded where
// a sample lies above 1 (the samples lie between 0 and 2: both kinds).
TEST(SplashKernels, LumaDetailFollowsTheFormulaForThreeAndFourChannels) {
  for (int c : {3, 4}) {
    const int pixels = 700, floats = pixels * c, rows = 5;
    const std::vector<float> v = randomRows(floats, rows, 11 + c);
    Source source(v, floats, rows);
    const float w = 0.8f, f = 0.45f;
    const int r[4] = {4, 0, 2, 1};
    DeviceBuffer out(floats);
    ASSERT_EQ(qv::splash::launchLumaDetailRow(source.texture(), out.get(), w, f, pixels, c, r[0], r[1], r[2], r[3]),
              cudaSuccess);
    const std::vector<float> got = out.read();
    for (int x = 0; x < pixels; ++x) {
      double lin[3], curv[3], top = 0.0;
      for (int k = 0; k < 3; ++k) {
        double p[4];
        for (int j = 0; j < 4; ++j) p[j] = v[std::size_t(r[j]) * floats + x * c + k];
        lin[k] = p[1] + f * (p[2] - p[1]);
        curv[k] = 0.5 * ((p[1] - p[0]) + (p[2] - p[3]));
        top = std::max({top, p[0], p[1], p[2], p[3]});
      }
      const double added = qv::test::lumaDetailAdded(lin, curv, w, top);
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(got[x * c + k], lin[k] + added, 4e-6) << c << " " << x << " " << k;
      if (c == 4) ASSERT_EQ(got[x * c + 3], v[std::size_t(r[1]) * floats + x * c + 3]) << x;
    }
  }
}

// The term as it was before it was bounded above white, float for float:
// within white (no sample above 1, negative ones included) the kernel gives
// these bits.
void unboundedPixel(const float (&p)[4][3], float w, float f, float* out) {
  float lin[3], curv[3];
  for (int k = 0; k < 3; ++k) {
    lin[k] = qv::fmadd(f, p[2][k] - p[1][k], p[1][k]);
    curv[k] = ((p[2][k] + (p[1][k] - p[0][k])) - p[3][k]) * 0.5f;
  }
  const float y = (0.25f * lin[0] + 0.5f * lin[1]) + 0.25f * lin[2];
  const float co = 0.5f * lin[0] - 0.5f * lin[2];
  const float cg = (0.5f * lin[1] - 0.25f * lin[0]) - 0.25f * lin[2];
  float detail = qv::mulRounded(0.5f * lin[1], curv[1]);
  detail = detail + qv::mulRounded(0.25f * lin[0], curv[0]);
  detail = detail + qv::mulRounded(0.25f * lin[2], curv[2]);
  const float yd = y + qv::mulRounded(w, detail);
  out[0] = (co + yd) - cg;
  out[1] = cg + yd;
  out[2] = (yd - co) - cg;
}

// Rows of `pixels` RGB pixels (a fifth of them at the ends of the range,
// 0 and 1), then the kernel's output against the unbounded term.
TEST(SplashKernels, LumaDetailWithinWhiteIsTheUnboundedTermBitForBit) {
  const int pixels = 4000, floats = pixels * 3;
  std::mt19937 rng(19);
  std::uniform_real_distribution<float> u(-0.25f, 1.0f);
  std::uniform_int_distribution<int> end(0, 9);
  const std::vector<float> v = fourRows(floats, [&](int, int) {
    const int e = end(rng);
    return e == 0 ? 0.0f : e == 1 ? 1.0f : u(rng);
  });
  Source source(v, floats, 4);
  for (const float w : {0.3f, 1.14f, 1.7f})
    for (const float f : {0.2f, 0.5f, 0.96f}) {
      DeviceBuffer out(floats);
      ASSERT_EQ(qv::splash::launchLumaDetailRow(source.texture(), out.get(), w, f, pixels, 3, 0, 1, 2, 3),
                cudaSuccess);
      const std::vector<float> got = out.read();
      for (int x = 0; x < pixels; ++x) {
        float p[4][3], want[3];
        for (int r = 0; r < 4; ++r)
          for (int k = 0; k < 3; ++k) p[r][k] = v[std::size_t(r) * floats + x * 3 + k];
        unboundedPixel(p, w, f, want);
        for (int k = 0; k < 3; ++k)
          ASSERT_TRUE(sameBits(got[x * 3 + k], want[k]))
              << "weight " << w << " fraction " << f << " pixel " << x << " channel " << k << ": " << got[x * 3 + k]
              << " for " << want[k];
      }
    }
}

// Above white, on samples from 0 to 2, 16, 4096 and 60000 (a soft highlight
// and the half-float range's top): no channel loses more than half its
// interpolated light, none gains more than the weight times the pixel's
// luma, and the term is never larger than the weight times the curvature
// (it grows with the picture, not with its square).
TEST(SplashKernels, LumaDetailAboveWhiteGrowsWithThePicture) {
  const int pixels = 2000, floats = pixels * 3;
  for (const float scale : {2.0f, 16.0f, 4096.0f, 60000.0f}) {
    std::mt19937 rng{static_cast<unsigned>(scale)};
    std::uniform_real_distribution<float> u(0.0f, scale);
    const std::vector<float> v = fourRows(floats, [&](int, int) { return u(rng); });
    Source source(v, floats, 4);
    for (const float w : {0.3f, 1.7f}) {
      const float f = 0.45f;
      DeviceBuffer out(floats);
      ASSERT_EQ(qv::splash::launchLumaDetailRow(source.texture(), out.get(), w, f, pixels, 3, 0, 1, 2, 3),
                cudaSuccess);
      const std::vector<float> got = out.read();
      for (int x = 0; x < pixels; ++x) {
        double lin[3], curv = 0.0;
        for (int k = 0; k < 3; ++k) {
          double p[4];
          for (int r = 0; r < 4; ++r) p[r] = v[std::size_t(r) * floats + x * 3 + k];
          lin[k] = p[1] + f * (p[2] - p[1]);
          curv += (k == 1 ? 0.5 : 0.25) * std::fabs(0.5 * ((p[1] - p[0]) + (p[2] - p[3])));
        }
        const double luma = 0.25 * lin[0] + 0.5 * lin[1] + 0.25 * lin[2];
        const double slack = 1e-5 * scale;
        for (int k = 0; k < 3; ++k) {
          const double added = got[x * 3 + k] - lin[k];
          ASSERT_GE(got[x * 3 + k], 0.5 * lin[k] - slack) << scale << " pixel " << x << " channel " << k;
          ASSERT_LE(added, w * luma + slack) << scale << " pixel " << x << " channel " << k;
          ASSERT_LE(std::fabs(added), w * curv + slack) << scale << " pixel " << x << " channel " << k;
        }
      }
    }
  }
}

// ---- Edge cases ----

struct FourRowCase {
  const char* name;
  float rows[4][4];  // rows 0..3 of one RGBA pixel
  float weight, fraction;
  float expected[4];  // RGBA
  bool colourExact;   // exact, or within the YCoCg round trip
};
// Cases print by name in test listings.
void PrintTo(const FourRowCase& c, std::ostream* os) { *os << c.name; }

class LumaDetailEdges : public ::testing::TestWithParam<FourRowCase> {};

TEST_P(LumaDetailEdges, GivesTheExpectedPixel) {
  const FourRowCase& t = GetParam();
  for (int c : {3, 4}) {
    std::vector<float> v;
    for (int r = 0; r < 4; ++r) v.insert(v.end(), t.rows[r], t.rows[r] + c);
    Source source(v, c, 4);
    DeviceBuffer out(c);
    ASSERT_EQ(qv::splash::launchLumaDetailRow(source.texture(), out.get(), t.weight, t.fraction, 1, c, 0, 1, 2, 3),
              cudaSuccess);
    const std::vector<float> got = out.read();
    for (int k = 0; k < 3; ++k) {
      if (t.colourExact)
        EXPECT_EQ(got[k], t.expected[k]) << c << " channel " << k;
      else
        EXPECT_NEAR(got[k], t.expected[k], 4e-7 * std::fabs(t.expected[k]) + 1e-7) << c << " channel " << k;
    }
    if (c == 4) EXPECT_TRUE(sameBits(got[3], t.expected[3])) << "fourth channel " << got[3];
  }
}

INSTANTIATE_TEST_SUITE_P(
    SplashKernels, LumaDetailEdges,
    ::testing::Values(
        FourRowCase{"WeightAndFractionZeroGiveRow1",
                    {{0.9f, 0.1f, 0.4f, 0.2f}, {0.3f, 0.7f, 0.11f, 0.55f}, {1.5f, 0.2f, 0.8f, 0.9f}, {0.f, 1.f, 2.f, 3.f}},
                    0.0f, 0.0f, {0.3f, 0.7f, 0.11f, 0.55f}, false},
        FourRowCase{"FourEqualRowsHaveNoStepAndNoCurvature",
                    {{0.3f, 0.6f, 0.2f, 1.f}, {0.3f, 0.6f, 0.2f, 1.f}, {0.3f, 0.6f, 0.2f, 1.f}, {0.3f, 0.6f, 0.2f, 1.f}},
                    0.9f, 0.6f, {0.3f, 0.6f, 0.2f, 1.f}, false},
        // The middle rows are black and the outer rows bright: strong
        // curvature, but the detail is a product with the linear colour.
        FourRowCase{"BlackLinearColourGetsNoDetail",
                    {{5.f, 4.f, 3.f, 0.5f}, {0.f, 0.f, 0.f, 0.25f}, {0.f, 0.f, 0.f, 0.75f}, {6.f, 2.f, 9.f, 1.f}},
                    0.9f, 0.5f, {0.f, 0.f, 0.f, 0.25f}, true},
        FourRowCase{"FourthChannelIsRow1sAtFraction09",
                    {{0.1f, 0.1f, 0.1f, 0.7f}, {0.2f, 0.2f, 0.2f, 0.123f}, {0.4f, 0.4f, 0.4f, 0.9f}, {0.5f, 0.5f, 0.5f, 0.2f}},
                    0.0f, 0.9f, {0.38f, 0.38f, 0.38f, 0.123f}, false}),
    [](const ::testing::TestParamInfo<FourRowCase>& i) { return std::string(i.param.name); });

// A positive weight brightens a pixel whose middle rows stand above the
// outer rows and darkens one whose middle rows lie below.
TEST(SplashKernels, LumaDetailSignFollowsTheCurvature) {
  const std::vector<float> v = {0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f,   // row 0: low, high
                                0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,   // row 1
                                0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,   // row 2
                                0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f};  // row 3
  Source source(v, 6, 4);
  DeviceBuffer out(6);
  ASSERT_EQ(qv::splash::launchLumaDetailRow(source.texture(), out.get(), 0.5f, 0.5f, 2, 3, 0, 1, 2, 3), cudaSuccess);
  const std::vector<float> got = out.read();
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(got[k], 0.5f) << "a ridge is brightened";
    EXPECT_LT(got[3 + k], 0.5f) << "a trough is darkened";
  }
}

TEST(SplashKernels, FourRowFloatKernelsAreExactWhereNothingChanges) {
  struct Case {
    const char* name;
    float rows[4];
    float weight, fraction;
  };
  const Case cases[] = {{"weight and fraction 0", {0.9f, 0.37f, 1.5f, 0.0f}, 0.0f, 0.0f},
                        {"four equal rows", {0.37f, 0.37f, 0.37f, 0.37f}, 0.9f, 0.6f}};
  for (const Case& t : cases) {
    Source source(std::vector<float>(t.rows, t.rows + 4), 1, 4);
    DeviceBuffer a(1), b(1);
    ASSERT_EQ(qv::launch(Csplash, qv::lineGrid(1), qv::lineBlock(), source.rows(), a.get(), t.weight, t.fraction, 1,
                         0, 1, 2, 3),
              cudaSuccess);
    ASSERT_EQ(qv::launch(CsplashTex, qv::lineGrid(1), qv::lineBlock(), source.texture(), b.get(), t.weight,
                         t.fraction, 1, 0, 1, 2, 3),
              cudaSuccess);
    EXPECT_TRUE(sameBits(a.read()[0], t.rows[1])) << t.name;
    EXPECT_TRUE(sameBits(b.read()[0], t.rows[1])) << t.name;
  }
}

// Where the two rows are equal the kernels return row0 itself: for any
// fraction, and for equal infinite rows, whose difference is NaN.
TEST(SplashKernels, TwoRowKernelsReturnRow0WhereTheRowsAreEqual) {
  const float values[] = {0.25f, -3.5f, 0.0f, -0.0f, 1e30f, kInf, -kInf};
  const float fractions[] = {0.5f, kInf, -kInf, kNaN, 1e30f};
  const int n = static_cast<int>(std::size(values));
  std::vector<float> v(values, values + n);
  v.insert(v.end(), values, values + n);
  Source source(v, n, 2);
  for (float f : fractions) {
    DeviceBuffer lin(n), linTex(n), linRows(n);
    ASSERT_EQ(qv::splash::launchLinearRow(source.texture(), lin.get(), f, n, 0, 1), cudaSuccess);
    ASSERT_EQ(qv::splash::launchLinearRow(source.texture(), linTex.get(), f, n, 0, 1, true), cudaSuccess);
    ASSERT_EQ(qv::launch(CsplashLin, qv::lineGrid(n), qv::lineBlock(), source.rows(), linRows.get(), f, n, 0, 1),
              cudaSuccess);
    const std::vector<float> a = lin.read(), b = linTex.read(), c = linRows.read();
    for (int x = 0; x < n; ++x) {
      EXPECT_TRUE(sameBits(a[x], values[x])) << "CsplashTexLVlin " << values[x] << " at fraction " << f;
      EXPECT_TRUE(sameBits(b[x], values[x])) << "CsplashLinTex " << values[x] << " at fraction " << f;
      EXPECT_TRUE(sameBits(c[x], values[x])) << "CsplashLin " << values[x] << " at fraction " << f;
    }
  }
}

// ---- What is written ----

// Every kernel launched over 3 blocks of 1024 threads, more than `count`: floats at and past
// the count (pixels x channels for CsplashTexLV) keep their sentinel, and
// count 0 writes nothing at all.
TEST(SplashKernels, WriteExactlyTheirCountAndNothingPastIt) {
  const int floats = 2100, rows = 4;
  Source source(randomRows(floats, rows, 3), floats, rows);
  for (int count : {0, 1, 500}) {
    struct Launch {
      const char* name;
      int written;  // floats written for `count`
      cudaError_t (*run)(const Source&, float*, int);
    };
    const Launch launches[] = {
        {"Csplash", count,
         [](const Source& s, float* o, int n) {
           return qv::launch(Csplash, dim3(3), dim3(1024), s.rows(), o, 0.5f, 0.5f, n, 0, 1, 2, 3);
         }},
        {"CsplashTex", count,
         [](const Source& s, float* o, int n) {
           return qv::launch(CsplashTex, dim3(3), dim3(1024), s.texture(), o, 0.5f, 0.5f, n, 0, 1, 2, 3);
         }},
        {"CsplashTexLV 3", count * 3,
         [](const Source& s, float* o, int n) {
           return qv::launch(CsplashTexLV, dim3(3), dim3(1024), s.texture(), o, 0.5f, 0.5f, n, 3, 0, 1, 2, 3);
         }},
        {"CsplashTexLV 4", count * 4,
         [](const Source& s, float* o, int n) {
           return qv::launch(CsplashTexLV, dim3(3), dim3(1024), s.texture(), o, 0.5f, 0.5f, n, 4, 0, 1, 2, 3);
         }},
        {"CsplashLin", count,
         [](const Source& s, float* o, int n) {
           return qv::launch(CsplashLin, dim3(3), dim3(1024), s.rows(), o, 0.5f, n, 0, 1);
         }},
        {"CsplashLinTex", count,
         [](const Source& s, float* o, int n) {
           return qv::launch(CsplashLinTex, dim3(3), dim3(1024), s.texture(), o, 0.5f, n, 0, 1);
         }},
        {"CsplashTexLVlin", count,
         [](const Source& s, float* o, int n) {
           return qv::launch(CsplashTexLVlin, dim3(3), dim3(1024), s.texture(), o, 0.5f, n, 0, 1);
         }},
    };
    for (const Launch& l : launches) {
      DeviceBuffer out(floats);
      ASSERT_EQ(l.run(source, out.get(), count), cudaSuccess) << l.name;
      const std::vector<float> got = out.read();
      for (int i = 0; i < floats; ++i) {
        if (i < l.written)
          ASSERT_FALSE(std::isnan(got[i])) << l.name << " count " << count << " left float " << i;
        else
          ASSERT_TRUE(std::isnan(got[i])) << l.name << " count " << count << " wrote float " << i;
      }
    }
  }
}

// ---- Batched ----

TEST(SplashKernels, BatchedRowsEqualTheOneRowKernelsBitForBit) {
  const int pixels = 300, rows = 7;
  for (int c : {3, 4}) {
    const int floats = pixels * c;
    Source source(randomRows(floats, rows, 5 + c), floats, rows);
    const qv::splash::RowJob jobs[] = {
        {0.3f, 0.25f, 0, 1, 2, 3}, {0.7f, 0.5f, 2, 3, 4, 5}, {0.0f, 0.9f, 5, 6, 6, 6}, {1.2f, 0.1f, 0, 0, 1, 2}};
    const int n = static_cast<int>(std::size(jobs));
    qv::PinnedMemory<qv::splash::RowJob> table(n);
    std::copy(jobs, jobs + n, table.get());
    DeviceBuffer detailRows(std::size_t(floats) * n), linearRows(std::size_t(floats) * n);
    ASSERT_EQ(qv::splash::launchLumaDetailRows(source.texture(), detailRows.get(), floats, table.get(), n, pixels, c),
              cudaSuccess);
    ASSERT_EQ(qv::splash::launchLinearRows(source.texture(), linearRows.get(), floats, table.get(), n, floats),
              cudaSuccess);
    const std::vector<float> detail = detailRows.read(), linear = linearRows.read();
    for (int j = 0; j < n; ++j) {
      const qv::splash::RowJob& r = jobs[j];
      DeviceBuffer one(floats), two(floats);
      ASSERT_EQ(qv::splash::launchLumaDetailRow(source.texture(), one.get(), r.weight, r.fraction, pixels, c, r.row0,
                                                r.row1, r.row2, r.row3),
                cudaSuccess);
      ASSERT_EQ(qv::splash::launchLinearRow(source.texture(), two.get(), r.fraction, floats, r.row0, r.row1),
                cudaSuccess);
      const std::vector<float> a = one.read(), b = two.read();
      for (int i = 0; i < floats; ++i) {
        ASSERT_TRUE(sameBits(detail[std::size_t(j) * floats + i], a[i])) << "luma detail row " << j << " float " << i;
        ASSERT_TRUE(sameBits(linear[std::size_t(j) * floats + i], b[i])) << "linear row " << j << " float " << i;
      }
    }
  }
}

}  // namespace
