// The "Textures & Details" pipeline rendered through the plug-in: the
// enhanced frame against a Lanczos-3 resize and detail pass in double
// precision, frames the enhancement must leave as they are, RGB frames kept
// packed until they are widened, the device wait before the host reads the
// front end's picture, a non-linear input resampled in its own encoding,
// grain against its bypass and across GPUs and execution modes, and the
// release of everything on every injected failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/layout_launch.h"
#include "lanczos/control.h"
#include "pipelines/stages/shared_tables.h"
#include "pipelines/stages/work.h"
#include "tests/gpu/device_buffer.h"
#include "tests/pipelines/stages/detail_reference.h"
#include "tests/platform/lanczos/lanczos_reference.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::Gpus;
using qv::test::ParamValues;
using qv::test::with;

// The enhancement at the frame's own size with its two amounts.
ParamValues textures(double horizontal, double vertical) {
  return {{"SpatialEnhancement", 1}, {"HorizontalEnhancer", horizontal}, {"VerticalEnhancer", vertical}};
}

const ParamValues& kGrain = qv::test::kQuickGrain;
const ParamValues& kFaintGrain = qv::test::kFaintQuickGrain;

// A chart with detail in both directions, positive everywhere.
float detailed(int x, int y, int c) {
  return 0.5f + 0.25f * std::sin(0.9f * float(x) + 0.4f * float(c)) + 0.2f * std::cos(0.7f * float(y) + float(x % 3));
}

const char* componentsOf(int channels) { return channels == 4 ? kOfxImageComponentRGBA : kOfxImageComponentRGB; }

// The one pipeline call of the last render, which must be this pipeline's.
qv::RenderSettings routed(FrameRender& r) {
  const auto calls = r.calls();
  EXPECT_EQ(calls.size(), 1u);
  if (calls.empty()) return {};
  EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(Pipeline::SameSizeTextures));
  EXPECT_EQ(calls[0].settings.resizeMode, 0);
  return calls[0].settings;
}

// The expected frame: the source resized with the Lanczos-3 to one sample
// more on each axis with a gain, then mapped back with the detail pass.
std::vector<double> expectedFrame(FrameRender& r, int w, int h, int c, float horizontalGain, float verticalGain) {
  const int W = horizontalGain != 0.0f ? w + 1 : w, H = verticalGain != 0.0f ? h + 1 : h;
  std::vector<double> resized(std::size_t(W) * H * c);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < c; ++k) {
        double v = 0.0;
        for (const auto& ty : qv::test::lanczosTaps(y, h, H))
          for (const auto& tx : qv::test::lanczosTaps(x, w, W))
            v += ty.weight * tx.weight * r.source().at(tx.index, ty.index, k);
        resized[(std::size_t(y) * W + x) * c + k] = v;
      }
  return qv::test::detailReference(
      [&](int x, int y, int k) { return resized[(std::size_t(y) * W + x) * c + k]; }, W, H, c, w, h,
      horizontalGain, verticalGain);
}

// Within `tolerance`, relative above 1; reports the first few misses.
::testing::AssertionResult near(const std::vector<float>& got, const std::vector<double>& expected, double tolerance) {
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << expected.size();
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!(std::fabs(got[i] - expected[i]) <= tolerance * std::max(1.0, std::fabs(expected[i]))))
      return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " for " << expected[i];
  return ::testing::AssertionSuccess();
}

std::vector<double> widened(const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); }

// The colour of an RGBA frame, packed as RGB.
std::vector<float> colourOf(const std::vector<float>& rgba) {
  std::vector<float> rgb;
  for (std::size_t i = 0; i < rgba.size(); ++i)
    if (i % 4 != 3) rgb.push_back(rgba[i]);
  return rgb;
}

// ---- the enhanced frame against the reference ---------------------------------------

TEST(Textures, TheFrameIsTheLanczosResizeAndDetailPassWithTheGainsOfItsGrain) {
  struct Case {
    const char* name;
    int channels;
    double horizontal, vertical;
    bool grain;  // faint grain: the gains take 2.2, else 1.9
  };
  const Case cases[] = {
      {"both axes", 4, 2.0, 1.0, false},
      {"both axes, RGB", 3, 2.0, 1.0, false},
      {"rows only", 4, 0.0, 1.5, false},
      {"columns only, RGB", 3, 1.5, 0.0, false},
      {"both axes with grain", 4, 2.0, 1.0, true},
      {"columns only with grain, RGB", 3, 3.0, 0.0, true},
  };
  const int w = 23, h = 17;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameRender r;
    const ParamValues values = with(textures(c.horizontal, c.vertical), c.grain ? kFaintGrain : ParamValues{});
    ASSERT_EQ(r.render(w, h, componentsOf(c.channels), values, detailed), kOfxStatOK);
    const qv::RenderSettings s = routed(r);
    const float factor = c.grain ? 2.2f : 1.9f;
    const std::vector<double> expected =
        expectedFrame(r, w, h, c.channels, s.enhanceHorizontal * factor, s.enhanceVertical * factor);
    EXPECT_TRUE(near(r.output(), expected, 1e-4));
    qv::stage::dropKeptTables();
    EXPECT_EQ(r.leftAllocated(), 0);
  }
}

// A frame without detail along an enhanced axis has nothing to enhance: a
// uniform frame whatever the amounts, a frame that changes along one axis
// only when the other is the enhanced one.
TEST(Textures, FramesWithoutDetailOnTheEnhancedAxesComeBackUnchanged) {
  struct Case {
    const char* name;
    double horizontal, vertical;
    std::function<float(int, int, int)> fill;
  };
  const auto uniform = [](int, int, int c) { return 0.3f + 0.1f * float(c); };
  const Case cases[] = {
      {"uniform, both amounts", 3.0, 3.0, uniform},
      {"uniform, the largest amounts", 10.0, 10.0, uniform},
      {"uniform, one axis", 0.0, 7.5, uniform},
      {"changing along rows only, rows enhanced", 0.0, 4.0,
       [](int x, int, int c) { return 0.2f + 0.6f * float((x * 7 + c) % 5) / 4.0f; }},
      {"changing along columns only, columns enhanced", 4.0, 0.0,
       [](int, int y, int c) { return 0.2f + 0.6f * float((y * 3 + c) % 4) / 3.0f; }},
  };
  for (const Case& c : cases)
    for (int channels : {4, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels");
      FrameRender r;
      ASSERT_EQ(r.render(19, 13, componentsOf(channels), textures(c.horizontal, c.vertical), c.fill), kOfxStatOK);
      routed(r);
      const std::vector<float> out = r.output();
      for (std::size_t i = 0; i < out.size(); ++i) {
        const int p = int(i / channels);
        ASSERT_NEAR(out[i], c.fill(p % 19, p / 19, int(i % channels)), 1e-6) << "pixel " << p;
      }
    }
}

// ---- RGB frames and the bus -----------------------------------------------------------

// The frame crosses the bus up, into page-locked memory (a copy when the
// front end has nothing to write there itself), back and down, each time
// at its own channel count until it is widened: an RGB frame is read back
// by the widening kernel in place, with no copy up. Its colour is the RGBA
// frame's, and it needs the same buffers.
TEST(Textures, RgbFramesArePackedUntilWidenedAndMatchTheRgbaColour) {
  struct Case {
    const char* name;
    ParamValues values;
    bool copied;  // the front end ends in a copy into page-locked memory
  };
  const Case cases[] = {
      {"front end idle", {}, true},
      {"exposure alone, written by its kernel", {{"Exposure", 0.2}}, false},
      {"exposure, halation and the film", with(qv::test::kFilmDefaults, {{"Exposure", 0.2}, {"HalationBypass", 0}}),
       true},
      {"range compression", {{"HDRcomp", 1}}, false},
  };
  const int w = 21, h = 14;
  const long long pixels = (long long)w * h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> outputs[2];
    long long allocations[2];
    for (int channels : {4, 3}) {
      SCOPED_TRACE(channels);
      FrameRender r;
      qv::cpu::resetCounters();
      qv::cpu::recordLaunches(true);
      const long long before = qv::cpu::counters(0).allocations;
      ASSERT_EQ(r.render(w, h, componentsOf(channels), with(c.values, textures(2.0, 3.0)), detailed), kOfxStatOK);
      const auto launches = qv::cpu::launchLog();
      qv::cpu::recordLaunches(false);
      routed(r);
      const qv::cpu::DeviceCounters n = qv::cpu::counters(0);
      allocations[channels - 3] = n.allocations - before;
      const long long frame = pixels * channels * 4;
      // Up: the frame, the resized frame into the detail pass's array (one
      // sample more each way), and an RGBA frame back.
      const long long resized = (w + 1LL) * (h + 1LL) * channels * 4;
      EXPECT_EQ(n.bytesHostToDevice, frame + resized + (channels == 4 ? frame : 0));
      EXPECT_EQ(n.bytesDeviceToHost, frame + (c.copied ? frame : 0));
      const long long widenings = std::count_if(launches.begin(), launches.end(), [](const qv::cpu::LoggedWork& l) {
        return l.kernel == reinterpret_cast<const void*>(RGB_RGBA_Kernel);
      });
      EXPECT_EQ(widenings, channels == 3 ? 1 : 0);
      outputs[channels - 3] = r.output();
      EXPECT_EQ(r.leftAllocated(), 0);
    }
    EXPECT_EQ(allocations[0], allocations[1]);
    EXPECT_TRUE(near(outputs[0], widened(colourOf(outputs[1])), 1e-6));
  }
}

// ---- the device wait --------------------------------------------------------------

// Where the front end's last step is a kernel writing the page-locked
// picture, the host waits for it before reading; where it is a blocking
// copy, nothing is added: both roads then synchronise equally often, and
// deferred execution gives the eager image on each.
TEST(Textures, DeferredGivesTheEagerImageAndOnlyAKernelWrittenPictureIsWaitedFor) {
  struct Case {
    const char* name;
    ParamValues values;
  };
  const Case cases[] = {
      {"copied", {}},
      {"written by the exposure kernel", {{"Exposure", 0.2}}},
      {"written by the range compression", {{"HDRcomp", 1}}},
  };
  for (int channels : {4, 3}) {
    long long syncs[3][2];
    for (int k = 0; k < 3; ++k) {
      const Case& c = cases[k];
      std::vector<float> images[2];
      for (bool deferred : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels, deferred " << deferred);
        qv::test::ExecutionMode mode(deferred);
        FrameRender r;
        qv::cpu::resetCounters();
        ASSERT_EQ(r.render(18, 11, componentsOf(channels), with(c.values, textures(1.5, 2.5)), detailed), kOfxStatOK);
        routed(r);
        syncs[k][deferred] = qv::cpu::counters(0).synchronisations;
        images[deferred] = r.output();
      }
      ASSERT_EQ(images[0].size(), images[1].size());
      for (std::size_t i = 0; i < images[0].size(); ++i)
        ASSERT_TRUE(qv::test::sameBits(images[0][i], images[1][i])) << c.name << " " << i;
    }
    // The copy and the exposure kernel's road differ in nothing else.
    for (int deferred : {0, 1}) EXPECT_EQ(syncs[1][deferred], syncs[0][deferred]) << channels << " channels";
  }
}

// ---- a non-linear input -------------------------------------------------------------

// With processLinear off, a non-linear input is resampled in its own
// encoding; the pitches then clip (N-Log to [0, 1]) and decode it, and the
// tail encodes it again. With neutral pitch gains and the film off, that is
// the resampled frame clipped, within the round trip of the pitches. HDR
// compensation does nothing to it.
TEST(Textures, ANonLinearInputIsResampledInItsOwnEncoding) {
  const ParamValues neutralPitches = {{"PitchBypass", 0},   {"EnsemblePitch", 1.5}, {"SopranoPitch", 3.0},
                                      {"MezzoSopranoPitch", 3.0}, {"AltoPitch", 3.0},    {"TenorPitch", 3.0},
                                      {"BaritonePitch", 3.0},     {"BassPitch", 3.0}};
  const ParamValues values = with(with(neutralPitches, textures(2.0, 1.0)), {{"InputGamut", 10}, {"ProcessLinear", 0}});
  // Code values past 1, so that the clip shows.
  const auto fill = [](int x, int y, int c) { return detailed(x, y, c) * 1.2f; };
  const int w = 20, h = 15;
  for (int channels : {4, 3}) {
    SCOPED_TRACE(channels);
    FrameRender r;
    qv::cpu::resetCounters();
    ASSERT_EQ(r.render(w, h, componentsOf(channels), values, fill), kOfxStatOK);
    const qv::RenderSettings s = routed(r);
    EXPECT_FALSE(s.pitchBypass);
    // The front end only copied the frame into page-locked memory.
    EXPECT_EQ(qv::cpu::counters(0).bytesDeviceToHost, 2LL * w * h * channels * 4);
    std::vector<double> expected = expectedFrame(r, w, h, channels, s.enhanceHorizontal * 1.9f,
                                                 s.enhanceVertical * 1.9f);
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (i % channels < 3) expected[i] = std::clamp(expected[i], 0.0, 1.0);
    const std::vector<float> out = r.output();
    // Within the round trip through L*a*b* (resampled in linear light, the
    // frame would be off by 1e-2 and more).
    EXPECT_TRUE(near(out, expected, 5e-4));
    ASSERT_EQ(r.render(w, h, componentsOf(channels), with(values, {{"HDRcomp", 1}}), fill), kOfxStatOK);
    EXPECT_TRUE(routed(r).hdrComp);
    const std::vector<float> compensated = r.output();
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(qv::test::sameBits(compensated[i], out[i])) << i;
  }
}

// ---- grain ---------------------------------------------------------------------------

// Faint grain is the render without it at the gains grain gives: the amounts
// of the render without grain scaled by 2.2 / 1.9.
TEST(Textures, FaintGrainIsTheRenderWithoutItAtTheSameGains) {
  struct Case {
    const char* name;
    ParamValues film;
  };
  const Case cases[] = {
      {"film on", qv::test::kFilmDefaults},
      {"film off (the grain's LogC4 road)", {}},
      {"film and pitches", qv::test::kFilmHalationPitches},
  };
  const double horizontal = 2.0, vertical = 1.2, scale = 2.2 / 1.9;
  for (const Case& c : cases)
    for (int channels : {4, 3}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels");
      FrameRender r;
      ASSERT_EQ(r.render(20, 14, componentsOf(channels), with(with(c.film, textures(horizontal, vertical)), kFaintGrain),
                         detailed),
                kOfxStatOK);
      routed(r);
      const std::vector<float> grained = r.output();
      qv::stage::dropKeptTables();  // the grain tables' device copies, kept for the next frame
      EXPECT_EQ(r.leftAllocated(), 0);
      ASSERT_EQ(r.render(20, 14, componentsOf(channels),
                         with(with(c.film, textures(horizontal * scale, vertical * scale)), {{"GrainBypass", 1}}),
                         detailed),
                kOfxStatOK);
      routed(r);
      EXPECT_TRUE(near(grained, widened(r.output()), 1e-4));
      EXPECT_EQ(r.leftAllocated(), 0);
    }
}

// The grain's planes are made for an RGB frame too (alpha included): it
// needs as many allocations as the RGBA frame.
TEST(Textures, GrainIsTheSameOnOneTwoAndThreeGpusDeferredAsEager) {
  const ParamValues values = with(with(qv::test::kFilmDefaults, kGrain), textures(2.0, 3.0));
  long long allocations[2] = {0, 0};
  for (int channels : {4, 3}) {
    std::vector<float> first;
    for (int gpus : {1, 2, 3})
      for (bool deferred : {false, true}) {
        SCOPED_TRACE(testing::Message() << channels << " channels, " << gpus << " GPUs, deferred " << deferred);
        FrameRender r;  // before the GPUs: its construction sets the slots
        Gpus set(gpus);
        qv::test::ExecutionMode mode(deferred);
        qv::cpu::resetCounters();
        const long long before = qv::cpu::counters(0).allocations;
        ASSERT_EQ(r.render(22, 15, componentsOf(channels), values), kOfxStatOK);
        routed(r);
        if (gpus == 1 && !deferred) allocations[channels - 3] = qv::cpu::counters(0).allocations - before;
        const std::vector<float> out = r.output();
        qv::stage::dropKeptTables();  // the grain tables' device copies, kept for the next frame
        EXPECT_EQ(r.leftAllocated(), 0);
        if (first.empty()) first = out;
        else EXPECT_TRUE(qv::test::identical(out, first));
      }
  }
  EXPECT_EQ(allocations[0], allocations[1]);
}

// ---- failures --------------------------------------------------------------------------

// Two instances render the resampling stages at once on two threads, each
// frame of a size of its own (work memory shared by mistake would hold the
// other's specification, tables or scratch rows): every frame is the one
// each renders alone. The details pipeline's pass runs beside the
// textures pipeline's resize and pass.
TEST(Textures, TwoInstancesRenderAtOnceEachInWorkMemoryOfItsOwn) {
  qv::test::LinkedPlugin plugin;
  struct Job {
    int w, h;
    ParamValues values;
    std::unique_ptr<qv::host::Instance> instance;
    std::shared_ptr<qv::host::HostImage> source, output;
    std::vector<float> alone;
    int wrong = 0;
  };
  Job jobs[2] = {{131, 47, textures(1.0, 1.5)}, {59, 89, {{"SpatialEnhancement", 2}}}};
  const auto frameOf = [](const Job& j) { return OfxRectI{0, 0, j.w, j.h}; };
  const auto outputOf = [](const Job& j) {
    return std::vector<float>(static_cast<const float*>(j.output->data()),
                              static_cast<const float*>(j.output->data()) + std::size_t(j.w) * j.h * 4);
  };
  for (Job& j : jobs) {
    j.instance = plugin.instance();
    for (const auto& [name, value] : j.values) j.instance->param(name).setStatic({value});
    j.source = std::make_shared<qv::host::HostImage>(frameOf(j), kOfxImageComponentRGBA);
    j.source->fill(detailed);
    j.output = std::make_shared<qv::host::HostImage>(frameOf(j), kOfxImageComponentRGBA);
    j.instance->clip("Source")->setImage(j.source);
    j.instance->clip("Source")->setConnected(true);
    j.instance->clip("Output")->setImage(j.output);
  }
  qv::test::LinkedPlugin::setGpuReady(true);
  for (Job& j : jobs) {
    ASSERT_EQ(j.instance->render(frameOf(j)), kOfxStatOK);
    j.alone = outputOf(j);
  }
  const auto run = [&](Job& j) {
    for (int i = 0; i < 30; ++i) {
      j.output->fill([](int, int, int) { return -7.0f; });
      if (j.instance->render(frameOf(j)) != kOfxStatOK || outputOf(j) != j.alone) ++j.wrong;
    }
  };
  std::thread other([&] { run(jobs[1]); });
  run(jobs[0]);
  other.join();
  EXPECT_EQ(jobs[0].wrong, 0);
  EXPECT_EQ(jobs[1].wrong, 0);
  const std::vector<qv::test::PipelineCall> calls = plugin.takeCalls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const qv::test::PipelineCall& c) { return c.pipeline == Pipeline::SameSizeDetails; }),
            31);
}

// Every allocation failing in turn, the resize's pool that cannot be made,
// its memory, and the detail pass's texture: the render fails with a
// persistent message, and nothing stays allocated: device, page-locked,
// array, texture or Lanczos.
TEST(Textures, EveryFailureReleasesEverything) {
  const ParamValues values = with(with(with(qv::test::kFilmHalationPitches, kGrain), textures(1.0, 1.5)),
                                  {{"Exposure", 0.1}});
  FrameRender r;
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const int failures = qv::test::failEachAllocationInTurn(
        r, [&] { return r.render(17, 13, componentsOf(channels), values); });
    EXPECT_GT(failures, 10);
  }

  struct Fault {
    const char* name;
    std::function<void()> set;
    OfxStatus status;
  };
  const Fault faults[] = {
      {"the pool (\"Can't create pool\")", [] { qv::lanczos::failAt(qv::lanczos::Site::PoolCreate, 1); },
       kOfxStatFailed},
      {"the resize's memory", [] { qv::lanczos::failAt(qv::lanczos::Site::Malloc, 1); }, kOfxStatErrMemory},
      {"the texture", [] { qv::cpu::failTextureCreation(1); }, kOfxStatErrMemory},
  };
  for (const Fault& f : faults)
    for (int channels : {4, 3}) {
      SCOPED_TRACE(testing::Message() << f.name << ", " << channels << " channels");
      r.plugin().host().clearMessages();
      // Each render as an instance's first frame, its work memory not yet made.
      qv::stage::releaseKeptWork();
      f.set();
      const OfxStatus status = r.render(17, 13, componentsOf(channels), values);
      qv::lanczos::clearFaults();
      qv::cpu::failTextureCreation(0);
      qv::stage::dropKeptTables();
      qv::stage::releaseKeptWork();
      EXPECT_EQ(status, f.status);
      EXPECT_TRUE(qv::test::persistentMessage(r));
      EXPECT_EQ(r.leftAllocated(), 0);
      EXPECT_EQ(qv::lanczos::liveBlocks(), 0);
    }
}

}  // namespace
