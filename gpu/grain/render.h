#pragma once
// Monte-Carlo film grain of one channel plane (a Boolean model).
//
// Grains are discs scattered over the plane by a Poisson process on a grid
// of square cells: the number of grain centres in a cell is Poisson with a
// mean lambda that the local plane value selects from a table, and the
// centres lie uniformly in the cell. Each output pixel is
//   texel(x, y) * imageWeight + n * hitWeight
// where n counts those of `iterations` sample points, scattered around the
// pixel centre by a Gaussian filter, that fall inside some grain (Newson,
// Delon and Galerne, "A Stochastic Film Grain Model for Resolution-
// Independent Rendering", Computer Graphics Forum 36(8), 2017). The planes
// are whatever the caller grains (log codes or range-compressed linear
// values, typically 0 to 1); every length is in pixels.
//
// Tables: entry i of the P table holds lambda for the plane value
// u = i / (mask + 0.1), lambda(u) = -(c^2 / (pi (r^2 + s^2))) ln(1 - u), with
// c the cell size, r the mean radius and s its standard deviation, and the
// N table holds e^-lambda. A plane value v selects index
// floor(v * indexScale) clamped into [0, mask]; a NaN value selects 0.
//
// Generator (the order of its steps fixes the pattern):
//  - states are unsigned 32-bit words advanced by xorshift32 (13, 17, 5);
//    a uniform is state * 2^-32. A state is seeded by hashUint, and the one
//    input whose hash is 0 (61) takes kZeroHashState instead, since
//    xorshift32 never leaves 0: so no state is ever 0 and every uniform is at
//    least 2^-32 (a Box-Muller u1 above 0);
//  - the sample state starts at the hash of the frame seed, the same for
//    every pixel: per sample, two steps give the x offset and two the y
//    offset (Box-Muller, cosine branch only);
//  - cell (i, j) starts at the hash of grainCellSeed(i, j, frameSeed): one
//    step draws its Poisson count, then per grain one step for x and one for
//    y, and with log-normal radii two more for the radius.
// A sample visits the cells within the grain reach R of it (the radius, or
// the maximum radius of the log-normal grains; a box of at most
// kMaxSearchSide cells a side around its own cell) and counts once, at the
// first grain whose disc holds it strictly inside. Grains depend only on
// their cell and the frame seed, and the visiting order cannot change
// whether some grain covers a sample.
//
// Bands: a plane may be rendered as row bands (on several GPUs). Coordinates
// are always those of the whole plane: the kernels take the plane row of
// their first output row, and their source texture holds the plane's rows
// from grainTextureTop(firstRow, ...) down to at least
// firstRow + height + grainBandHalo(...) (or to the plane's last row), so a
// band renders exactly the rows of a whole-plane render (grainBandRows, in
// render_launch.h, gives that span).
//
// Arithmetic: the fast single-precision forms of gpu/common/math.h; the
// products and sums below that are written as fmadd are one fused
// multiply-add on both back-ends.
#include "device/compat.h"
#include "gpu/common/hash.h"
#include "gpu/common/math.h"

namespace qv::grain {

// Replaces a zero hash as a generator state (any non-zero word).
constexpr unsigned int kZeroHashState = 0x2545f491u;

// Largest |z| of gaussianFromUniforms: sqrt(-2 ln 2^-32) = 6.6604 for the
// smallest uniform, with room for the rounding of the fast forms.
constexpr float kGaussianReach = 6.67f;

__host__ __device__ __forceinline__ unsigned int xorshift32(unsigned int s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// s * 2^-32: 0 for s = 0, and float rounding can give exactly 1.
__host__ __device__ __forceinline__ float uniformFromState(unsigned int s) {
  return static_cast<float>(s) * 2.3283064365386963e-10f;
}

// A generator state seeded from `seed`: its hash, never 0.
__host__ __device__ __forceinline__ unsigned int generatorState(unsigned int seed) {
  const unsigned int h = hashUint(seed);
  return h != 0u ? h : kZeroHashState;
}

// Advances the state one step and returns its uniform.
__host__ __device__ __forceinline__ float nextUniform(unsigned int& s) {
  s = xorshift32(s);
  return uniformFromState(s);
}

// Box-Muller, cosine branch: (sqrt(-2 ln u1) * scale) * cos(2 pi u2), the
// scale applied before the cosine (scale 1 gives the plain normal variate).
__host__ __device__ __forceinline__ float gaussianFromUniforms(float u1, float u2, float scale) {
  return (fastSqrt(fastLn(u1) * -2.0f) * scale) * fastCos(6.2831855f * u2);
}

// The seed of cell (i, j): (j mod 2^16) * 2^16 + (i mod 2^16) + frameSeed,
// wrapping, with i and j taken as unsigned; 0 becomes 1.
__host__ __device__ __forceinline__ unsigned int grainCellSeed(unsigned int i, unsigned int j, unsigned int frameSeed) {
  const unsigned int seed = (j << 16) + (i & 0xffffu) + frameSeed;
  return seed != 0u ? seed : 1u;
}
__host__ __device__ __forceinline__ unsigned int grainCellSeed(int i, int j, unsigned int frameSeed) {
  return grainCellSeed(static_cast<unsigned int>(i), static_cast<unsigned int>(j), frameSeed);
}

// The bits of a float.
__host__ __device__ __forceinline__ unsigned int floatBits(float x) {
#if defined(__CUDA_ARCH__)
  return __float_as_uint(x);
#else
  unsigned int bits;
  __builtin_memcpy(&bits, &x, sizeof bits);
  return bits;
#endif
}

// The largest state whose uniform is not above x (0 when every state's is;
// states are never 0; NaN gives the largest state), in closed form. A
// uniform is float(t) * 2^-32, so it is not above x exactly when float(t)
// is not above X = x * 2^32 (exact: a power of two). For every x below 1,
// X is below 2^32, every state's uniform (rounded up to 1 at most) is then
// above x only past X, and float(t) rounds t to the nearest float, ties to
// an even mantissa:
//  - X below 1: only state 0 (which no cell has) lies at or below;
//  - X below 2^24: integers are floats, so the answer is floor(X);
//  - from 2^24 on, X is an integer whose floats lie ulp = 2^(e - 23)
//    apart (e its exponent): t rounds to X up to X + ulp / 2, the tie
//    included when X's mantissa is even.
__host__ __device__ __forceinline__ unsigned int lastStateAtOrBelow(float x) {
  if (!(x < 1.0f)) return 0xffffffffu;  // every uniform is at most 1; also NaN
  const float scaled = x * 4294967296.0f;
  if (!(scaled >= 1.0f)) return 0u;
  const unsigned int below = static_cast<unsigned int>(scaled);  // floor: scaled is positive
  const unsigned int bits = floatBits(scaled);
  const int exponent = static_cast<int>(bits >> 23) - 127;
  if (exponent < 24) return below;
  return below + (1u << (exponent - 24)) - (bits & 1u);
}

// Poisson counts for one mean lambda (expNeg = e^-lambda), by inversion of
// the uniform u of a cell state t: 0 when u <= expNeg (or expNeg is NaN);
// otherwise, with p = sum = expNeg, k runs 1, 2, ... while
// k < floor(10000 * lambda), each step p = p * (lambda / k),
// sum = sum + p (one fused multiply-add), and the count is the first k with
// u <= sum (at most floor(10000 * lambda), a bound for sums that rounding
// keeps below u).
// For speed the test for 0 is made on the state itself (u <= expNeg exactly
// when t <= emptyTo, rounding included: uniformFromState is monotonic), and
// the first kPoissonTerms sums are computed once, so that a count is a few
// comparisons; the recurrence goes on past them for the rare larger counts.
constexpr int kPoissonTerms = 4;
struct PoissonCdf {
  float lambda, cap, p;  // p: the last term computed
  float sum[kPoissonTerms + 1];
  int terms;             // sums computed after sum[0]: min(kPoissonTerms, cap)
  unsigned int emptyTo;  // the largest state whose count is 0 (states are never 0)
  bool ordered;          // sum[1] <= ... <= sum[terms], none NaN
  // Where ordered: upTo[k], the largest state whose uniform is not above
  // sum[k] (k <= terms), and all states past `terms`.
  unsigned int upTo[kPoissonTerms + 1];

  __host__ __device__ __forceinline__ void reset(float meanCount, float expNeg) {
    lambda = meanCount;
    cap = floorf(10000.0f * meanCount);
    p = expNeg;
    sum[0] = expNeg;
    terms = 0;
    while (terms < kPoissonTerms && static_cast<float>(terms) < cap) {
      ++terms;
      const float ratio = fastDiv(lambda, static_cast<float>(terms));
      sum[terms] = fmadd(p, ratio, sum[terms - 1]);
      p = p * ratio;
    }
    emptyTo = lastStateAtOrBelow(expNeg);
    // The sums as states, where they rise with k (no NaN): a count up to
    // `terms` is then 1 + the number of thresholds below the state.
    ordered = terms > 0;
    for (int k = 2; k <= terms; ++k) ordered = ordered && sum[k - 1] <= sum[k];
    for (int k = 1; k <= kPoissonTerms; ++k) upTo[k] = ordered && k <= terms ? lastStateAtOrBelow(sum[k]) : 0xffffffffu;
  }

  // The count of a cell whose state after its first step is t.
  __host__ __device__ __forceinline__ int count(unsigned int t) const {
    if (t <= emptyTo) return 0;
    const float u = uniformFromState(t);
    for (int k = 1; k <= terms; ++k)
      if (u <= sum[k]) return k;
    int k = terms;
    float term = p, total = sum[terms];
    while (static_cast<float>(k) < cap) {
      ++k;
      const float ratio = fastDiv(lambda, static_cast<float>(k));
      total = fmadd(term, ratio, total);
      term = term * ratio;
      if (u <= total) break;
    }
    return k;
  }
};

// Poisson count of a cell: one step of the cell's state draws it; the state
// goes on from there for the grains.
__host__ __device__ __forceinline__ int poissonSample(unsigned int& state, float lambda, float expNeg) {
  state = xorshift32(state);
  PoissonCdf cdf;
  cdf.reset(lambda, expNeg);
  return cdf.count(state);
}

// floor(v) as an int, saturated to the int range, NaN giving 0 (the
// device's float-to-int conversion): truncate, then subtract 1 when v was
// negative and not integral.
__host__ __device__ __forceinline__ int floorToInt(float v) {
  if (!(fabsf(v) < 2147483648.0f)) return v >= 0.0f ? 2147483647 : (v < 0.0f ? -2147483647 - 1 : 0);
  const int i = static_cast<int>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}

// floorToInt in selects only (no branch, so that a loop of them runs as
// vectors): the same value for every v.
__host__ __device__ __forceinline__ int floorToIntSelect(float v) {
  const bool inRange = fabsf(v) < 2147483648.0f;
  // floor(v) of a v in the int range is an int (at most the largest float
  // below 2^31); other values convert 0, so that the conversion is defined.
  const int i = static_cast<int>(inRange ? floorf(v) : 0.0f);
  const int outside = v >= 0.0f ? 2147483647 : (v < 0.0f ? -2147483647 - 1 : 0);
  return inRange ? i : outside;
}

// Table index of a plane value: floor(v * indexScale) clamped into
// [0, maxIndex]; NaN (and anything below 1) gives 0.
__host__ __device__ __forceinline__ int grainTableIndex(float v, float indexScale, int maxIndex) {
  const float f = floorf(v * indexScale);
  if (!(f > 0.0f) || maxIndex <= 0) return 0;
  if (f >= static_cast<float>(maxIndex)) return maxIndex;
  return static_cast<int>(f);
}

// grainTableIndex in selects only (no branch, so that a loop of them runs as
// vectors): the same index for every value.
__host__ __device__ __forceinline__ int grainTableIndexSelect(float v, float indexScale, int maxIndex) {
  const float f = floorf(v * indexScale);
  const float top = static_cast<float>(maxIndex);
  // Converted only where it is below maxIndex (so is an int); NaN gives 0.
  const int i = static_cast<int>(((f > 0.0f) & (f < top)) ? f : 0.0f);
  return maxIndex <= 0 ? 0 : (f >= top ? maxIndex : i);
}

// Rows above and below a band that its samples can reach: the largest
// vertical offset kGaussianReach * |filterSigma| * |scaleY|, plus the row a
// sample point rounds into and one for rounding. Offsets too large for a
// band (or NaN) give kWholePlaneHalo: the texture holds the plane from row 0.
constexpr int kWholePlaneHalo = 1 << 30;
__host__ __device__ __forceinline__ int grainBandHalo(float filterSigma, float scaleY) {
  const float reach = kGaussianReach * fabsf(filterSigma) * fabsf(scaleY);
  if (!(reach < 1.0e8f)) return kWholePlaneHalo;
  return static_cast<int>(reach) + 2;
}

// Plane row held by row 0 of the source texture of a band whose first
// output row is plane row firstRow.
__host__ __device__ __forceinline__ int grainTextureTop(int firstRow, float filterSigma, float scaleY) {
  const int halo = grainBandHalo(filterSigma, scaleY);
  return firstRow > halo ? firstRow - halo : 0;
}

// Grains of one radius: a sample is covered at a squared distance below
// radiusSquared. reachSquared: no grain covers a sample at a squared
// distance of at least this.
struct FixedRadiusGrains {
  static constexpr int kRadiusSteps = 0;  // generator steps a grain's radius takes
  float radiusSquared;
  __host__ __device__ __forceinline__ float reachSquared() const { return radiusSquared; }
  __host__ __device__ __forceinline__ bool covers(unsigned int&, float distanceSquared) const {
    return distanceSquared < radiusSquared;
  }
  // Steps the state past a grain's radius without drawing it.
  __host__ __device__ __forceinline__ void skip(unsigned int&) const {}
};

// Grains of log-normal radius: rho = min(exp(mu + sigma z), maxRadius), z
// from two further steps of the cell's state. No rho exceeds maxRadius (fminf
// returns maxRadius for a NaN exponential; a NaN maxRadius gives a NaN reach,
// which bounds nothing).
struct LogNormalGrains {
  static constexpr int kRadiusSteps = 2;
  float logSigma, logMu, maxRadius;
  __host__ __device__ __forceinline__ float reachSquared() const { return maxRadius * maxRadius; }
  __host__ __device__ __forceinline__ bool covers(unsigned int& state, float distanceSquared) const {
    const float u1 = nextUniform(state);
    const float u2 = nextUniform(state);
    const float z = gaussianFromUniforms(u1, u2, 1.0f);
    const float rho = fminf(fastExp(fmadd(logSigma, z, logMu)), maxRadius);
    return distanceSquared < rho * rho;
  }
  __host__ __device__ __forceinline__ void skip(unsigned int& state) const { state = xorshift32(xorshift32(state)); }
};

// Whether one of the `count` grains of cell (i, j) covers the sample point
// (sx, sy); t is the cell's state after its count step. A grain whose horizontal distance alone reaches reachSquared is passed
// over without its vertical distance (dx * dx rounds to at most the squared
// distance, dx * dx + dy * dy in one fused multiply-add), and one whose
// squared distance reaches it without its radius; the state steps on as if
// they were drawn.
template <class Grains>
__host__ __device__ __forceinline__ bool grainsCover(int i, int j, unsigned int t, int count, float cellSize, float sx,
                                                     float sy, float reachSquared, const Grains& grains) {
  const float originX = static_cast<float>(i) * cellSize;
  const float originY = static_cast<float>(j) * cellSize;
  for (int g = 0; g < count; ++g) {
    const float dx = fmadd(nextUniform(t), cellSize, originX) - sx;
    if (dx * dx >= reachSquared) {
      t = xorshift32(t);
      grains.skip(t);
      continue;
    }
    const float dy = fmadd(nextUniform(t), cellSize, originY) - sy;
    const float distanceSquared = fmadd(dx, dx, dy * dy);
    if (distanceSquared >= reachSquared) {
      grains.skip(t);
      continue;
    }
    if (grains.covers(t, distanceSquared)) return true;
  }
  return false;
}

// The empty-cell threshold above which cells are mostly empty (nine in ten).
constexpr unsigned int kMostlyEmpty = 3865470566u;

// The largest side, in cells, of the cell boxes drawn as one batch.
constexpr int kBoxSide = 4;

// The largest side, in cells, of the box a sample searches: a reach that
// would span more (grains far larger than any the settings give, whose
// cells are at most a pixel wide) is cut to a box of this side around the
// sample's cell, so that a sample's work stays bounded.
constexpr int kMaxSearchSide = 127;

// Cuts [first, last] to at most kMaxSearchSide cells centred on the cell of
// the coordinate `centre` (in cells: the sample's own cell), in 64 bits.
__host__ __device__ __forceinline__ void boundSearch(int& first, int& last, float centre) {
  if (static_cast<long long>(last) - first < kMaxSearchSide) return;
  constexpr int kHalf = kMaxSearchSide / 2;
  const int middle = floorToInt(centre);
  const long long lo = static_cast<long long>(middle) - kHalf, hi = static_cast<long long>(middle) + kHalf;
  first = static_cast<int>(lo > first ? lo : first);
  last = static_cast<int>(hi < last ? hi : last);
}

// Scalar settings of one channel render, as the kernels receive them.
struct GrainSettings {
  unsigned int frameSeed;
  int iterations;
  float filterSigma, scaleX, scaleY;
  float cellSize, invCellSize, reach;  // reach: the grain radius, or the maximum radius
  float indexScale;
  int maxIndex;
  float imageWeight, hitWeight;
};

// The offsets of one sample before scaling: x from the first two steps of
// the sample state, y from the next two (the state advances by four).
__host__ __device__ __forceinline__ float2 sampleOffset(unsigned int& s, float filterSigma) {
  const float ux1 = nextUniform(s), ux2 = nextUniform(s);
  const float zx = gaussianFromUniforms(ux1, ux2, filterSigma);
  const float uy1 = nextUniform(s), uy2 = nextUniform(s);
  return make_float2(zx, gaussianFromUniforms(uy1, uy2, filterSigma));
}

#if defined(QUORVELIN_DEVICE_CPU)
// The Poisson thresholds of the table entries a host thread met last, one
// slot a table index (modulo the slot count), each marked with the entries
// it was made from: the samples of neighbouring pixels land on the same
// texels, so on a picture whose table index changes from texel to texel a
// sample's thresholds are mostly found here rather than made again.
struct HostCdfCache {
  static constexpr int kSlots = 1024;
  struct Slot {
    unsigned int lambdaBits, expNegBits;
    bool filled;
    PoissonCdf cdf;
  };
  Slot slots[kSlots];

  const PoissonCdf& of(int index, float lambda, float expNeg) {
    Slot& slot = slots[static_cast<unsigned int>(index) & (kSlots - 1)];
    const unsigned int lambdaBits = floatBits(lambda), expNegBits = floatBits(expNeg);
    if (!slot.filled || slot.lambdaBits != lambdaBits || slot.expNegBits != expNegBits) {
      slot.cdf.reset(lambda, expNeg);
      slot.lambdaBits = lambdaBits;
      slot.expNegBits = expNegBits;
      slot.filled = true;
    }
    return slot.cdf;
  }
};
#endif

#if defined(QUORVELIN_DEVICE_CPU)
// Samples a host thread searches side by side (GrainPixel::sampleBatch):
// a vector of 32-bit lanes, 8 in AVX2's (and the default), 16 in AVX-512's
// (render.cu picks the batch the processor's vectors hold).
constexpr int kSampleBatch = 8, kWideSampleBatch = 16;

// Whether the samples of a launch are searched in batches, which take 3 x 3
// cells: a sample's cells span at most one more than 2 reach / cellSize,
// rounded up, a side, so where that exceeds 3 a sixteenth of the time or
// more (log-normal radii, whose reach is the largest radius; NaN), the
// samples search on their own (the kernels' Lanes 1). The default grain's
// 2 reach / cellSize is 2.003.
__host__ __device__ __forceinline__ bool grainSamplesBatched(const GrainSettings& g) {
  return 2.0f * g.reach * g.invCellSize <= 2.0625f;
}
#endif

// The samples of one output element: pixel column x of plane row `row`,
// the source texture holding the plane from row textureTop. Each sample
// reads the texel under its point and takes its table index; the table
// entries and their Poisson thresholds are taken again only when the index
// differs from the previous sample's (on a plane of one value, never). On
// the cpu back-end the thresholds come from the host thread's HostCdfCache.
template <class Grains>
struct GrainPixel {
  cudaTextureObject_t source, lambdaTable, expNegTable;
  GrainSettings g;  // a copy: the settings stay in registers on a GPU
  Grains grains;
  float cx, cy, top, centre;
  int index;  // the table index whose thresholds thresholds() gives; -1 before the first sample
#if defined(QUORVELIN_DEVICE_CPU)
  HostCdfCache* cache;  // the host thread's (hostGrainThread)
  const PoissonCdf* kept;
  __device__ __forceinline__ const PoissonCdf& thresholds() const { return *kept; }
#else
  PoissonCdf cdf;
  __device__ __forceinline__ const PoissonCdf& thresholds() const { return cdf; }
#endif
  int hits;

  __device__ __forceinline__ void begin(int x, int row, int textureTop) {
    cx = static_cast<float>(x) + 0.5f;
    cy = static_cast<float>(row) + 0.5f;
    top = static_cast<float>(textureTop);
    centre = textureRead2D<float>(source, cx, static_cast<float>(row - textureTop) + 0.5f);
    index = -1;
    hits = 0;
  }

  // The point of the sample at the offset `z` (scaled here) from the pixel
  // centre, and the cells [i0, i1] x [j0, j1] within reach of it (bounded
  // by boundSearch); false when the span is empty (NaN reach).
  __device__ __forceinline__ bool place(float2 z, float& sx, float& sy, int& i0, int& i1, int& j0, int& j1) const {
    sx = fmadd(z.x, g.scaleX, cx);
    sy = fmadd(z.y, g.scaleY, cy);
    const float reach = g.reach, inv = g.invCellSize;
    i0 = floorToInt((sx - reach) * inv);
    i1 = floorToInt((sx + reach) * inv);
    j0 = floorToInt((sy - reach) * inv);
    j1 = floorToInt((sy + reach) * inv);
    if (i0 > i1 || j0 > j1) return false;
    boundSearch(i0, i1, sx * inv);
    boundSearch(j0, j1, sy * inv);
    return true;
  }

  // Reads the texel under the sample point (sx, sy) and takes its table
  // index; the table entries and their thresholds are taken again only when
  // the index differs from the previous sample's.
  __device__ __forceinline__ void takeTexel(float sx, float sy) {
    // Columns and rows before the first read the first (NaN included); the
    // texture clamps past the last.
    const int ix = floorToInt(sx), iy = floorToInt(sy);
    const float fx = ix > 0 ? static_cast<float>(ix) : 0.0f, fy = iy > 0 ? static_cast<float>(iy) : 0.0f;
    const float v = textureRead2D<float>(source, fx + 0.5f, fy - top + 0.5f);
    takeIndex(grainTableIndex(v, g.indexScale, g.maxIndex));
  }

  // Takes the table entries of the index `next` and their thresholds, where
  // the index differs from the previous sample's.
  __device__ __forceinline__ void takeIndex(int next) {
    if (next != index) {
      index = next;
      const float lambda = textureFetch<float>(lambdaTable, index), expNeg = textureFetch<float>(expNegTable, index);
#if defined(QUORVELIN_DEVICE_CPU)
      kept = &cache->of(index, lambda, expNeg);
#else
      cdf.reset(lambda, expNeg);
#endif
    }
  }

  // One sample at the offset `z` from the pixel centre.
  __device__ __forceinline__ void sample(float2 z) {
    float sx, sy;
    int i0, i1, j0, j1;
    if (!place(z, sx, sy, i0, i1, j0, j1)) return;
    takeTexel(sx, sy);
    if (covered(sx, sy, i0, i1, j0, j1)) ++hits;
  }

  // Whether a grain of the cells [i0, i1] x [j0, j1] covers (sx, sy). Where
  // cells mostly hold grains, a covering grain is met sooner near the sample:
  // the box reaches equally far on each side of it, so its middle column and
  // row hold it (or one of the two middles of an even count), and columns
  // and rows are then each taken from the middle to the end, then from the
  // start (where the order wraps depends only on the box's size, which
  // rarely changes). Where cells are mostly empty, every cell is hashed
  // anyway and plain loops cost least.
  __device__ __forceinline__ bool covered(float sx, float sy, int i0, int i1, int j0, int j1) const {
    const float reachSquared = grains.reachSquared();
    const long long columns = static_cast<long long>(i1) - i0 + 1, rows = static_cast<long long>(j1) - j0 + 1;
    if (columns <= 3 && rows <= 3)
      return coveredInBox<3>(sx, sy, i0, j0, static_cast<int>(columns), static_cast<int>(rows), reachSquared);
    if (columns <= kBoxSide && rows <= kBoxSide)
      return coveredInBox<kBoxSide>(sx, sy, i0, j0, static_cast<int>(columns), static_cast<int>(rows), reachSquared);
    if (thresholds().emptyTo >= kMostlyEmpty) {
      for (long long i = i0; i <= i1; ++i)
        for (long long j = j0; j <= j1; ++j)
          if (cellCovers(static_cast<int>(i), static_cast<int>(j), sx, sy, reachSquared)) return true;
      return false;
    }
    const long long mi = i0 + (columns - 1) / 2, mj = j0 + (rows - 1) / 2;
    for (long long a = 0; a < columns; ++a) {
      const long long i = mi + a;
      for (long long b = 0; b < rows; ++b) {
        const long long j = mj + b;
        if (cellCovers(static_cast<int>(i > i1 ? i - columns : i), static_cast<int>(j > j1 ? j - rows : j), sx, sy,
                       reachSquared))
          return true;
      }
    }
    return false;
  }

  // covered() for a box of at most Side x Side cells (the default grain of
  // a frame reaches 3 x 3 cells, now and then 3 x 4 or 4 x 4), one lane per
  // cell of a box of that side, so that only cells within reach are hashed,
  // every loop over the lanes free of branches so that the lanes run side by
  // side: every cell's state and count first, then the cells' grains in
  // rounds (round g draws the g-th grain of every cell that has one). A
  // grain is near unless its squared distance reaches reachSquared (as in
  // grainsCover); with one radius the distance then decides, with log-normal
  // radii the grain's radius is drawn. Lane k stands for column
  // (k + 1) mod Side and row (k / Side + 1) mod Side of the box (the middle
  // ones first, as in covered()).
  template <int Side>
  __device__ __forceinline__ bool coveredInBox(float sx, float sy, int i0, int j0, int columns, int rows,
                                               float reachSquared) const {
    static_assert(Side >= 1 && Side <= kBoxSide, "a lane per cell, at most 16");
    constexpr int kLanes = Side * Side;
    unsigned int states[kLanes];
    int counts[kLanes];
    // Counts up to cdf.terms by comparisons of the state alone (1 + the
    // number of thresholds below it, where they rise), -1 past them.
    static_assert(kPoissonTerms == 4, "three thresholds below the last");
    const PoissonCdf& cdf = thresholds();
    const bool compare = cdf.ordered;
    const unsigned int above1 = cdf.upTo[1], above2 = cdf.upTo[2], above3 = cdf.upTo[3];
    const unsigned int last = cdf.upTo[cdf.terms > 0 ? cdf.terms : 1];
    int most = 0, least = 0;  // least < 0: a count past the thresholds
    for (int k = 0; k < kLanes; ++k) {
      const int a = (k + 1) % Side, b = (k / Side + 1) % Side;
      const unsigned int seed = grainCellSeed(static_cast<unsigned int>(i0) + static_cast<unsigned int>(a),
                                              static_cast<unsigned int>(j0) + static_cast<unsigned int>(b),
                                              g.frameSeed);
      const unsigned int t = xorshift32(generatorState(seed));
      int n = 1 + (t > above1 ? 1 : 0) + (t > above2 ? 1 : 0) + (t > above3 ? 1 : 0);
      n = (compare & (t <= last)) ? n : -1;
      n = ((a < columns) & (b < rows) & (t > cdf.emptyTo)) ? n : 0;
      states[k] = t;
      counts[k] = n;
      most = n > most ? n : most;
      least = n < least ? n : least;
    }
    // The rare counts past the sums, by the recurrence.
    if (least < 0) {
      for (int k = 0; k < kLanes; ++k) {
        if (counts[k] >= 0) continue;
        counts[k] = cdf.count(states[k]);
        most = counts[k] > most ? counts[k] : most;
      }
    }
    const float cellSize = g.cellSize;
    for (int round = 0; round < most; ++round) {
      unsigned int near = 0u;
      unsigned int radiusStates[kLanes];  // the states a near grain's radius is drawn from
      float distances[kLanes];
      for (int k = 0; k < kLanes; ++k) {
        // The cell's origin (made here rather than kept: most samples draw no round).
        const int a = (k + 1) % Side, b = (k / Side + 1) % Side;
        const float originX =
            static_cast<float>(static_cast<int>(static_cast<unsigned int>(i0) + static_cast<unsigned int>(a))) * cellSize;
        const float originY =
            static_cast<float>(static_cast<int>(static_cast<unsigned int>(j0) + static_cast<unsigned int>(b))) * cellSize;
        const bool drawn = round < counts[k];
        unsigned int t = xorshift32(states[k]);
        const float dx = fmadd(uniformFromState(t), cellSize, originX) - sx;
        t = xorshift32(t);
        const float dy = fmadd(uniformFromState(t), cellSize, originY) - sy;
        const float distanceSquared = fmadd(dx, dx, dy * dy);
        radiusStates[k] = t;
        distances[k] = distanceSquared;
        for (int step = 0; step < Grains::kRadiusSteps; ++step) t = xorshift32(t);
        states[k] = drawn ? t : states[k];
        // Near unless the distance reaches the reach (a NaN reach bounds nothing).
        bool hit = drawn & !(distanceSquared >= reachSquared);
        if constexpr (Grains::kRadiusSteps == 0) hit = hit & grains.covers(t, distanceSquared);
        near |= hit ? 1u << k : 0u;
      }
      if constexpr (Grains::kRadiusSteps == 0) {
        if (near != 0u) return true;
      } else {
        while (near != 0u) {
          const int k = __ffs(static_cast<int>(near)) - 1;
          near &= near - 1u;
          if (grains.covers(radiusStates[k], distances[k])) return true;
        }
      }
    }
    return false;
  }

#if defined(QUORVELIN_DEVICE_CPU)
  // The cpu back-end's search: up to Lanes samples side by side, one
  // lane a sample, over the 3 x 3 cells around each, every loop over the
  // lanes free of branches, so that a host core's vector unit takes all the
  // lanes at once (eight cells in one vector, where a sample's own nine
  // cells would leave a ninth in scalar code, and no set-up a sample). First
  // the sample points and their cell spans; then each sample's texel and
  // thresholds, one lane after the other; then the states and counts of all
  // nine cells of every lane (independent of one another, so that they
  // overlap), and last the grains of the cells where some lane has one, in
  // rounds as in coveredInBox. A sample whose cells span more than three a
  // side (now and then one of the default grain's), or whose span is
  // empty, takes sample() on its own. A GPU thread keeps one sample (its
  // warp already runs 32 pixels side by side, and lane arrays would spill
  // its registers), so this is cpu-only.
  template <int Lanes>
  __device__ __forceinline__ void sampleBatch(const float2* z, int count) {
    constexpr int kLanes = Lanes, kSide = 3, kCells = kSide * kSide;
    constexpr unsigned int kSpan = kSide;  // cells a side, for the unsigned spans
    static_assert(kCells <= 32, "a bit a cell");
    const float reach = g.reach, inv = g.invCellSize;
    float sxs[kLanes], sys[kLanes];
    int i0s[kLanes], j0s[kLanes], columns[kLanes], rows[kLanes], inBox[kLanes];
    float texelX[kLanes], texelY[kLanes];
    float zx[kLanes], zy[kLanes];
    for (int k = 0; k < kLanes; ++k) {
      zx[k] = z[k].x;  // the offsets run on to a whole batch (HostSampleOffsets)
      zy[k] = z[k].y;
    }
    for (int k = 0; k < kLanes; ++k) {
      const float sx = fmadd(zx[k], g.scaleX, cx), sy = fmadd(zy[k], g.scaleY, cy);
      const int i0 = floorToIntSelect((sx - reach) * inv), i1 = floorToIntSelect((sx + reach) * inv);
      const int j0 = floorToIntSelect((sy - reach) * inv), j1 = floorToIntSelect((sy + reach) * inv);
      // Spans of one to three cells (in wrapping arithmetic, with the order
      // checked apart: the difference of two ints may wrap; written so
      // that the compiler keeps the loop in vectors).
      const unsigned int spanX = static_cast<unsigned int>(i1) - static_cast<unsigned int>(i0);
      const unsigned int spanY = static_cast<unsigned int>(j1) - static_cast<unsigned int>(j0);
      inBox[k] = ((k < count) & ((i0 <= i1 ? spanX : kSpan) < kSpan) & ((j0 <= j1 ? spanY : kSpan) < kSpan)) ? 1 : 0;
      sxs[k] = sx;
      sys[k] = sy;
      i0s[k] = i0;
      j0s[k] = j0;
      columns[k] = inBox[k] != 0 ? static_cast<int>(spanX) + 1 : 0;
      rows[k] = inBox[k] != 0 ? static_cast<int>(spanY) + 1 : 0;
      // The texel under the sample point, as takeTexel reads it.
      const int ix = floorToIntSelect(sx), iy = floorToIntSelect(sy);
      texelX[k] = static_cast<float>(ix > 0 ? ix : 0) + 0.5f;
      texelY[k] = static_cast<float>(iy > 0 ? iy : 0) - top + 0.5f;
    }
    // Every lane reads its texel (those outside the batch's boxes too: a
    // read is clamped into the texture), and takes its table index.
    float values[kLanes];
    for (int k = 0; k < kLanes; ++k) values[k] = textureRead2D<float>(source, texelX[k], texelY[k]);
    int indices[kLanes];
    for (int k = 0; k < kLanes; ++k) indices[k] = grainTableIndexSelect(values[k], g.indexScale, g.maxIndex);
    // Each lane's thresholds as in coveredInBox (last 0 where they do not
    // rise), taken again only where the index changes; a lane outside the
    // batch's boxes counts every cell empty.
    unsigned int emptyTo[kLanes], above1[kLanes], above2[kLanes], above3[kLanes], last[kLanes];
    const PoissonCdf* cdfs[kLanes];
    for (int k = 0; k < kLanes; ++k) {
      emptyTo[k] = above1[k] = above2[k] = above3[k] = last[k] = 0xffffffffu;
      cdfs[k] = nullptr;
      if (inBox[k] == 0) {
        if (k < count) sample(z[k]);
        continue;
      }
      takeIndex(indices[k]);
      const PoissonCdf& cdf = *kept;
      emptyTo[k] = cdf.emptyTo;
      above1[k] = cdf.upTo[1];
      above2[k] = cdf.upTo[2];
      above3[k] = cdf.upTo[3];
      last[k] = cdf.ordered ? cdf.upTo[cdf.terms > 0 ? cdf.terms : 1] : 0u;
      cdfs[k] = &cdf;
    }
    static_assert(kPoissonTerms == 4, "three thresholds below the last");
    unsigned int states[kCells][kLanes];
    int counts[kCells][kLanes], most[kCells];
    // A count past the thresholds is marked kPast (above any count a cell's
    // draws reach), so that one maximum a cell finds both.
    constexpr int kPast = 1 << 30;
    int anyPast = 0;
    for (int cell = 0; cell < kCells; ++cell) {
      const int a = cell % kSide, b = cell / kSide;
      int top = 0;
      for (int k = 0; k < kLanes; ++k) {
        const unsigned int seed = grainCellSeed(static_cast<unsigned int>(i0s[k]) + static_cast<unsigned int>(a),
                                                static_cast<unsigned int>(j0s[k]) + static_cast<unsigned int>(b),
                                                g.frameSeed);
        const unsigned int t = xorshift32(generatorState(seed));
        int n = 1 + (t > above1[k] ? 1 : 0) + (t > above2[k] ? 1 : 0) + (t > above3[k] ? 1 : 0);
        n = t <= last[k] ? n : kPast;
        n = ((a < columns[k]) & (b < rows[k]) & (t > emptyTo[k])) ? n : 0;
        states[cell][k] = t;
        counts[cell][k] = n;
        top = n > top ? n : top;
      }
      most[cell] = top;
      anyPast |= top == kPast ? 1 : 0;
    }
    // The rare counts past the sums, by the recurrence.
    if (anyPast != 0) {
      for (int cell = 0; cell < kCells; ++cell) {
        if (most[cell] != kPast) continue;
        int top = 0;
        for (int k = 0; k < kLanes; ++k) {
          if (counts[cell][k] == kPast) counts[cell][k] = cdfs[k]->count(states[cell][k]);
          top = counts[cell][k] > top ? counts[cell][k] : top;
        }
        most[cell] = top;
      }
    }
    unsigned int drawnCells = 0u;
    for (int cell = 0; cell < kCells; ++cell) drawnCells |= most[cell] > 0 ? 1u << cell : 0u;
    const float reachSquared = grains.reachSquared(), cellSize = g.cellSize;
    int hit[kLanes];
    for (int k = 0; k < kLanes; ++k) hit[k] = 0;
    for (; drawnCells != 0u; drawnCells &= drawnCells - 1u) {
      const int cell = __ffs(static_cast<int>(drawnCells)) - 1;
      const int a = cell % kSide, b = cell / kSide;
      for (int round = 0; round < most[cell]; ++round) {
        [[maybe_unused]] int near[kLanes];
        unsigned int radiusStates[kLanes];
        float distances[kLanes];
        for (int k = 0; k < kLanes; ++k) {
          const float originX =
              static_cast<float>(static_cast<int>(static_cast<unsigned int>(i0s[k]) + static_cast<unsigned int>(a))) *
              cellSize;
          const float originY =
              static_cast<float>(static_cast<int>(static_cast<unsigned int>(j0s[k]) + static_cast<unsigned int>(b))) *
              cellSize;
          const bool drawn = round < counts[cell][k];
          unsigned int t = xorshift32(states[cell][k]);
          const float dx = fmadd(uniformFromState(t), cellSize, originX) - sxs[k];
          t = xorshift32(t);
          const float dy = fmadd(uniformFromState(t), cellSize, originY) - sys[k];
          const float distanceSquared = fmadd(dx, dx, dy * dy);
          radiusStates[k] = t;
          distances[k] = distanceSquared;
          for (int step = 0; step < Grains::kRadiusSteps; ++step) t = xorshift32(t);
          states[cell][k] = drawn ? t : states[cell][k];
          const bool close = drawn & !(distanceSquared >= reachSquared);
          if constexpr (Grains::kRadiusSteps == 0) {
            hit[k] |= (close & grains.covers(t, distanceSquared)) ? 1 : 0;
          } else {
            near[k] = close ? 1 : 0;
          }
        }
        if constexpr (Grains::kRadiusSteps != 0) {
          for (int k = 0; k < kLanes; ++k)
            if (near[k] != 0 && hit[k] == 0 && grains.covers(radiusStates[k], distances[k])) hit[k] = 1;
        }
      }
    }
    for (int k = 0; k < kLanes; ++k) hits += hit[k];
  }
#endif

  // Whether a grain of cell (i, j) covers (sx, sy).
  __device__ __forceinline__ bool cellCovers(int i, int j, float sx, float sy, float reachSquared) const {
    unsigned int t = xorshift32(generatorState(grainCellSeed(i, j, g.frameSeed)));
    const int count = thresholds().count(t);
    return count != 0 && grainsCover(i, j, t, count, g.cellSize, sx, sy, reachSquared, grains);
  }

  __device__ __forceinline__ float value() const {
    return fmadd(centre, g.imageWeight, static_cast<float>(hits) * g.hitWeight);
  }
};

// Samples are taken in chunks of at most this many; the block computes a
// chunk's offsets once, in shared memory.
constexpr int kSampleChunk = 1024;

#if defined(QUORVELIN_DEVICE_CPU)
// The cpu back-end runs a block's threads one after another on one host
// thread, so the offsets, the same for every pixel of a launch, are kept per
// host thread instead: computed by the first pixel of a launch that needs
// them (or of any launch with other settings), with no barrier. A few sets
// are kept, one a channel of a launch that renders several channels in
// turn (the least recently made gives way).
struct HostSampleOffsets {
  static constexpr int kSets = 4;
  struct Set {
    unsigned int frameSeed = 0u, filterBits = 0u;
    int iterations = -1;
    float2* offsets = nullptr;
    int capacity = 0;
  };
  Set sets[kSets];
  int next = 0;  // the set made next
  HostSampleOffsets() = default;
  HostSampleOffsets(const HostSampleOffsets&) = delete;
  HostSampleOffsets& operator=(const HostSampleOffsets&) = delete;
  ~HostSampleOffsets() {
    for (Set& set : sets) delete[] set.offsets;
  }

  const float2* of(const GrainSettings& g) {
    const unsigned int bits = floatBits(g.filterSigma);
    for (const Set& set : sets)
      if (g.iterations == set.iterations && g.frameSeed == set.frameSeed && bits == set.filterBits) return set.offsets;
    Set& set = sets[next];
    next = (next + 1) % kSets;
    const int count = g.iterations > 0 ? g.iterations : 0;
    // Whole batches of sampleBatch (of any size up to kWideSampleBatch, of
    // which the others are divisors), the lanes past the samples at offset 0.
    const int padded = (count + kWideSampleBatch - 1) / kWideSampleBatch * kWideSampleBatch;
    set.iterations = -1;  // until it is filled
    if (padded > set.capacity) {
      delete[] set.offsets;
      set.offsets = nullptr;
      set.capacity = 0;
      set.offsets = new float2[static_cast<unsigned int>(padded)];
      set.capacity = padded;
    }
    unsigned int s = generatorState(g.frameSeed);
    for (int k = 0; k < count; ++k) set.offsets[k] = sampleOffset(s, g.filterSigma);
    for (int k = count; k < padded; ++k) set.offsets[k] = make_float2(0.0f, 0.0f);
    set.iterations = g.iterations;
    set.frameSeed = g.frameSeed;
    set.filterBits = bits;
    return set.offsets;
  }
};

// What a host thread keeps for the grain kernels, reached through one call
// a pixel: in a shared library (the plug-in) a thread_local's address is a
// call to the dynamic linker, and the compiler takes it again at each use.
struct HostGrainThread {
  HostSampleOffsets offsets;
  HostCdfCache thresholds;
};
__attribute__((noinline)) inline HostGrainThread& hostGrainThread() {
  static thread_local HostGrainThread kept;
  return kept;
}
#endif

// The kernels' body. Every pixel uses the same sample offsets, so the block
// computes them once per chunk: one thread steps the sample state through
// the chunk (cheap) and records the state before each sample, then the
// threads share the Box-Muller transforms (costly), then each thread takes
// the chunk's samples. Every thread of the block reaches every barrier,
// those outside the plane included. chunkStates and chunkOffsets are
// block-shared arrays of kSampleChunk elements (unused, and null, on the
// cpu back-end, whose threads take the offsets of HostSampleOffsets and
// reach no barrier). Lanes: on the cpu back-end, the samples a host thread
// searches side by side (GrainPixel::sampleBatch), or 1 for one sample at
// a time (sample(), as on a GPU); unused on a GPU.
template <int Lanes, class Grains>
__device__ __forceinline__ void renderGrainBlock(cudaTextureObject_t source, cudaTextureObject_t lambdaTable,
                                                 cudaTextureObject_t expNegTable, float* plane, int width,
                                                 int height, int firstRow, const GrainSettings& g,
                                                 const Grains& grains, unsigned int* chunkStates,
                                                 float2* chunkOffsets) {
  const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  const bool inside = x < width && y < height;
  GrainPixel<Grains> pixel{source, lambdaTable, expNegTable, g, grains};
  if (inside) pixel.begin(x, firstRow + y, grainTextureTop(firstRow, g.filterSigma, g.scaleY));
#if defined(QUORVELIN_DEVICE_CPU)
  (void)chunkStates;
  (void)chunkOffsets;
  if (!inside) return;
  HostGrainThread& kept = hostGrainThread();
  pixel.cache = &kept.thresholds;
  const float2* offsets = kept.offsets.of(g);
  static_assert(Lanes >= 1 && kWideSampleBatch % Lanes == 0, "batches within the offsets' padding");
  if constexpr (Lanes == 1) {
    for (int k = 0; k < g.iterations; ++k) pixel.sample(offsets[k]);
  } else {
    for (int first = 0; first < g.iterations; first += Lanes) {
      const int left = g.iterations - first;
      pixel.template sampleBatch<Lanes>(offsets + first, left < Lanes ? left : Lanes);
    }
  }
#else
  const int lane = static_cast<int>(threadIdx.y * blockDim.x + threadIdx.x);
  const int lanes = static_cast<int>(blockDim.x * blockDim.y);
  unsigned int s = generatorState(g.frameSeed);
  for (int first = 0;; first += kSampleChunk) {
    const int left = g.iterations - first;
    const int count = left < 0 ? 0 : (left < kSampleChunk ? left : kSampleChunk);
    if (lane == 0) {
      for (int k = 0; k < count; ++k) {
        chunkStates[k] = s;
        s = xorshift32(xorshift32(xorshift32(xorshift32(s))));
      }
    }
    __syncthreads();
    for (int k = lane; k < count; k += lanes) {
      unsigned int t = chunkStates[k];
      chunkOffsets[k] = sampleOffset(t, g.filterSigma);
    }
    __syncthreads();
    if (inside)
      for (int k = 0; k < count; ++k) pixel.sample(chunkOffsets[k]);
    if (left <= kSampleChunk) break;
    __syncthreads();  // the chunk is used up before the next overwrites it
  }
  if (!inside) return;
#endif
  plane[y * width + x] = pixel.value();
}

}  // namespace qv::grain
