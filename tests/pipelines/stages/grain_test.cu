// The grain engine on virtual GPUs: which GPU renders which rows, the same
// planes however they are spread, the tables kept per device, the channel
// rules and the release on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/common/buffers.h"
#include "gpu/film/develop_launch.h"
#include "gpu/grain/render_launch.h"
#include "gpu/grain/setup.h"
#include "pipelines/stages/grain.h"
#include "pipelines/stages/shared_tables.h"
#include "tests/gpu/grain/grain_fixture.h"

namespace {

using qv::GrainChannel;
using qv::RenderSettings;
using qv::stage::GrainRender;
constexpr GrainChannel R = GrainChannel::Red, G = GrainChannel::Green, B = GrainChannel::Blue, Y = GrainChannel::Luma;

// ---- Dispatch ----

struct DispatchCase {
  int pattern, gpus, flags, count, height;  // flags: bit 0 red, 1 green, 2 blue
  int block;
  std::vector<GrainRender> renders;  // in launch order
};

TEST(GrainDispatch, BlocksAndRowsOfEachGpu) {
  const std::vector<DispatchCase> cases = {
      {0, 3, 7, 3, 1080, 1, {{2, G, 0, 1080}, {1, B, 0, 1080}, {0, R, 0, 1080}}},
      {1, 2, 7, 3, 1081, 2, {{1, G, 0, 1081}, {1, B, 540, 541}, {0, R, 0, 1081}, {0, B, 0, 540}}},
      {3, 3, 3, 2, 100, 3, {{1, G, 0, 100}, {0, R, 0, 100}}},  // the third GPU idle
      {0, 2, 5, 2, 100, 4, {{1, B, 0, 100}, {0, R, 0, 100}}},
      {0, 3, 6, 2, 100, 5, {{1, B, 0, 100}, {0, G, 0, 100}}},
      {0, 2, 2, 1, 101, 6, {{1, G, 50, 51}, {0, G, 0, 50}}},
      {0, 2, 0, 0, 1, 6, {{1, B, 0, 1}}},  // an empty top band: nothing on the primary
      {0, 1, 7, 3, 10, 7, {{0, R, 0, 10}, {0, G, 0, 10}, {0, B, 0, 10}}},
      {1, 0, 5, 2, 10, 8, {{0, R, 0, 10}, {0, B, 0, 10}}},
      {3, 1, 0, 0, 10, 9, {{0, B, 0, 10}}},  // no flag set: blue
      {0, 1, 2, 1, 10, 9, {{0, G, 0, 10}}},
      {2, 1, 7, 3, 10, 0, {{0, Y, 0, 10}}},
      {4, 2, 1, 1, 1081, 0, {{1, Y, 540, 541}, {0, Y, 0, 540}}},
      {2, 3, 7, 3, 1082, 0, {{2, Y, 721, 361}, {1, Y, 360, 361}, {0, Y, 0, 360}}},
      {4, 3, 0, 0, 2, 0, {{2, Y, 1, 1}, {1, Y, 0, 1}}},
  };
  for (const DispatchCase& c : cases) {
    RenderSettings s{};
    s.dispersionPattern = c.pattern;
    s.gpuCount = c.gpus;
    s.grainActiveRed = c.flags & 1, s.grainActiveGreen = (c.flags >> 1) & 1, s.grainActiveBlue = (c.flags >> 2) & 1;
    s.grainChannelCount = c.count;
    const qv::stage::GrainPlan plan = qv::stage::planGrain(s, c.height);
    const std::string where = "pattern " + std::to_string(c.pattern) + ", " + std::to_string(c.gpus) +
                              " GPUs, flags " + std::to_string(c.flags) + ", h " + std::to_string(c.height);
    EXPECT_EQ(plan.block, c.block) << where;
    ASSERT_EQ(plan.renders.size(), c.renders.size()) << where;
    for (std::size_t i = 0; i < c.renders.size(); ++i) {
      EXPECT_EQ(plan.renders[i].slot, c.renders[i].slot) << where << " render " << i;
      EXPECT_EQ(plan.renders[i].channel, c.renders[i].channel) << where << " render " << i;
      EXPECT_EQ(plan.renders[i].firstRow, c.renders[i].firstRow) << where << " render " << i;
      EXPECT_EQ(plan.renders[i].rows, c.renders[i].rows) << where << " render " << i;
    }
  }
}

TEST(GrainDispatch, IndexScaleAndKernelChoice) {
  EXPECT_EQ(qv::stage::grainIndexScale(2047), 2047.0999755859375f);
  EXPECT_EQ(qv::stage::grainIndexScale(33554431), 33554432.0f);
  const struct {
    float sigma;
    bool fixed;
  } kernels[] = {{0.0f, true}, {-0.0f, true}, {1e-30f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& k : kernels) {
    RenderSettings s{};
    s.grainRadiusSigmaGreen = k.sigma;
    s.grainLumaRadiusSigma = k.sigma;
    EXPECT_EQ(qv::stage::fixedRadiusGrain(s, G), k.fixed) << k.sigma;
    EXPECT_EQ(qv::stage::fixedRadiusGrain(s, Y), k.fixed) << k.sigma;
  }
}

// ---- Rendering on virtual GPUs ----

constexpr int kMask = 2047;  // depth 0

// Host tables per colour channel, of differing grain.
struct HostTables {
  std::vector<float> p[3], n[3];
};

HostTables hostTables() {
  HostTables t;
  const double radii[3] = {0.6, 0.9, 1.2};
  for (int c = 0; c < 3; ++c) {
    const qv::test::GrainTables g = qv::test::grainTables(kMask, qv::grain::grainFields(radii[c], 0.0));
    t.p[c] = g.p;
    t.n[c] = g.n;
  }
  return t;
}

void setChannel(RenderSettings& s, GrainChannel c, double radius, double spread, int seed) {
  const qv::grain::GrainFields f = qv::grain::grainFields(radius, spread);
  auto ch = qv::grainChannel(s, c);
  ch.filterSigma = 0.8f;
  ch.iterations = 6;
  ch.hitWeight = 1.0f / 6.0f;
  ch.imageWeight = 0.5f;
  ch.invCellSize = f.invCellSize;
  ch.cellSize = f.cellSize;
  ch.radius = f.radius;
  ch.radiusSquared = f.radiusSquared;
  ch.radiusSigma = f.radiusSigma;
  ch.logSigma = f.logSigma;
  ch.logMu = f.logMu;
  ch.maxRadius = f.maxRadius;
  ch.seed = seed;
}

RenderSettings grainRecord(HostTables& t, int pattern, int gpus, int flags) {
  RenderSettings s{};
  s.dispersionPattern = pattern;
  s.gpuCount = gpus;
  s.gpuPrimary = 0, s.gpuSecond = 1, s.gpuThird = 2;
  s.grainActiveRed = flags & 1, s.grainActiveGreen = (flags >> 1) & 1, s.grainActiveBlue = (flags >> 2) & 1;
  s.grainChannelCount = (flags & 1) + ((flags >> 1) & 1) + ((flags >> 2) & 1);
  s.grainScaleX = s.grainScaleY = 1.0f;
  s.grainTableMask = kMask;
  setChannel(s, R, 0.6, 0.0, 11);
  setChannel(s, G, 0.9, 0.3, 22);  // log-normal radii
  setChannel(s, B, 1.2, 0.0, 33);
  setChannel(s, Y, 0.8, 0.0, 44);
  s.grainPlanePositiveRed = t.p[0].data(), s.grainPlaneNegativeRed = t.n[0].data();
  s.grainPlanePositiveGreen = t.p[1].data(), s.grainPlaneNegativeGreen = t.n[1].data();
  s.grainPlanePositiveBlue = t.p[2].data(), s.grainPlaneNegativeBlue = t.n[2].data();
  return s;
}

std::vector<float> randomPlanes(int w, int h) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::vector<float> v(std::size_t(w) * h * 4);
  for (float& x : v) x = value(random);
  return v;
}

class GrainEngine : public testing::Test {
 protected:
  void SetUp() override { devices(3, {}); }
  void TearDown() override {
    qv::stage::dropKeptTables();
    qv::cpu::setDeferred(false);
    qv::cpu::failAllocation(0);
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
    qv::cpu::configureDevices({qv::cpu::VirtualDeviceConfig{}});
  }
  static void devices(int count, const std::vector<std::vector<bool>>& peers) {
    qv::stage::dropKeptTables();
    qv::cpu::configureDevices(std::vector<qv::cpu::VirtualDeviceConfig>(count), peers);
  }

  // The four planes after the engine, uploaded to and read from the primary.
  static std::vector<float> render(const RenderSettings& s, const std::vector<float>& in, int w, int h) {
    const qv::stage::SharedTables tables = qv::stage::uploadSharedTables(s);
    qv::CurrentDevice primary(s.gpuPrimary);
    qv::DeviceMemory<float> planes(in.size());
    EXPECT_EQ(cudaMemcpy(planes.get(), in.data(), planes.bytes(), cudaMemcpyDefault), cudaSuccess);
    qv::stage::GrainPlanes p;
    for (int k = 0; k < 4; ++k) p.plane[k] = planes.get() + std::size_t(k) * w * h;
    p.width = w, p.height = h;
    // The engine reads the device tables it was given: nothing more comes
    // from the host once the tables are up.
    long long fromHost[3];
    for (int d = 0; d < 3; ++d) fromHost[d] = qv::cpu::counters(d).bytesHostToDevice;
    qv::stage::renderGrain(p, s, tables);
    EXPECT_EQ(qv::currentDevice(), s.gpuPrimary);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(qv::cpu::counters(d).bytesHostToDevice, fromHost[d]) << d;
    std::vector<float> out(in.size());
    EXPECT_EQ(cudaMemcpy(out.data(), planes.get(), planes.bytes(), cudaMemcpyDefault), cudaSuccess);
    return out;
  }
};

// Every block and the luminance bands, on 61 x 45 and 64 x 47 planes: one,
// two and three GPUs on every route give the same planes, eagerly and
// deferred; no kernel touches memory it may not.
TEST_F(GrainEngine, OneTwoAndThreeGpusGiveTheSamePlanes) {
  HostTables t = hostTables();
  const std::vector<std::vector<bool>> peerAll = {}, peerNone = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                       peerMixed = {{1, 1, 1}, {1, 1, 0}, {0, 0, 1}};
  const struct {
    int pattern, flags;
  } grains[] = {{0, 7}, {1, 3}, {3, 5}, {0, 6}, {0, 1}, {0, 2}, {0, 4}, {2, 7}, {4, 1}};
  const int sizes[2][2] = {{61, 45}, {64, 47}};
  for (const bool deferred : {false, true}) {
    for (const auto& size : sizes) {
      const int w = size[0], h = size[1];
      const std::vector<float> in = randomPlanes(w, h);
      for (const auto& g : grains) {
        qv::cpu::setDeferred(false);
        devices(3, peerAll);
        qv::cpu::setDeferred(deferred);
        const std::vector<float> one = render(grainRecord(t, g.pattern, 1, g.flags), in, w, h);
        EXPECT_NE(one, in);
        for (const auto* peers : {&peerAll, &peerNone, &peerMixed}) {
          for (const int gpus : {2, 3}) {
            for (const int primary : {0, 2}) {
              qv::cpu::setDeferred(false);
              devices(3, *peers);
              qv::cpu::setDeferred(deferred);
              qv::cpu::resetCounters();
              RenderSettings s = grainRecord(t, g.pattern, gpus, g.flags);
              if (primary == 2) s.gpuPrimary = 2, s.gpuSecond = 0, s.gpuThird = 1;
              const std::string where = "pattern " + std::to_string(g.pattern) + " flags " +
                                        std::to_string(g.flags) + ", " + std::to_string(gpus) + " GPUs, primary " +
                                        std::to_string(primary) + ", " + std::to_string(w) + "x" +
                                        std::to_string(h) + (deferred ? ", deferred" : "");
              EXPECT_EQ(render(s, in, w, h), one) << where;
              for (int d = 0; d < 3; ++d) {
                EXPECT_EQ(qv::cpu::counters(d).accessViolations, 0) << where;
                EXPECT_EQ(qv::cpu::counters(d).foreignReleases, 0) << where;
              }
            }
          }
        }
      }
    }
  }
}

// Inactive planes and alpha come back as they went; luminance leaves Co and
// Cg as the split made them, and reads the red tables and seed only.
TEST_F(GrainEngine, UntouchedPlanesAndTheLuminanceChannel) {
  HostTables t = hostTables();
  const int w = 40, h = 30, n = w * h;
  const std::vector<float> in = randomPlanes(w, h);
  const std::vector<float> red = render(grainRecord(t, 0, 2, 1), in, w, h);
  for (int k = 1; k < 4; ++k)
    EXPECT_TRUE(std::equal(in.begin() + k * n, in.begin() + (k + 1) * n, red.begin() + k * n)) << "plane " << k;

  const std::vector<float> luma = render(grainRecord(t, 2, 3, 7), in, w, h);
  for (int i = 0; i < n; ++i) {
    const float r = in[i], g = in[n + i], b = in[2 * n + i];
    ASSERT_EQ(luma[n + i], 0.5f * r - 0.5f * b) << i;
    ASSERT_EQ(luma[2 * n + i], 0.5f * g - 0.25f * r - 0.25f * b) << i;
    ASSERT_EQ(luma[3 * n + i], in[3 * n + i]) << i;
  }
  // Other green and blue tables and seeds: the same Y.
  RenderSettings other = grainRecord(t, 2, 3, 7);
  HostTables flat = hostTables();
  std::fill(flat.p[1].begin(), flat.p[1].end(), 0.0f);
  std::fill(flat.p[2].begin(), flat.p[2].end(), 5.0f);
  other.grainPlanePositiveGreen = flat.p[1].data(), other.grainPlanePositiveBlue = flat.p[2].data();
  other.grainSeedGreen = 999, other.grainSeedBlue = 1234;
  EXPECT_EQ(render(other, in, w, h), luma);
  other.grainSeedRed = 45;
  EXPECT_NE(render(other, in, w, h), luma);
}

// Tables: (mask + 1) x 4 bytes per table to each GPU that renders with it,
// once until the host table is rewritten; a rewrite uploads that table again.
TEST_F(GrainEngine, TablesUploadedOncePerDeviceWhileUnchanged) {
  HostTables t = hostTables();
  const long long table = (kMask + 1) * 4;
  RenderSettings s = grainRecord(t, 0, 3, 7);
  qv::cpu::resetCounters();
  {
    const qv::stage::SharedTables first = qv::stage::uploadSharedTables(s);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(qv::cpu::counters(d).bytesHostToDevice, 2 * table) << d;
    const qv::stage::SharedTables second = qv::stage::uploadSharedTables(s);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(qv::cpu::counters(d).bytesHostToDevice, 2 * table) << d;
  }
  // Green (on the third GPU) rewritten: that table alone goes up again.
  qv::stage::markGrainTableRefill(t.p[1].data());
  t.p[1][7] += 1.0f;
  const qv::stage::SharedTables changed = qv::stage::uploadSharedTables(s);
  EXPECT_EQ(qv::cpu::counters(2).bytesHostToDevice, 3 * table);
  EXPECT_EQ(qv::cpu::counters(0).bytesHostToDevice, 2 * table);
  // Two GPUs, three channels: the second GPU renders green and blue, its
  // blue tables kept from before; the primary adds blue to its red.
  qv::cpu::resetCounters();
  const qv::stage::SharedTables two = qv::stage::uploadSharedTables(grainRecord(t, 0, 2, 7));
  EXPECT_EQ(qv::cpu::counters(1).bytesHostToDevice, 2 * table);
  EXPECT_EQ(qv::cpu::counters(0).bytesHostToDevice, 2 * table);
  EXPECT_EQ(qv::stage::keptTableBytes(0), std::size_t(4 * table));
  EXPECT_EQ(qv::stage::keptTableBytes(1), std::size_t(4 * table));
  qv::stage::SharedTables none = qv::stage::uploadSharedTables([&] {
    RenderSettings b = s;
    b.grainBypass = true;
    return b;
  }());
  EXPECT_TRUE(none.devices.empty());
}

// Only staged bands come back through the host side of the copy; peer
// access enabled by an earlier render leaves no error behind.
TEST_F(GrainEngine, RoutesAndPeerAccessAcrossRenders) {
  HostTables t = hostTables();
  const int w = 32, h = 20;
  const std::vector<float> in = randomPlanes(w, h);
  const RenderSettings s = grainRecord(t, 2, 3, 7);
  devices(3, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  render(s, in, w, h);
  render(s, in, w, h);
  EXPECT_EQ(cudaPeekAtLastError(), cudaSuccess);
  // The third GPU staged, the second peer: the staged band alone is copied
  // back, so the third GPU sends its rows and the second sends nothing.
  devices(3, {{1, 1, 1}, {1, 1, 1}, {0, 0, 1}});
  qv::cpu::resetCounters();
  render(s, in, w, h);
  const int b1 = h / 3, b2 = (h - b1) / 2, b3 = h - b1 - b2;
  EXPECT_EQ(qv::cpu::counters(2).bytesPeer, b3 * w * 4);
  EXPECT_EQ(qv::cpu::counters(1).bytesPeer, 0);
}

// Two renders on the peer route (the second finds access enabled) leave no
// error for the next library call: a film development runs on the primary
// after them and leaves no error either.
TEST_F(GrainEngine, FilmAfterPeerRenders) {
  HostTables t = hostTables();
  const int w = 32, h = 20;
  const std::vector<float> in = randomPlanes(w, h);
  devices(3, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  for (const int pattern : {0, 2}) {
    render(grainRecord(t, pattern, 3, 7), in, w, h);
    render(grainRecord(t, pattern, 3, 7), in, w, h);
    RenderSettings film{};
    film.inputGamut = 47;
    film.filmAreaScale = 1.0f;
    film.labPullPush = 100.0f;
    film.labDevelop = 1.0f;
    film.labAgitate = 3;
    film.labReplenish = 0.8f;
    film.labSilverRed = film.labSilverGreen = film.labSilverBlue = 1.0f;
    const int fw = 8, fh = 6;
    const std::vector<float> pixels(std::size_t(fw) * fh * 4, 0.4f);
    qv::DeviceMemory<float> frame(pixels.size()), second(pixels.size());
    ASSERT_EQ(cudaMemcpy(frame.get(), pixels.data(), frame.bytes(), cudaMemcpyDefault), cudaSuccess);
    qv::cpu::resetCounters();
    {
      const qv::film::DevelopmentBuffers buffers(fw * fh, true, false);
      EXPECT_NO_THROW(qv::film::run_film_development(frame.get(), second.get(), fw, fh, 4, film, buffers.planes()))
          << "pattern " << pattern;
    }
    EXPECT_GT(qv::cpu::counters(0).launches, 0) << "pattern " << pattern;
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "pattern " << pattern;
  }
}

// A flat plane keeps its mean: the grain is unbiased.
TEST_F(GrainEngine, FlatPlaneKeepsItsMean) {
  HostTables t = hostTables();
  const int w = 96, h = 64, n = w * h;
  std::vector<float> in(std::size_t(n) * 4, 0.3f);
  RenderSettings s = grainRecord(t, 0, 3, 1);
  auto red = qv::grainChannel(s, R);
  red.imageWeight = 0.0f;
  red.hitWeight = 1.0f / red.iterations;
  const std::vector<float> out = render(s, in, w, h);
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < n; ++i) sum += out[i], squares += double(out[i]) * out[i];
  const double mean = sum / n, sd = std::sqrt(squares / n - mean * mean);
  EXPECT_NEAR(mean, 0.3, 4.0 * sd / std::sqrt(double(n)) + 1e-6);
}

// The k-th allocation failing, on whichever device it falls: the render
// throws std::bad_alloc, nothing stays allocated and the primary is current.
TEST_F(GrainEngine, ReleasedAfterEveryAllocationFailure) {
  HostTables t = hostTables();
  const int w = 16, h = 12;
  const std::vector<float> in = randomPlanes(w, h);
  devices(3, {{1, 1, 1}, {1, 1, 0}, {0, 0, 1}});  // the second GPU peer, the third staged
  for (const int pattern : {0, 2}) {
    for (const int gpus : {1, 2, 3}) {
      bool finished = false;
      for (long long k = 1; !finished && k < 100; ++k) {
        const RenderSettings s = grainRecord(t, pattern, gpus, 7);
        qv::cpu::failAllocation(k);
        try {
          render(s, in, w, h);
          finished = true;
        } catch (const std::bad_alloc&) {
        }
        qv::cpu::failAllocation(0);
        EXPECT_EQ(qv::currentDevice(), 0) << k;
        qv::stage::dropKeptTables();
        EXPECT_EQ(qv::cpu::liveAllocations(), 0) << "pattern " << pattern << ", " << gpus << " GPUs, k " << k;
      }
      EXPECT_TRUE(finished);
    }
  }
}

}  // namespace
