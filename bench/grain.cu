// Cost of the Monte-Carlo grain kernels on the cpu back-end, per
// pixel-sample (pixels x iterations), at the plug-in's default parameters
// for a 1920 x 1080 target, on a 1920 x 1080 plane of one value u (0.1,
// 0.5, 0.9) or on a gradient plane (the value rising from 0 at the top left
// corner to 1 at the bottom right one, so that nearly every sample that
// leaves its pixel's texel lands on another table index):
//   - default grain: size 0.01 (radius 0.0019 px after snapping), variance
//     0, granularity 5 (39 samples), softness 2 (a filter of 0.8 px):
//     render_pixelR, and render_variance with variance 1;
//   - size 1 (radius 0.005 px), variance 1, granularity 0 (8 samples) and 10
//     (1031 samples): render_variance, and render_pixelR with variance 0.
// Each on one thread and on all threads (tbb::global_control). Granularity
// 10 renders the top 108 rows of the plane (a tenth; the cost per
// pixel-sample is the same).
// BM_DefaultFrameRGB times one 1080p RGB frame of default grain on gradient
// planes: three render_pixelR launches on three planes, all threads
// (s_per_frame: wall seconds; cpu_s_per_frame: processor seconds), beside
// one thread applying a 33^3 3D LUT to a 1080p RGB frame (lut_frames: the
// grain frame's wall time in such LUT frames). BM_PluginFrameRGB (where the
// host harness is built) does the same for a 1080p RGB gradient frame
// through the plug-in, grain on and every other parameter at its default.
// BM_Yardstick sets each default-grain kernel case (render_pixelR, and
// render_variance with variance 1; u = 0.1, 0.5, 0.9 and the gradient; one
// thread and all threads) beside the pixel-wise algorithm of Newson, Delon
// and Galerne (below) on the same plane, model, samples and threads, in one
// process: it reports both costs per pixel-sample (wall and processor
// time), their ratios, and how far each output's mean lies from the plane's
// in standard errors (a sanity check); the table of ratios is printed at
// the end. Those cases render the top 108 rows of the plane. On a plane of
// one value both render the same pixels (on the gradient the yardstick
// takes a cell's value at the cell, the kernels at the sample point, so
// their pixels differ); at u = 0.5 and 0.9 both means lie some 4 to 9
// standard errors above u over those 207,360 pixels: neighbouring cells,
// whose seeds differ by 1 or 2^16 before one hash and one generator step,
// are not quite independent (drawn through a 64-bit mixer instead, the
// means stay within 2 standard errors).
// Each benchmark renders the top 32 rows once untimed before it times
// (BM_Yardstick warms both sides alike).
// With QUORVELIN_BENCH_SMOKE=1 a 64 x 36 plane only (3 rows at granularity
// 10 and in BM_Yardstick). On the cpu back-end for x86-64 the kernels run in
// the widest vectors the processor has (AVX-512 renders sixteen samples of a
// pixel side by side, AVX2 eight); QUORVELIN_BENCH_GRAIN_VECTORS (see main)
// holds them to a narrower build.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "gpu/common/buffers.h"
#include "gpu/common/hash.h"
#include "gpu/common/math.h"
#include "gpu/grain/render.h"
#include "gpu/grain/render_launch.h"
#include "gpu/grain/setup.h"
#include "parallel/parallel.h"
#include "plugin/settings/GrainSetup.h"
#if QUORVELIN_BENCH_PLUGIN_FRAME
#include "bench/host_harness.h"
#endif

namespace {

bool smoke() {
  const char* s = std::getenv("QUORVELIN_BENCH_SMOKE");
  return s && std::strcmp(s, "1") == 0;
}

constexpr int kTableMask = (1 << 17) - 1;  // grain depth 3
constexpr int kFrameWidth = 1920, kFrameHeight = 1080;

// The plug-in's default softness, and the filter the grain set-up derives
// from it (softness x 0.4 pixels, 0.16 below a softness of 0.4).
constexpr double kDefaultSoftness = 2.0;
float filterOf(double softness) { return softness < 0.4 ? 0.16f : static_cast<float>(softness * 0.4); }

// The fields of one channel as the grain set-up derives them for a
// 1920 x 1080 target (gpu/grain/setup.h): the radius snapped for that size,
// the cell size and log-normal spread from it, granularity's sample count,
// strength 10, the default softness.
struct Fields : qv::grain::GrainFields {
  int iterations = 0;
  float filterSigma = filterOf(kDefaultSoftness), imageWeight = 0.0f, hitWeight = 0.0f;
};

Fields fields(double size, double variance, double granularity) {
  const double a = qv::grain::grainRadius(size, kFrameWidth);
  Fields f;
  static_cast<qv::grain::GrainFields&>(f) = qv::grain::grainFields(a, qv::grain::grainSpread(variance, a));
  f.iterations = qv::grain::grainIterations(granularity);
  f.hitWeight = 1.0f / static_cast<float>(f.iterations);
  return f;
}

// A plane's values: one value u everywhere, or (u < 0, kGradient) the
// gradient from 0 at the top left pixel to 1 at the bottom right one.
constexpr float kGradient = -1.0f;
std::vector<float> planeOf(int w, int h, float u) {
  std::vector<float> plane(static_cast<size_t>(w) * h, u);
  if (u >= 0.0f) return plane;
  const float last = static_cast<float>(w + h - 2 > 0 ? w + h - 2 : 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plane[static_cast<size_t>(y) * w + x] = static_cast<float>(x + y) / last;
  return plane;
}

// Configurations: size, variance, granularity.
struct Config {
  double size, variance, granularity;
};
const Config kConfigs[] = {{0.01, 0, 5}, {0.01, 1, 5}, {1, 1, 0}, {1, 0, 0}, {1, 1, 10}, {1, 0, 10}};

// One channel on the device: its source plane (planeOf) in a CUDA array, its tables in device memory, each read through a texture, and the
// plane it renders into.
struct Channel {
  int width, height;
  Fields f;
  qv::CudaArray values;
  qv::DeviceMemory<float> p, n, plane;
  qv::TextureObject source, lambda, expNeg;  // after what they read: released first
  std::vector<float> host, hostP, hostN;     // the plane and the tables on the host
  bool copied = false;

  Channel(int w, int h, const Fields& fields, float u)
      : width(w),
        height(h),
        f(fields),
        values(cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat), static_cast<size_t>(w),
               static_cast<size_t>(h)),
        p(kTableMask + 1),
        n(kTableMask + 1),
        plane(static_cast<size_t>(w) * h) {
    host = planeOf(w, h, u);
    hostP.resize(p.size());
    hostN.resize(n.size());
    qv::fillGrainTable(qv::grain::grainTableConstant(f), p.size(), hostP.data(), hostN.data());
    const size_t rowBytes = static_cast<size_t>(w) * sizeof(float);
    copied = cudaMemcpy2DToArray(values.get(), 0, 0, host.data(), rowBytes, rowBytes, static_cast<size_t>(h),
                                 cudaMemcpyHostToDevice) == cudaSuccess &&
             cudaMemcpy(p.get(), hostP.data(), p.bytes(), cudaMemcpyHostToDevice) == cudaSuccess &&
             cudaMemcpy(n.get(), hostN.data(), n.bytes(), cudaMemcpyHostToDevice) == cudaSuccess;
    source = qv::TextureObject::overArray(values);
    lambda = qv::TextureObject::overFloats(p.get(), p.size());
    expNeg = qv::TextureObject::overFloats(n.get(), n.size());
  }
  bool ok() const { return copied; }

  // Renders rows [0, rows) of the plane.
  cudaError_t render(int rows, unsigned int seed) const {
    const float scaleX = qv::grain::grainSampleScale(width), scaleY = qv::grain::grainSampleScale(height);
    const float indexScale = static_cast<float>(kTableMask) + 0.1f;
    if (f.logNormal) {
      return qv::grain::render_variance(source.get(), lambda.get(), expNeg.get(), plane.get(), width, rows, seed,
                                        f.iterations, f.filterSigma, scaleX, scaleY, f.cellSize, f.maxRadius,
                                        indexScale, kTableMask, f.logSigma, f.logMu, f.imageWeight, f.hitWeight,
                                        f.invCellSize, 0);
    }
    return qv::grain::render_pixelR(source.get(), lambda.get(), expNeg.get(), plane.get(), width, rows, seed,
                                    f.iterations, f.filterSigma, f.radiusSquared, scaleX, scaleY, f.cellSize,
                                    f.radius, indexScale, kTableMask, f.imageWeight, f.hitWeight, f.invCellSize, 0);
  }
};

// Renders the top row of blocks untimed: the first launch on each thread
// sets up what the cpu back-end keeps for the next (the blocks' fiber
// stacks), a cost of the process rather than of the samples.
void warmUp(const Channel& channel, unsigned int seed) {
  channel.render(std::min(channel.height, 32), seed);
  cudaDeviceSynchronize();
}

std::string planeName(float u) { return u < 0.0f ? "gradient" : "u " + std::to_string(u).substr(0, 3); }

int threadsOf(int64_t arg) { return arg > 0 ? static_cast<int>(arg) : tbb::info::default_concurrency(); }

// The case that a benchmark's arguments name (configuration, u x 10 or -1
// for the gradient, threads with 0 for all) and the plane's size.
struct Case {
  const Config& c;
  float u;
  int threads, width, height;
  explicit Case(const benchmark::State& state)
      : c(kConfigs[state.range(0)]),
        u(state.range(1) < 0 ? kGradient : static_cast<float>(state.range(1)) / 10.0f),
        threads(threadsOf(state.range(2))),
        width(smoke() ? 64 : kFrameWidth),
        height(smoke() ? 36 : kFrameHeight) {}
};

void BM_Grain(benchmark::State& state) {
  const Case k(state);
  const Config& c = k.c;
  const float u = k.u;
  const int threads = k.threads, width = k.width, height = k.height;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  const int rows = c.granularity >= 10 ? height / 10 : height;
  Channel channel(width, height, fields(c.size, c.variance, c.granularity), u);
  if (!channel.ok()) return state.SkipWithError("allocation failed");
  state.SetLabel(std::string(channel.f.logNormal ? "render_variance" : "render_pixelR") + " size " +
                 (c.size == 1 ? "1" : "0.01") + " variance " + std::to_string(int(c.variance)) + " granularity " +
                 std::to_string(int(c.granularity)) + " " + planeName(u) + " threads " + std::to_string(threads));
  warmUp(channel, qv::hashUint(100));
  double seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    channel.render(rows, qv::hashUint(100));
    cudaDeviceSynchronize();
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (cudaGetLastError() != cudaSuccess) state.SkipWithError("kernel failed");
  const double samples = double(width) * rows * channel.f.iterations * double(state.iterations());
  // Wall time per pixel-sample, and the processor time of all threads per
  // pixel-sample (what a sample costs whatever else the machine runs).
  state.counters["ns_per_sample"] = seconds * 1e9 / samples;
  state.counters["cpu_ns_per_sample"] = cpuSeconds * 1e9 / samples;
}

// Wall and processor seconds of one call.
template <class Body>
std::pair<double, double> timed(const Body& body) {
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  body();
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpu};
}

// ---- A 3D LUT: the unit of frame cost ------------------------------------------
// One thread applying a 33^3 RGB LUT (trilinear interpolation, inputs
// clamped to [0, 1]) to an interleaved float RGB frame: the cost of the
// simplest grade a host applies to every frame, against which the grain
// frame's wall time is counted.
class Lut {
 public:
  static constexpr int kSide = 33;
  Lut() : table_(static_cast<size_t>(kSide) * kSide * kSide * 3) {
    for (int b = 0; b < kSide; ++b)
      for (int g = 0; g < kSide; ++g)
        for (int r = 0; r < kSide; ++r) {
          const float x[3] = {r / 32.0f, g / 32.0f, b / 32.0f};
          float* out = &table_[(static_cast<size_t>(b) * kSide * kSide + g * kSide + r) * 3];
          for (int c = 0; c < 3; ++c) out[c] = std::sqrt(x[c]) * 0.8f + x[(c + 1) % 3] * 0.2f;
        }
  }

  void apply(const float* in, float* out, size_t pixels) const {
    for (size_t p = 0; p < pixels; ++p) {
      float f[3];
      int i[3];
      for (int c = 0; c < 3; ++c) {
        const float v = std::min(std::max(in[p * 3 + c], 0.0f), 1.0f) * (kSide - 1);
        i[c] = std::min(static_cast<int>(v), kSide - 2);
        f[c] = v - static_cast<float>(i[c]);
      }
      const float* base = &table_[(static_cast<size_t>(i[2]) * kSide * kSide + i[1] * kSide + i[0]) * 3];
      const size_t dr = 3, dg = kSide * 3, db = static_cast<size_t>(kSide) * kSide * 3;
      for (int c = 0; c < 3; ++c) {
        const float* t = base + c;
        const float c00 = t[0] + (t[dr] - t[0]) * f[0], c10 = t[dg] + (t[dg + dr] - t[dg]) * f[0];
        const float c01 = t[db] + (t[db + dr] - t[db]) * f[0];
        const float c11 = t[db + dg] + (t[db + dg + dr] - t[db + dg]) * f[0];
        const float c0 = c00 + (c10 - c00) * f[1], c1 = c01 + (c11 - c01) * f[1];
        out[p * 3 + c] = c0 + (c1 - c0) * f[2];
      }
    }
  }

 private:
  std::vector<float> table_;
};

// The median wall seconds of one thread applying the LUT to an interleaved
// RGB frame (five runs after one untimed).
double lutFrameSeconds(const std::vector<float>& rgb) {
  const Lut lut;
  std::vector<float> out(rgb.size());
  const size_t pixels = rgb.size() / 3;
  lut.apply(rgb.data(), out.data(), pixels);
  std::vector<double> runs;
  for (int k = 0; k < 5; ++k) runs.push_back(timed([&] { lut.apply(rgb.data(), out.data(), pixels); }).first);
  benchmark::DoNotOptimize(out.data());
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// Frame counters: wall and processor seconds per frame, and the wall time
// in LUT frames.
void frameCounters(benchmark::State& state, double seconds, double cpuSeconds, double lutSeconds) {
  const double frames = static_cast<double>(state.iterations());
  state.counters["s_per_frame"] = seconds / frames;
  state.counters["cpu_s_per_frame"] = cpuSeconds / frames;
  state.counters["lut_ms"] = lutSeconds * 1e3;
  state.counters["lut_frames"] = seconds / frames / lutSeconds;
  state.counters["threads"] = tbb::info::default_concurrency();
}

// The three colour planes of a gradient frame, interleaved.
std::vector<float> interleaved(const std::vector<float>& r, const std::vector<float>& g, const std::vector<float>& b) {
  std::vector<float> rgb(r.size() * 3);
  for (size_t p = 0; p < r.size(); ++p) {
    rgb[p * 3] = r[p];
    rgb[p * 3 + 1] = g[p];
    rgb[p * 3 + 2] = b[p];
  }
  return rgb;
}

// One RGB frame of default grain on gradient planes (three channels of their
// own seeds), all threads.
void BM_DefaultFrameRGB(benchmark::State& state) {
  const int width = smoke() ? 64 : kFrameWidth, height = smoke() ? 36 : kFrameHeight;
  const Fields f = fields(0.01, 0, 5);
  Channel red(width, height, f, kGradient), green(width, height, f, kGradient), blue(width, height, f, kGradient);
  if (!red.ok() || !green.ok() || !blue.ok()) return state.SkipWithError("allocation failed");
  const unsigned int h = qv::hashUint(100);
  warmUp(red, h);
  double seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    const auto t = timed([&] {
      red.render(height, h);
      green.render(height, static_cast<unsigned int>(h * 0.5));
      blue.render(height, static_cast<unsigned int>(h * 0.3333));
      cudaDeviceSynchronize();
    });
    seconds += t.first;
    cpuSeconds += t.second;
  }
  if (cudaGetLastError() != cudaSuccess) state.SkipWithError("kernel failed");
  frameCounters(state, seconds, cpuSeconds, lutFrameSeconds(interleaved(red.host, green.host, blue.host)));
}

#if QUORVELIN_BENCH_PLUGIN_FRAME
// One 1080p RGB frame of a gradient through the plug-in: grain on, every
// other parameter at its default (the same-size grain pipeline; the film
// stages are bypassed by default). One frame first, untimed: the grain
// tables go up with it.
void BM_PluginFrameRGB(benchmark::State& state) {
  const int width = smoke() ? 64 : kFrameWidth, height = smoke() ? 36 : kFrameHeight;
  const OfxRectI frame{0, 0, width, height};
  auto instance = qv::bench::harness().session().instance();
  instance->param("GrainBypass").setStatic({0});
  auto source = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGB);
  const float last = static_cast<float>(width + height - 2);
  source->fill([last](int x, int y, int c) { return 0.02f + 0.96f * static_cast<float>(x + y + c * 50) / (last + 100.0f); });
  auto output = std::make_shared<qv::host::HostImage>(frame, kOfxImageComponentRGB);
  instance->clip("Source")->setImage(source);
  instance->clip("Source")->setConnected(true);
  instance->clip("Output")->setImage(output);
  if (instance->render(frame) != kOfxStatOK) return state.SkipWithError("the render failed");
  double seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    OfxStatus status = kOfxStatOK;
    const auto t = timed([&] { status = instance->render(frame); });
    if (status != kOfxStatOK) return state.SkipWithError("the render failed");
    seconds += t.first;
    cpuSeconds += t.second;
  }
  std::vector<float> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = source->at(x, y, c);
  frameCounters(state, seconds, cpuSeconds, lutFrameSeconds(rgb));
}
#endif

// ---- The yardstick -----------------------------------------------------------
// The pixel-wise algorithm of Newson, Delon and Galerne ("A Stochastic Film
// Grain Model for Resolution-Independent Rendering", 2017, and "Realistic
// Film Grain Rendering", IPOL 2017) as the articles describe it: for each
// pixel and each Monte-Carlo sample point (the pixel centre plus a Gaussian
// offset, the offsets drawn once for all pixels), visit every cell of the
// square that the sample's disc of influence (the largest grain radius) may
// reach, regenerate the cell's grains from the cell's seed (a Poisson count
// of mean lambda(u) by inversion, with u the image value at the cell, then
// per grain a uniform centre in the cell and, for log-normal grains, its
// radius), and stop at the first grain that covers the sample. The pixel is
// the covered fraction of its samples. The model, the generator, the cell
// seeds, the tables and the arithmetic are the kernels' own, so on a plane of
// one value both render the same grain.
class Yardstick {
 public:
  Yardstick(const Channel& c, unsigned int frameSeed)
      : c_(c),
        f_(c.f),
        frameSeed_(frameSeed),
        indexScale_(static_cast<float>(kTableMask) + 0.1f),
        scaleX_(qv::grain::grainSampleScale(c.width)),
        scaleY_(qv::grain::grainSampleScale(c.height)) {
    unsigned int s = state(frameSeed);
    for (int k = 0; k < f_.iterations; ++k) {
      offsetX_.push_back(gaussian(s, f_.filterSigma));
      offsetY_.push_back(gaussian(s, f_.filterSigma));
    }
  }

  // Rows [0, rows) into out (width x rows), on at most `threads` threads.
  void render(int rows, unsigned threads, float* out) const {
    qv::parallelSpans(threads, static_cast<unsigned>(rows), 1, [&](const qv::SpanRange& r) {
      for (unsigned y = r.begin(); y < r.end(); ++y)
        for (int x = 0; x < c_.width; ++x) out[y * c_.width + x] = pixel(x, static_cast<int>(y));
    });
  }

 private:
  static unsigned int next(unsigned int& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  static float uniform(unsigned int& s) { return static_cast<float>(next(s)) * 2.3283064365386963e-10f; }
  static unsigned int state(unsigned int seed) {
    const unsigned int h = qv::hashUint(seed);
    return h != 0u ? h : qv::grain::kZeroHashState;
  }
  static float gaussian(unsigned int& s, float scale) {
    const float u1 = uniform(s), u2 = uniform(s);
    return (qv::fastSqrt(-2.0f * qv::fastLn(u1)) * scale) * qv::fastCos(6.2831855f * u2);
  }
  // floor(v) for the values of a plane's sample points (without a library
  // call).
  static int floorOf(float v) {
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
  }
  // The image value at (x, y), both taken as at least 0 (the cast is then
  // the floor).
  float imageAt(float x, float y) const {
    const int ix = std::min(static_cast<int>(std::max(x, 0.0f)), c_.width - 1);
    const int iy = std::min(static_cast<int>(std::max(y, 0.0f)), c_.height - 1);
    return c_.host[static_cast<size_t>(iy) * c_.width + ix];
  }

  float pixel(int x, int y) const {
    const float reach = f_.logNormal ? f_.maxRadius : f_.radius, cell = f_.cellSize;
    const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
    int covered = 0;
    for (int k = 0; k < f_.iterations; ++k) {
      const float sx = qv::fmadd(offsetX_[k], scaleX_, cx), sy = qv::fmadd(offsetY_[k], scaleY_, cy);
      const int i0 = floorOf((sx - reach) * f_.invCellSize), i1 = floorOf((sx + reach) * f_.invCellSize);
      const int j0 = floorOf((sy - reach) * f_.invCellSize), j1 = floorOf((sy + reach) * f_.invCellSize);
      bool hit = false;
      for (int i = i0; i <= i1 && !hit; ++i) {
        for (int j = j0; j <= j1 && !hit; ++j) {
          unsigned int seed = (static_cast<unsigned int>(j) << 16) + (static_cast<unsigned int>(i) & 0xffffu) + frameSeed_;
          unsigned int s = state(seed != 0u ? seed : 1u);
          // lambda and e^-lambda of the image value at the cell.
          const float v = imageAt(static_cast<float>(i) * cell, static_cast<float>(j) * cell);
          const float scaled = v * indexScale_;
          const int index = scaled > 0.0f ? std::min(static_cast<int>(std::min(scaled, 1.0e9f)), kTableMask) : 0;
          const float lambda = c_.hostP[index], expNeg = c_.hostN[index];
          const float u = uniform(s);
          int count = 0;
          if (u > expNeg) {
            const float cap = std::floor(10000.0f * lambda);
            float term = expNeg, sum = expNeg;
            while (u > sum && static_cast<float>(count) < cap) {
              ++count;
              const float ratio = qv::fastDiv(lambda, static_cast<float>(count));
              sum = qv::fmadd(term, ratio, sum);
              term = term * ratio;
            }
          }
          for (int g = 0; g < count && !hit; ++g) {
            const float dx = qv::fmadd(uniform(s), cell, static_cast<float>(i) * cell) - sx;
            const float dy = qv::fmadd(uniform(s), cell, static_cast<float>(j) * cell) - sy;
            float radius = f_.radius;
            if (f_.logNormal) {
              const float z = gaussian(s, 1.0f);
              radius = std::min(qv::fastExp(qv::fmadd(f_.logSigma, z, f_.logMu)), f_.maxRadius);
            }
            hit = qv::fmadd(dx, dx, dy * dy) < radius * radius;
          }
        }
      }
      covered += hit ? 1 : 0;
    }
    return static_cast<float>(covered) * f_.hitWeight;
  }

  const Channel& c_;
  const Fields& f_;
  unsigned int frameSeed_;
  float indexScale_, scaleX_, scaleY_;
  std::vector<float> offsetX_, offsetY_;
};

// How far the mean of `values` lies from that of the plane they grain, in
// standard errors of the mean of their differences (the pixels are
// independent draws: grains are far smaller than a pixel).
double meanErrors(const std::vector<float>& values, const std::vector<float>& plane) {
  const size_t n = values.size();
  double sum = 0.0, squares = 0.0;
  for (size_t k = 0; k < n; ++k) sum += values[k] - plane[k];
  const double mean = sum / static_cast<double>(n);
  for (size_t k = 0; k < n; ++k) squares += (values[k] - plane[k] - mean) * (values[k] - plane[k] - mean);
  const double standardError = std::sqrt(squares / (n - 1.0) / static_cast<double>(n));
  return mean / standardError;
}

double sameFraction(const std::vector<float>& a, const std::vector<float>& b) {
  size_t same = 0;
  for (size_t k = 0; k < a.size(); ++k) same += a[k] == b[k];
  return static_cast<double>(same) / static_cast<double>(a.size());
}

struct Comparison {
  std::string kernel;
  float u;
  int threads;
  double kernelNs, kernelCpuNs, yardstickNs, yardstickCpuNs, kernelErrors, yardstickErrors;
  double same;  // the fraction of pixels both render alike
};
std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> all;
  return all;
}

// Configurations 0 and 1 only.
void BM_Yardstick(benchmark::State& state) {
  const Case k(state);
  const Config& c = k.c;
  const float u = k.u;
  const int threads = k.threads, width = k.width, rows = k.height / 10;
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  Channel channel(width, k.height, fields(c.size, c.variance, c.granularity), u);
  if (!channel.ok()) return state.SkipWithError("allocation failed");
  const unsigned int seed = qv::hashUint(100);
  const Yardstick yardstick(channel, seed);
  const std::string kernel = channel.f.logNormal ? "render_variance" : "render_pixelR";
  state.SetLabel(kernel + " " + planeName(u) + " threads " + std::to_string(threads));
  std::vector<float> fromKernel(static_cast<size_t>(width) * rows), fromYardstick(fromKernel.size());
  std::pair<double, double> kernelTime{}, yardstickTime{};
  warmUp(channel, seed);
  yardstick.render(std::min(rows, 32), static_cast<unsigned>(threads), fromYardstick.data());
  for (auto _ : state) {
    const auto k = timed([&] {
      channel.render(rows, seed);
      cudaDeviceSynchronize();
    });
    const auto y = timed([&] { yardstick.render(rows, static_cast<unsigned>(threads), fromYardstick.data()); });
    kernelTime = {kernelTime.first + k.first, kernelTime.second + k.second};
    yardstickTime = {yardstickTime.first + y.first, yardstickTime.second + y.second};
  }
  if (cudaGetLastError() != cudaSuccess) return state.SkipWithError("kernel failed");
  cudaMemcpy(fromKernel.data(), channel.plane.get(), fromKernel.size() * sizeof(float), cudaMemcpyDeviceToHost);
  const double nanoseconds = 1e9 / (double(width) * rows * channel.f.iterations * double(state.iterations()));
  const Comparison r{kernel,
                     u,
                     threads,
                     kernelTime.first * nanoseconds,
                     kernelTime.second * nanoseconds,
                     yardstickTime.first * nanoseconds,
                     yardstickTime.second * nanoseconds,
                     meanErrors(fromKernel, channel.host),
                     meanErrors(fromYardstick, channel.host),
                     sameFraction(fromKernel, fromYardstick)};
  comparisons().push_back(r);
  state.counters["ns_per_sample"] = r.kernelNs;
  state.counters["cpu_ns_per_sample"] = r.kernelCpuNs;
  state.counters["yardstick_ns"] = r.yardstickNs;
  state.counters["yardstick_cpu_ns"] = r.yardstickCpuNs;
  state.counters["ratio"] = r.yardstickNs / r.kernelNs;
  state.counters["cpu_ratio"] = r.yardstickCpuNs / r.kernelCpuNs;
  state.counters["mean_errors"] = r.kernelErrors;
  state.counters["yardstick_mean_errors"] = r.yardstickErrors;
  state.counters["same_pixels"] = r.same;
}

void yardstickArgs(benchmark::internal::Benchmark* b) {
  for (int config : {0, 1})
    for (int u : {1, 5, 9, -1})
      for (int threads : {1, 0}) b->Args({config, u, threads});
}

// The table of ratios, one line per case, with the sanity check of the
// means (within 4 standard errors of u).
void printComparisons() {
  if (comparisons().empty()) return;
  std::printf("\n| kernel | plane | threads | kernel ns (cpu) | yardstick ns (cpu) | ratio wall | ratio cpu | means | same pixels |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const Comparison& r : comparisons()) {
    const bool sane = std::fabs(r.kernelErrors) < 4.0 && std::fabs(r.yardstickErrors) < 4.0;
    std::printf("| %s | %s | %d | %.1f (%.1f) | %.1f (%.1f) | %.2f | %.2f | %s (%+.1f, %+.1f SE) | %.4f |\n",
                r.kernel.c_str(), planeName(r.u).c_str(), r.threads, r.kernelNs, r.kernelCpuNs, r.yardstickNs, r.yardstickCpuNs,
                r.yardstickNs / r.kernelNs, r.yardstickCpuNs / r.kernelCpuNs, sane ? "ok" : "OFF", r.kernelErrors,
                r.yardstickErrors, r.same);
  }
}

void grainArgs(benchmark::internal::Benchmark* b) {
  for (int config = 0; config < static_cast<int>(std::size(kConfigs)); ++config)
    for (int u : {1, 5, 9, -1})
      for (int threads : {1, 0}) b->Args({config, u, threads});
}

BENCHMARK(BM_Grain)->Apply(grainArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DefaultFrameRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#if QUORVELIN_BENCH_PLUGIN_FRAME
BENCHMARK(BM_PluginFrameRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#endif
BENCHMARK(BM_Yardstick)->Apply(yardstickArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // QUORVELIN_BENCH_GRAIN_VECTORS=0, 1 or 2 holds the kernels run here (not
  // the plug-in's) to the baseline, AVX2 or AVX-512 build.
#if defined(QUORVELIN_DEVICE_CPU)
  if (const char* vectors = std::getenv("QUORVELIN_BENCH_GRAIN_VECTORS"))
    std::printf("grain vectors: %d\n", qv::grain::useGrainVectors(std::atoi(vectors)));
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printComparisons();
  return 0;
}

