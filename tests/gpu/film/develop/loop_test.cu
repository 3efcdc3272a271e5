// The development loop against a double-precision model of the 13 rounds,
// its launch order, that the host never waits in it, and its failures: a
// buffer that cannot be had.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/common/geometry.h"
#include "gpu/film/blur_launch.h"
#include "gpu/film/develop.h"
#include "gpu/film/develop_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/develop/logc4_reference.h"
#include "tests/gpu/film/blur/reference_gaussian.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::ExecutionMode;
using qv::test::sameBits;

constexpr int kWidth = 8, kHeight = 8, kPixels = kWidth * kHeight;
constexpr double kScale = 880.0373;

using reference::logC4Decode;
using reference::logC4EncodeLog;

// An 8 x 8 frame of LogC4 codes (four channels) with every layer exposed
// differently.
std::vector<float> fixtureFrame() {
  std::vector<float> frame(kPixels * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float* p = &frame[(y * kWidth + x) * 4];
      p[0] = 0.25f + 0.06f * static_cast<float>((x * 5 + y * 3) % 11);
      p[1] = 0.30f + 0.05f * static_cast<float>((x * 2 + y * 7) % 12);
      p[2] = 0.20f + 0.07f * static_cast<float>((x + y * 4) % 10);
      p[3] = 0.5f + 0.01f * static_cast<float>(x);
    }
  return frame;
}

enum class Diffusion { None, LoMidOnly, MidHiOnly, Both };

qv::RenderSettings loopSettings(int agitate, Diffusion diffusion) {
  qv::RenderSettings s{};
  s.inputGamut = 47;
  s.filmAreaScale = 1.0f;
  s.labPullPush = 100.0f;
  s.labDevelop = 1.0f;
  s.labAgitate = agitate;
  s.labReplenish = 0.8f;
  s.labSilverRed = 0.8f;
  s.labSilverGreen = 1.0f;
  s.labSilverBlue = 1.2f;
  s.labSpectrumBand = 0.5f;
  s.labDiffuseLoMidActive = diffusion == Diffusion::LoMidOnly || diffusion == Diffusion::Both;
  s.labDiffuseMidHiActive = diffusion == Diffusion::MidHiOnly || diffusion == Diffusion::Both;
  s.labDiffuseLoMid = s.labDiffuseLoMidActive ? 0.4f : 1.0f;
  s.labDiffuseMidHi = s.labDiffuseMidHiActive ? 1.6f : 1.0f;  // stored as 1.0 when neutral
  return s;
}

// The rounds (0 to 12) that end with an agitation, per labAgitate.
std::set<int> agitationRounds(int agitate) {
  switch (agitate) {
    case 1: return {6};
    case 2: return {3, 9};
    case 3: return {2, 6, 10};
    case 4: return {2, 5, 8, 11};
    case 5: return {1, 3, 5, 7, 9, 11};
    case 12: return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  }
  return {};
}

struct Planes {
  std::vector<double> silver, halide, developer;
};

// The development of the fixture written out in double: set-up, then 13
// rounds of reaction, diffusion, exchange with the bath and agitation.
Planes model(const std::vector<float>& frame, const qv::RenderSettings& s) {
  const double n = kPixels, fas = s.filmAreaScale;
  const double S = fas * 1000.0 / 864.0, r = n / fas, pp = s.labPullPush / 12.0, rate = pp * 1e-05;
  const double keep = std::pow(static_cast<double>(s.labReplenish), pp / 20.0), fresh = 1.0 - keep;
  const double mix = 1.0 / (0.1 * n / r + S), loss = 0.1 / (r * S);
  const double base = std::sqrt(pp * r * 0.04) * 0.45261669158935547;
  const double sigmaSpectrum = base * s.labSpectrumBand, sigmaLoMid = base * s.labDiffuseLoMid;
  const bool diffusion = s.labDiffuseLoMidActive || s.labDiffuseMidHiActive;
  const double sensitivity[3] = {s.labSilverRed, s.labSilverGreen, s.labSilverBlue};

  Planes p;
  std::vector<double> exposure(3 * kPixels);
  p.silver.assign(3 * kPixels, 1e-05);
  p.halide.resize(3 * kPixels);
  p.developer.assign(kPixels, s.labDevelop);
  for (int i = 0; i < kPixels; ++i)
    for (int c = 0; c < 3; ++c) {
      const double code = std::min(std::max(static_cast<double>(frame[i * 4 + c]), 0.0), 1.0);
      exposure[3 * i + c] = std::min(std::max(logC4Decode(code) * sensitivity[c], 0.0), 469.8) * kScale;
      p.halide[3 * i + c] = sensitivity[c];
    }
  double bath = s.labDevelop;
  const std::set<int> agitation = agitationRounds(s.labAgitate);
  for (int round = 0; round < 13; ++round) {
    for (int i = 0; i < kPixels; ++i) {
      double used = 0;
      for (int c = 0; c < 3; ++c) {
        const int j = 3 * i + c;
        const double g = p.developer[i] * p.halide[j] * rate;
        const double y = std::min(std::max(exposure[j] * p.silver[j] * g * p.silver[j], 0.0), kScale);
        p.silver[j] += g;
        p.halide[j] -= y * 4000000.0;
        used += y;
      }
      p.developer[i] = std::max(p.developer[i] - used * 13333333.0, 0.0);
    }
    if (diffusion) {
      std::vector<double> code(kPixels);
      for (int i = 0; i < kPixels; ++i) code[i] = logC4EncodeLog(std::min(p.developer[i] / kScale, 469.8));
      const std::vector<double> blurred = reference::blurPlane(code, kWidth, kHeight, sigmaSpectrum);
      const std::vector<double> lower =
          s.labDiffuseLoMidActive ? reference::blurPlane(blurred, kWidth, kHeight, sigmaLoMid) : blurred;
      for (int i = 0; i < kPixels; ++i) {
        const double sharp = std::min(std::max((code[i] - blurred[i]) * s.labDiffuseMidHi, 0.0), 1.0);
        const double sum = sharp + lower[i];
        p.developer[i] = sum > 1.0 ? kScale : kScale * logC4Decode(sum);
      }
    }
    double before = 0, after = 0;
    for (double v : p.developer) before += v;
    for (double& v : p.developer) v = v * keep + fresh * bath;
    for (double v : p.developer) after += v;
    bath -= (after - before) * loss;
    if (agitation.count(round)) {
      bath = (after * 0.1 / r + S * bath) * mix;
      p.developer.assign(kPixels, bath);
    }
  }
  return p;
}

struct Developed {
  std::vector<float> silver, halide, developer, alpha, frame, second;
};

// run_film_development on the fixture with buffers of its own.
Developed develop(const qv::RenderSettings& s, const std::vector<float>& frameIn) {
  DeviceBuffer frame(frameIn), second(frameIn.size(), -7.0f);
  Developed out;
  {
    qv::film::DevelopmentBuffers buffers(kPixels, true, s.labDiffuseLoMidActive || s.labDiffuseMidHiActive);
    const qv::film::DevelopmentPlanes planes = buffers.planes();
    qv::film::run_film_development(frame.get(), second.get(), kWidth, kHeight, 4, s, planes);
    auto read = [](const float* p, size_t n) {
      std::vector<float> v(n);
      EXPECT_EQ(cudaMemcpy(v.data(), p, n * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
      return v;
    };
    out.silver = read(planes.silver, 3 * kPixels);
    out.halide = read(planes.halide, 3 * kPixels);
    out.developer = read(planes.developer, kPixels);
    out.alpha = read(planes.alpha, kPixels);
  }
  out.frame = frame.read();
  out.second = second.read();
  return out;
}

// Within 1e-3 relative; values below 1% of the plane's largest (halide used
// up, developer run out: differences of near-equal single-precision values)
// are held to 1e-3 of that 1%.
void expectClose(const std::vector<float>& got, const std::vector<double>& want, const char* what) {
  double largest = 0;
  for (double v : want) largest = std::max(largest, std::fabs(v));
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_NEAR(got[i], want[i], 1e-3 * std::max(std::fabs(want[i]), 1e-2 * largest)) << what << " " << i;
}

struct LoopCase {
  int agitate;
  Diffusion diffusion;
};

class DevelopmentLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(DevelopmentLoop, FollowsTheDoublePrecisionModel) {
  const qv::RenderSettings s = loopSettings(GetParam().agitate, GetParam().diffusion);
  const std::vector<float> frame = fixtureFrame();
  const Developed run = develop(s, frame);
  const Planes want = model(frame, s);
  expectClose(run.silver, want.silver, "silver");
  expectClose(run.halide, want.halide, "halide");
  expectClose(run.developer, want.developer, "developer");
  for (int i = 0; i < kPixels; ++i) EXPECT_EQ(run.alpha[i], frame[i * 4 + 3]);
  if (GetParam().diffusion == Diffusion::None) {
    for (float v : run.second) ASSERT_EQ(v, -7.0f) << "second buffer touched without diffusion";
  }
}

std::vector<LoopCase> loopCases() {
  std::vector<LoopCase> cases;
  for (int agitate = 1; agitate <= 5; ++agitate)
    for (Diffusion d : {Diffusion::None, Diffusion::LoMidOnly, Diffusion::MidHiOnly, Diffusion::Both})
      cases.push_back({agitate, d});
  // Beyond the parameter's range: every round agitates, the last one too,
  // which leaves the developer plane filled with the bath.
  cases.push_back({12, Diffusion::None});
  cases.push_back({12, Diffusion::Both});
  return cases;
}

std::string loopCaseName(const ::testing::TestParamInfo<LoopCase>& info) {
  const char* names[] = {"None", "LoMidOnly", "MidHiOnly", "Both"};
  return "Agitate" + std::to_string(info.param.agitate) + "Diffusion" + names[static_cast<int>(info.param.diffusion)];
}

INSTANTIATE_TEST_SUITE_P(AgitationAndDiffusion, DevelopmentLoop, ::testing::ValuesIn(loopCases()), loopCaseName);

// What one call issues, read from the launch log: per round the kernels in
// order, with any device sum as "sum".
std::vector<std::vector<std::string>> roundsOf(const std::vector<qv::cpu::LoggedWork>& log) {
  const struct {
    const void* k;
    const char* name;
  } names[] = {
      {reinterpret_cast<const void*>(&::film_develop_round), "round"},
      {reinterpret_cast<const void*>(&::film_develop_diffuse_reset), "develop"},
      {reinterpret_cast<const void*>(&::iir_gaussian_columns), "columns"},
      {reinterpret_cast<const void*>(&::film_diffuse_rows), "rows"},
      {reinterpret_cast<const void*>(&::film_develop_exchange), "exchange"},
      {reinterpret_cast<const void*>(&::film_develop_settle), "settle"},
      {reinterpret_cast<const void*>(&::film_lab_init), "init"},
      {nullptr, "sum"},
  };
  std::vector<std::vector<std::string>> rounds(1);  // rounds[0]: before the first round
  for (const qv::cpu::LoggedWork& w : log) {
    std::string name = "other";
    for (const auto& n : names)
      if (n.k == w.kernel) name = n.name;
    if (name == "round" || name == "develop") rounds.emplace_back();
    rounds.back().push_back(name);
  }
  return rounds;
}

// A round is one launch without the diffusion; with it, the development and
// the codes, the spectrum blur (columns, then rows that sharpen), for
// Low -> Mid a second blur, then the exchange; no transpose. No round takes a device sum (the bath moves
// on the device), whatever the agitation; only an agitation in the last
// round adds a launch, which fills the plane with the bath.
TEST(DevelopmentLoop, LaunchesEachRoundInOrder) {
  struct Case {
    int agitate;
    Diffusion diffusion;
    std::vector<std::string> round;
  };
  // The spectrum blur's row pass ends in the sharpening.
  const std::vector<std::string> midHi = {"develop", "columns", "rows", "exchange"};
  const std::vector<std::string> both = {"develop", "columns", "rows", "columns", "rows", "exchange"};
  const Case cases[] = {
      {3, Diffusion::None, {"round"}},   {1, Diffusion::None, {"round"}}, {5, Diffusion::None, {"round"}},
      {12, Diffusion::None, {"round"}},  {3, Diffusion::MidHiOnly, midHi}, {2, Diffusion::LoMidOnly, both},
      {4, Diffusion::Both, both},        {12, Diffusion::Both, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("labAgitate " + std::to_string(c.agitate) + ", diffusion " +
                 std::to_string(static_cast<int>(c.diffusion)));
    qv::cpu::recordLaunches(true);
    develop(loopSettings(c.agitate, c.diffusion), fixtureFrame());
    qv::cpu::recordLaunches(false);
    const auto rounds = roundsOf(qv::cpu::launchLog());
    ASSERT_EQ(rounds.size(), 14u);
    EXPECT_EQ(rounds[0], std::vector<std::string>{"init"});
    for (int k = 0; k < 13; ++k) {
      std::vector<std::string> want = c.round;
      if (k == 12 && agitationRounds(c.agitate).count(12)) want.push_back("settle");
      EXPECT_EQ(rounds[k + 1], want) << "round " << k;
    }
  }
}

// labAgitate outside 1 to 12 (the parameter keeps it in 1 to 5) would give
// an agitation period of 0 or less, a division by zero in the round test;
// it is taken into the range instead.
TEST(DevelopmentLoop, AgitationOutsideItsRangeIsTakenIntoIt) {
  struct Case {
    int agitate, period, offset;
  };
  const Case cases[] = {{-4, 12, 6}, {0, 12, 6}, {1, 12, 6}, {5, 2, 1}, {12, 1, 0}, {13, 1, 0}, {1000, 1, 0}};
  for (const Case& c : cases) {
    qv::RenderSettings s = loopSettings(3, Diffusion::None);
    s.labAgitate = c.agitate;
    const qv::film::DevelopmentValues v = qv::film::developmentValues(s, kPixels);
    EXPECT_EQ(v.period, c.period) << c.agitate;
    EXPECT_EQ(v.offset, c.offset) << c.agitate;
  }
}

// A failing allocation of the buffers throws before anything is launched,
// and the owners free the buffers made before it.
TEST(DevelopmentLoop, FailuresFreeEverythingAndLeaveAsBadAlloc) {
  struct Case {
    std::string what;
    Diffusion diffusion;
    long long failing;  // the allocation that fails, counted from the first buffer
  };
  // The work buffers are one allocation, the diffusion scratch included.
  const Case cases[] = {
      {"without diffusion", Diffusion::None, 1},
      {"with the diffusion scratch", Diffusion::Both, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qv::RenderSettings s = loopSettings(3, c.diffusion);
    DeviceBuffer frame(fixtureFrame()), second(kPixels * 4, -7.0f);
    const int live = qv::cpu::liveAllocations();
    qv::cpu::resetCounters();
    qv::cpu::recordLaunches(true);
    qv::cpu::failAllocation(c.failing);
    bool thrown = false;
    try {
      qv::film::DevelopmentBuffers buffers(kPixels, true, c.diffusion != Diffusion::None);
      qv::film::run_film_development(frame.get(), second.get(), kWidth, kHeight, 4, s, buffers.planes());
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    qv::cpu::failAllocation(0);
    qv::cpu::recordLaunches(false);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(qv::cpu::liveAllocations(), live) << "buffers left behind";
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the exception reports the failure";
    EXPECT_TRUE(qv::cpu::launchLog().empty()) << "no kernel before the buffers exist";
    EXPECT_EQ(qv::cpu::counters(0).accessViolations, 0) << "a kernel was given a missing buffer";
  }
}

// The host queues the whole loop and never waits for the device: in
// deferred mode nothing synchronises from the set-up to the last round, no
// device sum is taken and nothing is allocated beyond the buffers, so an
// allocation failure armed past them is never reached.
TEST(DevelopmentLoop, TheHostQueuesTheWholeLoopWithoutWaiting) {
  for (Diffusion d : {Diffusion::None, Diffusion::Both}) {
    SCOPED_TRACE(static_cast<int>(d));
    const qv::RenderSettings s = loopSettings(5, d);
    ExecutionMode mode(true);
    DeviceBuffer frame(fixtureFrame()), second(kPixels * 4, -7.0f);
    qv::film::DevelopmentBuffers buffers(kPixels, true, d != Diffusion::None);
    qv::cpu::resetCounters();
    qv::cpu::failAllocation(1);
    qv::film::run_film_development(frame.get(), second.get(), kWidth, kHeight, 4, s, buffers.planes());
    qv::cpu::failAllocation(0);
    const qv::cpu::DeviceCounters c = qv::cpu::counters(0);
    EXPECT_EQ(c.synchronisations, 0);
    EXPECT_EQ(c.deviceSums, 0);
    EXPECT_EQ(c.allocations, 0);
    EXPECT_EQ(c.launches, d == Diffusion::None ? 1 + 13 : 1 + 13 * (1 + 2 + 2 + 1));
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
  }
}

// The loop's sums in the order the GPU's blocks make them, written out on
// the host in single precision: block b takes the run of ceil(n / blocks)
// pixels from b times that, thread t of its 256 the pixels t, t + 256, ...
// of the run, each thread adding its pixels' values in turn; a block adds
// its threads' sums as 32 strided partial sums, then those in order; the
// next round's bath adds the blocks' sums the same way (thread t taking the
// blocks t, t + 256, ...). The cpu back-end walks each run in one call with
// the threads' sums in lanes, so this holds it to the GPU's order, bit for
// bit, where a run is longer than a block's threads and the last is short.
float blockOrderSum(const std::vector<float>& values) {  // 256 values, blockSums' order
  float partial[32];
  for (int t = 0; t < 32; ++t) {
    float a = values[t];
    for (int k = t + 32; k < 256; k += 32) a += values[k];
    partial[t] = a;
  }
  float sum = partial[0];
  for (int k = 1; k < 32; ++k) sum += partial[k];
  return sum;
}

struct GpuOrderPlanes {
  std::vector<float> silver, halide, developer;
};

GpuOrderPlanes gpuOrderModel(const std::vector<float>& exposure, int n, const qv::RenderSettings& s) {
  const qv::film::DevelopmentValues v = qv::film::developmentValues(s, n);
  const int blocks = std::min(qv::blocksFor(n, 256), 512);
  const int length = n / blocks + (n % blocks != 0 ? 1 : 0);
  const float sensitivity[3] = {s.labSilverRed, s.labSilverGreen, s.labSilverBlue};
  GpuOrderPlanes p;
  p.silver.assign(3 * static_cast<size_t>(n), qv::film::kInitialSilver);
  p.halide.resize(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) p.halide[3 * i + c] = sensitivity[c];
  p.developer.assign(n, s.labDevelop);
  const qv::film::BathMixing mixing{v.lossFactor, v.area, v.areaScale, v.mixFactor};
  std::vector<float> sumsBefore(blocks), sumsAfter(blocks);
  // The bath of round `round` from the previous round's block sums.
  auto bathAfter = [&](float bath, bool agitated) {
    std::vector<float> before(256, 0.0f), after(256, 0.0f);
    for (int t = 0; t < 256; ++t)
      for (int k = t; k < blocks; k += 256) {
        before[t] += sumsBefore[k];
        after[t] += sumsAfter[k];
      }
    return qv::film::nextBath(bath, blockOrderSum(before), blockOrderSum(after), agitated, mixing);
  };
  float bath = s.labDevelop;
  for (int round = 0; round < qv::film::kDevelopmentRounds; ++round) {
    const bool agitated = round > 0 && qv::film::agitationRound(v, round - 1);
    if (round > 0) bath = bathAfter(bath, agitated);
    const float add = v.fresh * bath;
    for (int b = 0; b < blocks; ++b) {
      const int begin = b * length, end = std::min(begin + length, n);
      std::vector<float> before(256, 0.0f), after(256, 0.0f);
      for (int t = 0; t < 256; ++t)
        for (int j = begin + t; j < end; j += 256) {
          qv::film::DevelopPixel px;
          px.developer = agitated ? bath : p.developer[j];
          for (int c = 0; c < 3; ++c) {
            px.halide[c] = p.halide[3 * j + c];
            px.silver[c] = p.silver[3 * j + c];
          }
          const qv::film::DevelopPixel out =
              qv::film::developStep(px, &exposure[3 * static_cast<size_t>(j)], v.rate, qv::film::kDeveloperUse,
                                    qv::film::kHalideUse);
          for (int c = 0; c < 3; ++c) {
            p.silver[3 * j + c] = out.silver[c];
            p.halide[3 * j + c] = out.halide[c];
          }
          const float exchanged = qv::film::developerExchange(out.developer, v.keep, add);
          p.developer[j] = exchanged;
          before[t] += out.developer;
          after[t] += exchanged;
        }
      sumsBefore[b] = blockOrderSum(before);
      sumsAfter[b] = blockOrderSum(after);
    }
  }
  if (qv::film::agitationRound(v, qv::film::kDevelopmentRounds - 1))
    p.developer.assign(n, bathAfter(bath, true));
  return p;
}

// Denormals flushed, as the device runs its kernels.
struct FlushDenormals {
  unsigned saved = _mm_getcsr();
  FlushDenormals() { _mm_setcsr(saved | 0x8040); }
  ~FlushDenormals() { _mm_setcsr(saved); }
};

TEST(DevelopmentLoop, SumsFollowTheBlocksOrderBitForBitWhereRunsAreUneven) {
  struct Case {
    int width, height, agitate;
  };
  // 383 x 401: 512 blocks of 300 pixels (the last 283); 263 x 266: 274 blocks
  // of 256 (the last 180); 61 x 37: 9 blocks of 251 (the last 249); and one
  // where every round agitates, the last one too.
  const Case cases[] = {{383, 401, 3}, {263, 266, 5}, {61, 37, 1}, {383, 401, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", labAgitate " +
                 std::to_string(c.agitate));
    const int n = c.width * c.height;
    qv::RenderSettings s = loopSettings(c.agitate, Diffusion::None);
    s.filmAreaScale = static_cast<float>(n) / 20000.0f;
    std::vector<float> frameIn(static_cast<size_t>(n) * 4);
    for (size_t i = 0; i < frameIn.size(); ++i) frameIn[i] = 0.15f + 0.7f * static_cast<float>((i * 7919) % 1009) / 1009.0f;
    DeviceBuffer frame(frameIn), second(frameIn.size(), 0.0f);
    qv::film::DevelopmentBuffers buffers(n, true, false);
    const qv::film::DevelopmentPlanes planes = buffers.planes();
    qv::film::run_film_development(frame.get(), second.get(), c.width, c.height, 4, s, planes);
    auto read = [](const float* p, size_t count) {
      std::vector<float> v(count);
      EXPECT_EQ(cudaMemcpy(v.data(), p, count * sizeof(float), cudaMemcpyDeviceToHost), cudaSuccess);
      return v;
    };
    const std::vector<float> exposure = read(planes.exposure, 3 * static_cast<size_t>(n));
    const std::vector<float> silver = read(planes.silver, 3 * static_cast<size_t>(n));
    const std::vector<float> halide = read(planes.halide, 3 * static_cast<size_t>(n));
    const std::vector<float> developer = read(planes.developer, n);
    GpuOrderPlanes want;
    {
      FlushDenormals ftz;
      want = gpuOrderModel(exposure, n, s);
    }
    int differing = 0;
    auto compare = [&](const std::vector<float>& got, const std::vector<float>& expected, const char* what) {
      for (size_t i = 0; i < expected.size(); ++i)
        if (!sameBits(got[i], expected[i]) && ++differing <= 3)
          ADD_FAILURE() << what << " " << i << ": " << got[i] << ", in the blocks' order " << expected[i];
    };
    compare(silver, want.silver, "silver");
    compare(halide, want.halide, "halide");
    compare(developer, want.developer, "developer");
    EXPECT_EQ(differing, 0);
  }
}

// Deferred execution (work queued until the frees synchronise)
// gives the same planes, bit for bit, as eager execution.
TEST(DevelopmentLoop, DeferredAndEagerAgreeBitForBit) {
  for (Diffusion d : {Diffusion::None, Diffusion::Both}) {
    const qv::RenderSettings s = loopSettings(4, d);
    Developed eager, deferred;
    {
      ExecutionMode mode(false);
      eager = develop(s, fixtureFrame());
    }
    {
      ExecutionMode mode(true);
      deferred = develop(s, fixtureFrame());
    }
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i])) return false;
      return true;
    };
    EXPECT_TRUE(same(eager.silver, deferred.silver));
    EXPECT_TRUE(same(eager.halide, deferred.halide));
    EXPECT_TRUE(same(eager.developer, deferred.developer));
    EXPECT_TRUE(same(eager.frame, deferred.frame));
    EXPECT_TRUE(same(eager.second, deferred.second));
  }
}

}  // namespace
