// Monte-Carlo grain kernels on the cpu back-end: the generator's values, a
// host reference written step by step from the model that the kernels must
// match bit for bit, the Boolean model's mean coverage, edge behaviour, and
// row bands rendered in whole-plane coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gpu/common/hash.h"
#include "gpu/common/math.h"
#include "gpu/grain/render.h"
#include "gpu/grain/render_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/grain/grain_fixture.h"
#include "tests/support/checksum.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::GrainTables;
using qv::test::kNaN;
using qv::test::PlaneTexture;
using qv::test::sameBits;
using qv::test::TableTexture;
const float kInf = std::numeric_limits<float>::infinity();

// ---- Generator ---------------------------------------------------------------------

TEST(GrainGenerator, HashAndXorshiftVectors) {
  EXPECT_EQ(qv::hashUint(0u), 3232319850u);
  EXPECT_EQ(qv::hashUint(1u), 663891101u);
  EXPECT_EQ(qv::hashUint(61u), 0u);
  // A zero hash never becomes a state: xorshift32 would stay at 0.
  EXPECT_EQ(qv::grain::generatorState(61u), qv::grain::kZeroHashState);
  EXPECT_NE(qv::grain::kZeroHashState, 0u);
  EXPECT_EQ(qv::grain::generatorState(1u), 663891101u);

  unsigned int s = 1u;
  const unsigned int steps[] = {270369u, 67634689u, 2647435461u};
  for (unsigned int expected : steps) {
    s = qv::grain::xorshift32(s);
    EXPECT_EQ(s, expected);
  }
  EXPECT_EQ(qv::grain::uniformFromState(0u), 0.0f);
  EXPECT_EQ(qv::grain::uniformFromState(1u), std::ldexp(1.0f, -32));
  EXPECT_EQ(qv::grain::uniformFromState(0xffffffffu), 1.0f);  // rounds up to exactly 1
  // The largest offset: the smallest u1 a state gives, at cos 1. Band halos
  // are sized from kGaussianReach.
  const float largest = qv::grain::gaussianFromUniforms(qv::grain::uniformFromState(1u), 0.0f, 1.0f);
  EXPECT_GT(largest, 6.66f);
  EXPECT_LE(largest, qv::grain::kGaussianReach);
  EXPECT_EQ(qv::grain::gaussianFromUniforms(1.0f, 0.3f, 2.0f), 0.0f);
}

TEST(GrainGenerator, CellSeedWrapsNegativeCellsAndNeverGivesZero) {
  struct Case {
    int i, j;
    unsigned int frameSeed, expected;
  };
  const Case cases[] = {
      {0, 0, 0u, 1u},                     // a sum of 0 gives 1
      {-1, -1, 1u, 1u},                   // 0xffffffff + 1 wraps to 0, which gives 1
      {-1, 0, 0u, 0xffffu},               // i taken as unsigned, mod 2^16
      {0, -1, 0u, 0xffff0000u},           // j likewise, times 2^16
      {-65536 + 5, 3, 7u, 3u * 65536u + 5u + 7u},
      {70000, -70000, 0u, ((static_cast<unsigned int>(-70000) % 65536u) * 65536u) + 70000u % 65536u},
      {2, 1, 0xffffffffu, 65536u + 1u},  // wraps past 2^32
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::grain::grainCellSeed(c.i, c.j, c.frameSeed), c.expected) << c.i << ", " << c.j;
  }
}

// The Poisson count by inversion, as a plain loop: the sums the kernels
// compute ahead must give the same count for every uniform.
int literalPoisson(float u, float lambda, float expNeg) {
  if (!(u > expNeg)) return 0;
  int k = 0;
  float p = expNeg, sum = expNeg;
  while (static_cast<float>(k) < std::floor(10000.0f * lambda)) {
    ++k;
    sum = qv::fmadd(p, lambda / static_cast<float>(k), sum);
    p = p * (lambda / static_cast<float>(k));
    if (u <= sum) break;
  }
  return k;
}

TEST(GrainGenerator, PoissonSampleIsTheInversionLoop) {
  // Means from none to past the precomputed sums, and rounded or broken
  // pairs: lambda below 1e-4 (no step allowed), a NaN or negative expNeg.
  struct Pair {
    float lambda, expNeg;
  };
  std::vector<Pair> pairs;
  for (float lambda : {0.0f, 5.0e-5f, 0.0334f, 0.22f, 0.73f, 2.3f, 6.2f, 15.0f})
    pairs.push_back({lambda, std::exp(-lambda)});
  pairs.push_back({0.0f, 0.0f});  // a fetch outside a table would give this
  pairs.push_back({1.0f, kNaN});
  pairs.push_back({kNaN, 0.5f});
  pairs.push_back({0.5f, -0.25f});
  std::mt19937 random(7);
  for (const Pair& pair : pairs) {
    std::vector<unsigned int> states = {1u, 0xffffffffu, 0x80000000u};
    for (int n = 0; n < 4000; ++n) states.push_back(random() | 1u);
    for (unsigned int s : states) {
      unsigned int t = s;
      const int count = qv::grain::poissonSample(t, pair.lambda, pair.expNeg);
      const unsigned int next = qv::grain::xorshift32(s);
      ASSERT_EQ(t, next) << "one step";
      ASSERT_EQ(count, literalPoisson(qv::grain::uniformFromState(next), pair.lambda, pair.expNeg))
          << "lambda " << pair.lambda << " expNeg " << pair.expNeg << " state " << s;
    }
  }
}

TEST(GrainGenerator, EmptyCellThresholdIsExact) {
  // emptyTo is the last state whose uniform is not above expNeg: the state
  // after it is above (rounding near 2^32 * expNeg included).
  std::vector<float> values = {0.0f, -0.0f, 1.0e-30f, std::ldexp(1.0f, -33), std::ldexp(1.0f, -32), 1.0e-9f,
                               0.5f, std::nextafter(1.0f, 0.0f), 1.0f, 2.0f, kInf, kNaN};
  std::mt19937 random(9);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int n = 0; n < 20000; ++n) values.push_back(unit(random));
  for (int e = 1; e <= 24; ++e) values.push_back(1.0f - std::ldexp(1.0f, -e));  // near 1, where floats are sparse
  for (float e : values) {
    qv::grain::PoissonCdf cdf;
    cdf.reset(0.5f, e);
    const unsigned int t = cdf.emptyTo;
    if (t != 0u) ASSERT_FALSE(qv::grain::uniformFromState(t) > e) << e;
    if (t != 0xffffffffu) ASSERT_TRUE(qv::grain::uniformFromState(t + 1u) > e) << e;
  }
  qv::grain::PoissonCdf negative;
  negative.reset(0.5f, -0.25f);
  EXPECT_EQ(negative.emptyTo, 0u);  // every state (never 0) is above
}

TEST(GrainGenerator, StateThresholdsHoldInEveryBinade) {
  // The last state whose uniform is not above x, for x * 2^32 in every
  // binade from below 1 to just under 2^32 (where states round in steps of
  // up to 256, ties to an even mantissa), mantissas odd and even, and the
  // neighbours of each: checked against the uniforms themselves.
  std::vector<float> values;
  std::mt19937 random(11);
  for (int e = -40; e <= 0; ++e) {
    for (unsigned int m : {0u, 1u, 2u, 3u, 0x7ffffeu, 0x7fffffu}) values.push_back(std::ldexp(1.0f + m * 0x1p-23f, e - 1));
    for (int n = 0; n < 200; ++n) values.push_back(std::ldexp(1.0f + (random() & 0x7fffffu) * 0x1p-23f, e - 1));
  }
  const size_t centres = values.size();
  for (size_t k = 0; k < centres; ++k) {
    values.push_back(std::nextafter(values[k], 0.0f));
    values.push_back(std::nextafter(values[k], 2.0f));
  }
  for (float x : {0.0f, -0.0f, -1.0f, 1.0f, 2.0f, kInf, -kInf, kNaN}) values.push_back(x);
  for (float x : values) {
    const unsigned int t = qv::grain::lastStateAtOrBelow(x);
    if (t != 0u) ASSERT_FALSE(qv::grain::uniformFromState(t) > x) << x;
    if (t != 0xffffffffu) ASSERT_TRUE(qv::grain::uniformFromState(t + 1u) > x) << x;
  }
  // The thresholds of every sum of a CDF are such states too.
  for (float lambda : {0.0334f, 0.22f, 0.73f, 2.3f}) {
    qv::grain::PoissonCdf cdf;
    cdf.reset(lambda, std::exp(-lambda));
    ASSERT_TRUE(cdf.ordered);
    for (int k = 1; k <= cdf.terms; ++k) {
      ASSERT_FALSE(qv::grain::uniformFromState(cdf.upTo[k]) > cdf.sum[k]) << lambda << " " << k;
      if (cdf.upTo[k] != 0xffffffffu)
        ASSERT_TRUE(qv::grain::uniformFromState(cdf.upTo[k] + 1u) > cdf.sum[k]) << lambda << " " << k;
    }
  }
}

TEST(GrainGenerator, FloorToInt) {
  struct Case {
    float v;
    int expected;
  };
  const Case cases[] = {
      {2.5f, 2},          {2.0f, 2},   {-0.0f, 0},     {-0.5f, -1},  {-1.0f, -1},         {-1.5f, -2},
      {2147483648.0f, 2147483647},     {kInf, 2147483647},           {-2147483648.0f, -2147483647 - 1},
      {-3.0e9f, -2147483647 - 1},      {-kInf, -2147483647 - 1},     {kNaN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::grain::floorToInt(c.v), c.expected) << c.v;
}

TEST(GrainGenerator, TableIndexStaysInTheTable) {
  const int mask = 2047;
  const float scale = 2047.1f;
  struct Case {
    float v;
    int expected;
  };
  const Case cases[] = {
      {0.0f, 0},   {0.0004f, 0}, {0.5f, 1023}, {0.9999f, 2046},  {1.0f, mask},  {1.5f, mask}, {kInf, mask},
      {3.0e38f, mask}, {-0.001f, 0}, {-1.0f, 0}, {-kInf, 0},     {kNaN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::grain::grainTableIndex(c.v, scale, mask), c.expected) << c.v;
}

TEST(GrainBands, TextureRowsCoverTheHalo) {
  // sigma 0.8 at scale 1.0021 reaches 6.67 * 0.8 * 1.0021 = 5.35 rows: halo 7.
  EXPECT_EQ(qv::grain::grainBandHalo(0.8f, 1.0021f), 7);
  EXPECT_EQ(qv::grain::grainBandHalo(0.16f, -1.0f), 3);  // the sign of a scale does not matter
  EXPECT_EQ(qv::grain::grainBandHalo(kNaN, 1.0f), qv::grain::kWholePlaneHalo);
  EXPECT_EQ(qv::grain::grainBandHalo(1.0f, kInf), qv::grain::kWholePlaneHalo);
  struct Case {
    int firstRow, rows, planeHeight;
    float sigma;
    int first, count;
  };
  const Case cases[] = {
      {0, 23, 47, 0.8f, 0, 30},    // top band: 7 rows below it
      {23, 24, 47, 0.8f, 16, 31},  // bottom band: 7 rows above it, cut at the plane's end
      {20, 5, 1000, 0.8f, 13, 19},
      {23, 24, 47, 4.0f, 0, 47},   // a halo past the plane: the whole plane
      {23, 24, 47, kNaN, 0, 47},
      {0, 0, 47, 0.8f, 0, 7},      // an empty band still names rows; nothing renders
  };
  for (const Case& c : cases) {
    const qv::grain::GrainBandRows r = qv::grain::grainBandRows(c.firstRow, c.rows, c.planeHeight, c.sigma, 1.0021f);
    EXPECT_EQ(r.first, c.first) << c.firstRow << " " << c.sigma;
    EXPECT_EQ(r.count, c.count) << c.firstRow << " " << c.sigma;
    EXPECT_EQ(r.first, qv::grain::grainTextureTop(c.firstRow, c.sigma, 1.0021f));
  }
}

// ---- Rendering on the cpu back-end ----------------------------------------------

enum class Kernel { FixedRadius, LogNormal };

// The settings of one channel render, its fields derived from a radius (and
// its standard deviation) as the grain set-up derives them.
struct Grain : qv::grain::GrainFields {
  Kernel kernel = Kernel::FixedRadius;
  unsigned int seed = 100u;
  int iterations = 24;
  float filterSigma = 0.8f;
  float scaleX = 1.0f, scaleY = 1.0f;
  float imageWeight = 0.5f, hitWeight = 1.0f / 24.0f;
  int mask = 255;

  float reach() const { return kernel == Kernel::FixedRadius ? radius : maxRadius; }
  float indexScale() const { return static_cast<float>(mask) + 0.1f; }
  GrainTables tables() const { return qv::test::grainTables(mask, *this); }
};

Grain grainOf(Kernel kernel, double radius, double radiusSigma = 0.0) {
  Grain g;
  static_cast<qv::grain::GrainFields&>(g) =
      qv::grain::grainFields(radius, kernel == Kernel::LogNormal ? radiusSigma : 0.0);
  g.kernel = kernel;
  return g;
}

cudaError_t launch(const Grain& g, cudaTextureObject_t source, const TableTexture& p, const TableTexture& n,
                   float* out, int width, int rows, int firstRow) {
  if (g.kernel == Kernel::FixedRadius) {
    return qv::grain::render_pixelR(source, p.get(), n.get(), out, width, rows, g.seed, g.iterations, g.filterSigma,
                                    g.radiusSquared, g.scaleX, g.scaleY, g.cellSize, g.radius, g.indexScale(),
                                    g.mask, g.imageWeight, g.hitWeight, g.invCellSize, firstRow);
  }
  return qv::grain::render_variance(source, p.get(), n.get(), out, width, rows, g.seed, g.iterations,
                                    g.filterSigma, g.scaleX, g.scaleY, g.cellSize, g.maxRadius, g.indexScale(),
                                    g.mask, g.logSigma, g.logMu, g.imageWeight, g.hitWeight, g.invCellSize,
                                    firstRow);
}

// Rows [firstRow, firstRow + rows) of a plane width floats wide and
// plane.size() / width rows tall, as a band render: the texture holds the
// band's rows with their halo, the output only the band.
std::vector<float> renderRows(const Grain& g, const std::vector<float>& plane, int width, int firstRow, int rows,
                              const std::vector<float>& p, const std::vector<float>& n) {
  const int height = static_cast<int>(plane.size()) / width;
  const qv::grain::GrainBandRows texRows = qv::grain::grainBandRows(firstRow, rows, height, g.filterSigma, g.scaleY);
  PlaneTexture source(plane, width, texRows.first, texRows.count);
  TableTexture lambda(p), expNeg(n);
  EXPECT_TRUE(source.ok() && lambda.ok() && expNeg.ok());
  DeviceBuffer out(static_cast<size_t>(width) * rows, -7.0f);
  EXPECT_EQ(launch(g, source.get(), lambda, expNeg, out.get(), width, rows, firstRow), cudaSuccess);
  return out.read();
}

std::vector<float> render(const Grain& g, const std::vector<float>& plane, int width, const GrainTables& t) {
  return renderRows(g, plane, width, 0, static_cast<int>(plane.size()) / width, t.p, t.n);
}

std::vector<float> randomPlane(int width, int height, float lo, float hi, unsigned int seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(lo, hi);
  std::vector<float> plane(static_cast<size_t>(width) * height);
  for (float& v : plane) v = value(random);
  return plane;
}

// ---- Host reference ---------------------------------------------------------------
// The model step by step, with the project's device arithmetic for the
// transcendental steps and a fused multiply-add where a product is added to
// a sum. Cells are visited column by column, each from its own hash.

unsigned int step(unsigned int s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}
float uniform(unsigned int s) { return static_cast<float>(s) * std::ldexp(1.0f, -32); }
unsigned int seeded(unsigned int x) {
  const unsigned int h = qv::hashUint(x);
  return h != 0u ? h : qv::grain::kZeroHashState;
}

std::vector<float> referenceRender(const Grain& g, const std::vector<float>& plane, int width, const GrainTables& t) {
  const int height = static_cast<int>(plane.size()) / width;
  auto texel = [&](long long x, long long y) {
    x = std::clamp<long long>(x, 0, width - 1);
    y = std::clamp<long long>(y, 0, height - 1);
    return plane[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  };
  auto gaussian = [](unsigned int& s) {
    s = step(s);
    const float u1 = uniform(s);
    s = step(s);
    const float u2 = uniform(s);
    return std::make_pair(qv::fastSqrt(-2.0f * qv::fastLn(u1)), qv::fastCos(6.2831855f * u2));
  };
  const float r = g.reach();
  std::vector<float> out(plane.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
      int n = 0;
      unsigned int s = seeded(g.seed);
      for (int it = 0; it < g.iterations; ++it) {
        const auto [rx, cosx] = gaussian(s);
        const float sx = qv::fmadd(rx * g.filterSigma * cosx, g.scaleX, cx);
        const auto [ry, cosy] = gaussian(s);
        const float sy = qv::fmadd(ry * g.filterSigma * cosy, g.scaleY, cy);
        const int i0 = static_cast<int>(std::floor((sx - r) * g.invCellSize));
        const int i1 = static_cast<int>(std::floor((sx + r) * g.invCellSize));
        const int j0 = static_cast<int>(std::floor((sy - r) * g.invCellSize));
        const int j1 = static_cast<int>(std::floor((sy + r) * g.invCellSize));
        const float v = texel(static_cast<long long>(std::max(std::floor(sx), 0.0f)),
                              static_cast<long long>(std::max(std::floor(sy), 0.0f)));
        const float f = std::floor(v * g.indexScale());
        const int index = !(f > 0.0f) ? 0 : std::min(static_cast<int>(std::min(f, 1.0e9f)), g.mask);
        const float lambda = t.p[index], expNeg = t.n[index];
        bool covered = false;
        for (int i = i0; i <= i1 && !covered; ++i) {
          for (int j = j0; j <= j1 && !covered; ++j) {
            unsigned int seed = (static_cast<unsigned int>(j) % 65536u) * 65536u +
                                static_cast<unsigned int>(i) % 65536u + g.seed;
            if (seed == 0u) seed = 1u;
            unsigned int c = step(seeded(seed));
            const int count = literalPoisson(uniform(c), lambda, expNeg);
            for (int k = 0; k < count && !covered; ++k) {
              c = step(c);
              const float gx = qv::fmadd(uniform(c), g.cellSize, static_cast<float>(i) * g.cellSize);
              c = step(c);
              const float gy = qv::fmadd(uniform(c), g.cellSize, static_cast<float>(j) * g.cellSize);
              const float dx = gx - sx, dy = gy - sy;
              const float d2 = qv::fmadd(dx, dx, dy * dy);
              if (g.kernel == Kernel::FixedRadius) {
                covered = d2 < g.radiusSquared;
              } else {
                const auto [rz, cosz] = gaussian(c);
                const float rho =
                    std::fmin(qv::fastExp2(qv::fmadd(g.logSigma, rz * cosz, g.logMu) * 1.442695f), g.maxRadius);
                covered = d2 < rho * rho;
              }
            }
          }
        }
        n += covered ? 1 : 0;
      }
      out[static_cast<size_t>(y) * width + x] =
          qv::fmadd(texel(x, y), g.imageWeight, static_cast<float>(n) * g.hitWeight);
    }
  }
  return out;
}

void expectSamePlanes(const std::vector<float>& a, const std::vector<float>& b, int width, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  int differing = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    if (!sameBits(a[k], b[k]) && differing++ < 5) {
      ADD_FAILURE() << what << ": (" << k % width << ", " << k / width << ") " << a[k] << " vs " << b[k];
    }
  }
  EXPECT_EQ(differing, 0) << what;
}

// The vectors the cpu back-end's grain kernels can run in on this processor
// (render_launch.h: the baseline, AVX2, AVX-512): each build must give the
// same bits. While one is alive the kernels use its width.
struct GrainVectors {
  explicit GrainVectors(int width) { qv::grain::useGrainVectors(width); }
  ~GrainVectors() { qv::grain::useGrainVectors(-1); }
  GrainVectors(const GrainVectors&) = delete;
  GrainVectors& operator=(const GrainVectors&) = delete;
  static std::vector<int> available() {
    std::vector<int> widths(static_cast<size_t>(qv::grain::useGrainVectors(-1)) + 1);
    std::iota(widths.begin(), widths.end(), 0);
    return widths;
  }
};

TEST(GrainRender, MatchesTheHostReferenceBitForBit) {
  const int width = 13, height = 11;
  std::vector<float> plane = randomPlane(width, height, -0.2f, 1.3f, 3);
  plane[17] = kNaN;
  plane[40] = 0.0f;
  plane[77] = 2.0f;
  struct Case {
    std::string name;
    Grain grain;
  };
  std::vector<Case> cases;
  for (Kernel kernel : {Kernel::FixedRadius, Kernel::LogNormal}) {
    for (unsigned int seed : {100u, 61u, 0xdeadbeefu}) {
      Grain g = kernel == Kernel::FixedRadius ? grainOf(kernel, 0.6) : grainOf(kernel, 0.6, 0.18);
      g.seed = seed;
      g.scaleX = 13.0f / 12.0f;
      g.scaleY = 11.0f / 10.0f;
      cases.push_back({std::string(kernel == Kernel::FixedRadius ? "render_pixelR" : "render_variance") +
                           " seed " + std::to_string(seed),
                       g});
    }
  }
  Grain wide = grainOf(Kernel::LogNormal, 1.7, 0.5);  // several cells in reach, a larger filter
  wide.filterSigma = 2.0f;
  cases.push_back({"render_variance wide", wide});
  for (const Case& c : cases) {
    const GrainTables t = c.grain.tables();
    const std::vector<float> reference = referenceRender(c.grain, plane, width, t);
    for (int vectors : GrainVectors::available()) {
      const GrainVectors use(vectors);
      expectSamePlanes(render(c.grain, plane, width, t), reference, width,
                       c.name + " vectors " + std::to_string(vectors));
    }
    // The reference sees grain: hits vary over the plane.
    int hit = 0;
    for (size_t k = 0; k < plane.size(); ++k)
      if (!std::isnan(plane[k]) && reference[k] != plane[k] * c.grain.imageWeight) ++hit;
    EXPECT_GT(hit, 20) << c.name;
  }
}

// Grain as a 1080p frame has it: radii of about 0.002 pixel, cells as small,
// 39 samples of a 0.16-pixel filter, and sample points far from the plane's
// origin, where a float holds a cell position to a few hundredths of a
// cell. The host reference checks a strip along the whole width; the
// checksums pin the last rows of a 1920 x 1080 plane rendered as a band,
// so that any change of the kernels that is not bit for bit shows.
Grain frameGrain(Kernel kernel) {
  Grain g = kernel == Kernel::FixedRadius ? grainOf(kernel, 0.0019) : grainOf(kernel, 0.0019, 0.0019 * 0.15);
  g.seed = qv::hashUint(100u);
  g.iterations = 39;
  g.filterSigma = 0.16f;
  g.scaleX = 1920.0f / 1919.0f;
  g.scaleY = 1080.0f / 1079.0f;
  g.imageWeight = 0.0f;
  g.hitWeight = 1.0f / 39.0f;
  g.mask = (1 << 17) - 1;
  return g;
}

using qv::test::bitsChecksum;

// Also at the plug-in's default filter (0.8 pixel), whose samples mostly
// leave their pixel's texel, so that the samples searched side by side take
// thresholds of different table indices.
TEST(GrainRender, FrameGrainMatchesTheHostReferenceAlongTheWidth) {
  const int width = 1920, height = 3;
  const std::vector<float> plane = randomPlane(width, height, 0.0f, 1.0f, 21);
  for (Kernel kernel : {Kernel::FixedRadius, Kernel::LogNormal}) {
    for (float filterSigma : {0.16f, 0.8f}) {
      Grain g = frameGrain(kernel);
      g.filterSigma = filterSigma;
      const GrainTables t = g.tables();
      const std::vector<float> reference = referenceRender(g, plane, width, t);
      for (int vectors : GrainVectors::available()) {
        const GrainVectors use(vectors);
        expectSamePlanes(render(g, plane, width, t), reference, width,
                         std::string(kernel == Kernel::FixedRadius ? "render_pixelR" : "render_variance") +
                             " filter " + std::to_string(filterSigma) + " vectors " + std::to_string(vectors));
      }
    }
  }
}

TEST(GrainRender, FrameGrainIsPinned) {
  const int width = 1920, height = 1080, firstRow = 1072;
  const std::vector<float> plane = randomPlane(width, height, 0.0f, 1.0f, 23);
  struct Case {
    Kernel kernel;
    std::uint64_t checksum;
  };
  const Case cases[] = {{Kernel::FixedRadius, 17768580098641168583ull},
                        {Kernel::LogNormal, 13106146392829393521ull}};
  for (const Case& c : cases) {
    const Grain g = frameGrain(c.kernel);
    const GrainTables t = g.tables();
    const std::vector<float> out = renderRows(g, plane, width, firstRow, height - firstRow, t.p, t.n);
    for (int vectors : GrainVectors::available()) {
      const GrainVectors use(vectors);
      EXPECT_EQ(renderRows(g, plane, width, firstRow, height - firstRow, t.p, t.n), out) << "vectors " << vectors;
    }
    double mean = 0.0, expected = 0.0;
    for (size_t k = 0; k < out.size(); ++k) {
      mean += out[k];
      expected += plane[static_cast<size_t>(firstRow) * width + k];
    }
    // Grain was rendered: the covered fraction follows the plane.
    EXPECT_NEAR(mean / out.size(), expected / out.size(), 0.01);
    EXPECT_EQ(bitsChecksum(out), c.checksum) << (c.kernel == Kernel::FixedRadius ? "render_pixelR" : "render_variance");
  }
}

// ---- The Boolean model's coverage -----------------------------------------------
// With image weight 0 and hit weight 1/iterations each pixel is its covered
// fraction, whose mean is the plane value u: lambda per cell of area c^2 is
// -(c^2 / (pi E[rho^2])) ln(1 - u), so a point is left uncovered with
// probability e^(-lambda pi E[rho^2] / c^2) = 1 - u. The mean over 16 seeds
// is compared with u within 4 standard errors of the seeds' spread.

struct CoverageCase {
  std::string name;
  Grain grain;
};

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class GrainCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(GrainCoverage, MeanCoverageIsThePlaneValue) {
  const int width = 64, height = 48, seeds = 16;
  Grain g = GetParam().grain;
  g.iterations = 64;
  g.imageWeight = 0.0f;
  g.hitWeight = 1.0f / 64.0f;
  g.mask = (1 << 13) - 1;
  const GrainTables t = g.tables();
  for (float u : {0.1f, 0.5f, 0.9f}) {
    const std::vector<float> plane(static_cast<size_t>(width) * height, u);
    std::vector<double> means;
    for (int k = 0; k < seeds; ++k) {
      g.seed = qv::hashUint(static_cast<unsigned int>(1000 + k));
      const std::vector<float> out = render(g, plane, width, t);
      means.push_back(std::accumulate(out.begin(), out.end(), 0.0) / static_cast<double>(out.size()));
    }
    const double mean = std::accumulate(means.begin(), means.end(), 0.0) / seeds;
    double spread = 0.0;
    for (double m : means) spread += (m - mean) * (m - mean);
    const double standardError = std::sqrt(spread / (seeds - 1) / seeds);
    EXPECT_GT(standardError, 0.0) << "u " << u;
    EXPECT_NEAR(mean, u, 4.0 * standardError) << "u " << u << " (standard error " << standardError << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Radii, GrainCoverage,
                         ::testing::Values(CoverageCase{"render_pixelR_radius_0_5", grainOf(Kernel::FixedRadius, 0.5)},
                                           CoverageCase{"render_pixelR_radius_3", grainOf(Kernel::FixedRadius, 3.0)},
                                           CoverageCase{"render_variance_radius_0_5",
                                                        grainOf(Kernel::LogNormal, 0.5, 0.15)},
                                           CoverageCase{"render_variance_radius_1_5",
                                                        grainOf(Kernel::LogNormal, 1.5, 0.45)}),
                         [](const ::testing::TestParamInfo<CoverageCase>& info) { return info.param.name; });

// ---- Behaviour --------------------------------------------------------------------
// Probe tables: no grain at any index but the last, whose lambda of 8 per
// cell of one pixel (grains of radius 1) covers every sample; entries past
// the last, as a read beyond the table would find them, hold no grain.

struct Probe {
  Grain grain;
  std::vector<float> p, n;
};

Probe probe(Kernel kernel) {
  Probe pr;
  pr.grain = kernel == Kernel::FixedRadius ? grainOf(kernel, 1.0) : grainOf(kernel, 1.0, 0.15);
  pr.grain.mask = 15;
  pr.grain.iterations = 16;
  pr.grain.hitWeight = 1.0f / 16.0f;
  pr.grain.imageWeight = 0.5f;
  pr.p.assign(20, 0.0f);
  pr.n.assign(20, 1.0f);
  pr.p[15] = 8.0f;
  pr.n[15] = std::exp(-8.0f);
  return pr;
}

// The table entries a plane value selects, read past the probe's last entry.
std::vector<float> renderProbe(const Probe& pr, const std::vector<float>& plane, int width) {
  return renderRows(pr.grain, plane, width, 0, static_cast<int>(plane.size()) / width, pr.p, pr.n);
}

const char* kernelName(Kernel k) { return k == Kernel::FixedRadius ? "render_pixelR" : "render_variance"; }
void PrintTo(Kernel k, std::ostream* os) { *os << kernelName(k); }

class GrainBehaviour : public ::testing::TestWithParam<Kernel> {};

TEST_P(GrainBehaviour, ZeroPlaneStaysZero) {
  Grain g = GetParam() == Kernel::FixedRadius ? grainOf(GetParam(), 0.8) : grainOf(GetParam(), 0.8, 0.2);
  g.imageWeight = 0.7f;
  const std::vector<float> out = render(g, std::vector<float>(16 * 12, 0.0f), 16, g.tables());
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST_P(GrainBehaviour, NoIterationsGiveTheWeightedTexel) {
  const Probe pr = probe(GetParam());
  const std::vector<float> plane = randomPlane(16, 12, -0.5f, 2.0f, 5);
  for (int iterations : {0, -3}) {
    Probe p = pr;
    p.grain.iterations = iterations;
    const std::vector<float> out = renderProbe(p, plane, 16);
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], plane[k] * 0.5f) << iterations;
  }
}

TEST_P(GrainBehaviour, TableIndexStaysInsideTheTable) {
  // Values at or past 1 take the last entry: every sample is covered. Values
  // below 0 and NaN take entry 0: no grain. An index read past the last
  // entry would find no grain, one below 0 a texture's 0.
  const Probe pr = probe(GetParam());
  struct Case {
    float v;
    int hits;
  };
  const Case cases[] = {{1.0f, 16}, {1.5f, 16}, {3.0e38f, 16}, {kInf, 16}, {0.5f, 0},
                        {-0.25f, 0}, {-kInf, 0}, {kNaN, 0}};
  for (const Case& c : cases) {
    const std::vector<float> out = renderProbe(pr, std::vector<float>(8 * 8, c.v), 8);
    const float expected = qv::fmadd(c.v, 0.5f, static_cast<float>(c.hits) / 16.0f);
    for (float v : out) ASSERT_TRUE(sameBits(v, expected)) << c.v << ": " << v << " vs " << expected;
  }
}

TEST_P(GrainBehaviour, SeedsRepeatAndDiffer) {
  Grain g = GetParam() == Kernel::FixedRadius ? grainOf(GetParam(), 0.6) : grainOf(GetParam(), 0.6, 0.2);
  const std::vector<float> plane(24 * 16, 0.5f);
  const GrainTables t = g.tables();
  const std::vector<float> first = render(g, plane, 24, t);
  expectSamePlanes(render(g, plane, 24, t), first, 24, "same seed");
  g.seed = 101u;
  const std::vector<float> other = render(g, plane, 24, t);
  int differing = 0;
  for (size_t k = 0; k < first.size(); ++k) differing += first[k] != other[k];
  EXPECT_GT(differing, static_cast<int>(first.size()) / 4);
  // Seed 61 hashes to 0: the generator starts from its fixed state instead,
  // renders finite grain and ends.
  g.seed = 61u;
  const std::vector<float> zeroHash = render(g, plane, 24, t);
  float lo = zeroHash[0], hi = zeroHash[0];
  for (float v : zeroHash) {
    ASSERT_TRUE(std::isfinite(v));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, hi) << "grain varies over the plane";
}

TEST_P(GrainBehaviour, SamplesPastTheEdgesReadTheEdgeTexels) {
  // The border (first and last rows and columns) selects the last entry,
  // every sample there covered; the inside has no grain. A sample counts
  // exactly when it reads a border texel, and those past an edge must.
  Probe pr = probe(GetParam());
  pr.grain.filterSigma = 2.0f;
  pr.grain.imageWeight = 0.0f;
  const int width = 7, height = 9;
  std::vector<float> plane(static_cast<size_t>(width) * height, 0.0f);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) plane[static_cast<size_t>(y) * width + x] = 1.0f;
  const std::vector<float> out = renderProbe(pr, plane, width);
  unsigned int s = qv::grain::generatorState(pr.grain.seed);
  std::vector<float2> offsets;
  for (int k = 0; k < pr.grain.iterations; ++k) offsets.push_back(qv::grain::sampleOffset(s, 2.0f));
  int pastEdges = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int hits = 0;
      for (const float2& z : offsets) {
        const float sx = qv::fmadd(z.x, pr.grain.scaleX, static_cast<float>(x) + 0.5f);
        const float sy = qv::fmadd(z.y, pr.grain.scaleY, static_cast<float>(y) + 0.5f);
        hits += sx < 1.0f || sx >= static_cast<float>(width - 1) || sy < 1.0f || sy >= static_cast<float>(height - 1);
        pastEdges += sx < 0.0f || sx >= static_cast<float>(width) || sy < 0.0f || sy >= static_cast<float>(height);
      }
      ASSERT_EQ(out[static_cast<size_t>(y) * width + x], static_cast<float>(hits) / 16.0f) << x << ", " << y;
    }
  }
  EXPECT_GT(pastEdges, 100) << "the filter reaches past the edges";
}

TEST_P(GrainBehaviour, EmptyGridLaunchesNothing) {
  const Probe pr = probe(GetParam());
  PlaneTexture source(std::vector<float>(4 * 4, 1.0f), 4, 0, 4);
  TableTexture p(pr.p), n(pr.n);
  DeviceBuffer out(16, -7.0f);
  EXPECT_NE(launch(pr.grain, source.get(), p, n, out.get(), 0, 4, 0), cudaSuccess);
  EXPECT_NE(launch(pr.grain, source.get(), p, n, out.get(), 4, 0, 0), cudaSuccess);
  cudaGetLastError();
  for (float v : out.read()) EXPECT_EQ(v, -7.0f);
}

INSTANTIATE_TEST_SUITE_P(Kernels, GrainBehaviour, ::testing::Values(Kernel::FixedRadius, Kernel::LogNormal),
                         [](const ::testing::TestParamInfo<Kernel>& info) { return kernelName(info.param); });

TEST(GrainRender, ZeroMaximumRadiusCoversNothing) {
  Probe pr = probe(Kernel::LogNormal);
  pr.grain.maxRadius = 0.0f;
  const std::vector<float> out = renderProbe(pr, std::vector<float>(8 * 8, 1.0f), 8);
  for (float v : out) ASSERT_EQ(v, 0.5f);
}

TEST(GrainRender, SearchFarBeyondTheGrainsIsBoundedAndChangesNothing) {
  // A search reach of a million cells (grains far larger than the settings
  // ever give) is cut to a bounded box around each sample: the render
  // returns, and since the grains themselves are small, with the image of
  // the grains' own reach.
  Grain g = grainOf(Kernel::FixedRadius, 0.05);
  g.iterations = 4;
  g.hitWeight = 0.25f;
  const int width = 8;
  const std::vector<float> plane = randomPlane(width, 6, 0.2f, 0.8f, 5);
  const GrainTables t = g.tables();
  const std::vector<float> own = render(g, plane, width, t);
  g.radius = 1.0e6f * g.cellSize;
  expectSamePlanes(render(g, plane, width, t), own, width, "reach of a million cells");
}

TEST(GrainRender, NaNMaximumRadiusLeavesRadiiUncapped) {
  // fminf keeps the drawn radius when the cap is NaN; the NaN reach gives the
  // box of cell (0, 0) alone, whose eight grains of radius about 1 cover
  // most samples of pixel (0, 0) and none of a far pixel.
  Probe pr = probe(Kernel::LogNormal);
  pr.grain.maxRadius = kNaN;
  const std::vector<float> out = renderProbe(pr, std::vector<float>(8 * 8, 1.0f), 8);
  EXPECT_GT(out[0], 0.5f + 8.0f / 16.0f);
  EXPECT_EQ(out[7 * 8 + 7], 0.5f);
}

TEST(GrainRender, AReachFarOutsideTheGrainsRangeEnds) {
  // Grains reaching 3e30 pixels: the cell search is held to a box of
  // kMaxSearchSide cells around the sample, where unbounded it would walk the int range of
  // cells on both axes and never end. Entry 0 (plane value 0.5) holds no
  // grain: nothing is covered. The last entry fills every cell: with one
  // radius that reach, every sample is covered.
  for (Kernel kernel : {Kernel::FixedRadius, Kernel::LogNormal}) {
    SCOPED_TRACE(kernelName(kernel));
    Probe pr = probe(kernel);
    pr.grain.radius = pr.grain.maxRadius = 3.0e30f;
    pr.grain.radiusSquared = kInf;
    pr.grain.cellSize = pr.grain.invCellSize = 1.0f;
    for (float v : renderProbe(pr, std::vector<float>(4 * 2, 0.5f), 4)) EXPECT_EQ(v, 0.25f);
    const std::vector<float> full = renderProbe(pr, std::vector<float>(4 * 2, 1.0f), 4);
    for (float v : full) {
      EXPECT_TRUE(std::isfinite(v));
      if (kernel == Kernel::FixedRadius) EXPECT_EQ(v, 1.5f);
    }
  }
}

// The search bound: spans of fewer than kMaxSearchSide cells pass unchanged,
// wider ones are cut around the sample's cell, and no end overflows.
TEST(GrainRender, CellSpansAreHeldAroundTheSample) {
  constexpr int K = qv::grain::kMaxSearchSide / 2;
  struct Case {
    float centre;
    int lo, hi, lo2, hi2;
  };
  const Case cases[] = {
      {5.5f, 5 - K, 5 + K, 5 - K, 5 + K},                         // exactly the widest: unchanged
      {5.5f, -1000, 1000, 5 - K, 5 + K},                          // cut on both sides
      {5.5f, 3, 1000, 3, 5 + K},                                  // cut on the far side only
      {-2.5f, -2147483647 - 1, 2147483647, -3 - K, -3 + K},       // the int range
      {3.0e9f, -2147483647 - 1, 2147483647, 2147483647 - K, 2147483647},  // a centre past the range
      {kNaN, -2147483647 - 1, 2147483647, -K, K},                 // NaN: cell 0
      {5.5f, 9, 2, 9, 2},                                         // empty: left empty
  };
  for (const Case& c : cases) {
    int lo = c.lo, hi = c.hi;
    qv::grain::boundSearch(lo, hi, c.centre);
    EXPECT_EQ(lo, c.lo2) << c.centre << " [" << c.lo << ", " << c.hi << "]";
    EXPECT_EQ(hi, c.hi2) << c.centre << " [" << c.lo << ", " << c.hi << "]";
  }
}

// ---- Bands --------------------------------------------------------------------------

TEST(GrainBands, BandsEqualTheWholePlane) {
  const int width = 64, height = 47, split = 23;
  const std::vector<float> plane = randomPlane(width, height, 0.0f, 1.1f, 11);
  for (Kernel kernel : {Kernel::FixedRadius, Kernel::LogNormal}) {
    for (float scaleY : {1.0f, 1.0021f}) {
      for (float sigma : {0.8f, 4.0f}) {  // a halo within the plane, and past it
        Grain g = kernel == Kernel::FixedRadius ? grainOf(kernel, 0.7) : grainOf(kernel, 0.7, 0.2);
        g.scaleX = 64.0f / 63.0f;
        g.scaleY = scaleY;
        g.filterSigma = sigma;
        const GrainTables t = g.tables();
        const std::string what = std::string(kernel == Kernel::FixedRadius ? "render_pixelR" : "render_variance") +
                                 " scale " + std::to_string(scaleY) + " sigma " + std::to_string(sigma);
        const std::vector<float> whole = renderRows(g, plane, width, 0, height, t.p, t.n);
        std::vector<float> bands = renderRows(g, plane, width, 0, split, t.p, t.n);
        const std::vector<float> bottom = renderRows(g, plane, width, split, height - split, t.p, t.n);
        bands.insert(bands.end(), bottom.begin(), bottom.end());
        expectSamePlanes(bands, whole, width, what);
      }
    }
  }
}

}  // namespace
