// The resampling stage on the cpu back-end: the Lanczos resize into
// page-locked memory, the plain path of the downscale pipeline, the detail
// pass against a host reference written from the stage's formulas (applied
// to the stage's own resized image), the device wait before the input is
// read, and failures that leave the stage with nothing allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "lanczos/control.h"
#include "lanczos/ipp.h"
#include "pipelines/Resize.h"
#include "pipelines/stages/resample.h"
#include "pipelines/stages/work.h"
#include "tests/pipelines/stages/detail_reference.h"

namespace {

using qv::PinnedMemory;
using qv::RenderSettings;
using qv::lanczos::Site;
using qv::stage::DetailGains;
using qv::stage::PinnedImage;

// `count` floats of page-locked memory holding a textured picture: a slow
// ramp per channel with noise on it, so that rows and columns curve.
PinnedMemory<float> pinnedPicture(std::size_t count, unsigned seed) {
  PinnedMemory<float> p(count);
  std::uint32_t state = seed * 2654435761u + 7;
  for (std::size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    p.get()[i] = 0.2f + 0.5f * float(i % 97) / 97.0f + 0.3f * float(state >> 8) / float(1 << 24);
  }
  return p;
}

RenderSettings downscaleRecord(int sw, int sh, int tw, int th, float amountH, float amountV) {
  RenderSettings s{};
  s.frameWidth = std::max(sw, tw), s.frameHeight = std::max(sh, th), s.componentCount = 4;
  s.sourceWidth = sw, s.sourceHeight = sh, s.targetWidth = tw, s.targetHeight = th;
  s.enhanceHorizontal = amountH, s.enhanceVertical = amountV;
  s.grainBypass = true;
  s.m_table = const_cast<unsigned char*>(qv::test::productTable());
  return s;
}

// A region enlarged to the target inside a frame of frameW x frameH.
RenderSettings upscaleRecord(int sw, int sh, int tw, int th, int frameW, int frameH, float amountH, float amountV) {
  RenderSettings s = downscaleRecord(sw, sh, tw, th, amountH, amountV);
  s.frameWidth = frameW, s.frameHeight = frameH;
  return s;
}

RenderSettings texturesRecord(int w, int h, int channels) {
  RenderSettings s{};
  s.frameWidth = s.sourceWidth = s.targetWidth = w;
  s.frameHeight = s.sourceHeight = s.targetHeight = h;
  s.componentCount = channels;
  s.grainBypass = true;
  s.m_table = const_cast<unsigned char*>(qv::test::productTable());
  return s;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Resample : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::cpu::configureDevices({qv::cpu::VirtualDeviceConfig{}});
    qv::lanczos::clearFaults();
    qv::cpu::resetCounters();
  }
  void TearDown() override {
    qv::cpu::setDeferred(false);
    qv::cpu::failAllocation(0);
    qv::cpu::failTextureCreation(0);
    qv::lanczos::clearFaults();
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
    // The resize's specification is kept for the next frame, as the last
    // instance keeps it until it goes.
    qv::stage::releaseKeptWork();
    EXPECT_EQ(qv::lanczos::liveBlocks(), 0);
  }
};

// ---- The Lanczos resize and the plain path -----------------------------------

// The downscale pipeline's resize as the CPU resize makes it when called in
// its own order (images of the Lanczos layer, fields, init, resize, delete),
// packed.
std::vector<float> cpuResize(const float* input, int w, int h, int c, int tw, int th) {
  int fromStep = 0, toStep = 0;
  std::unique_ptr<Ipp32f, void (*)(void*)> from(c == 4 ? ippiMalloc_32f_C4(w, h, &fromStep)
                                                        : ippiMalloc_32f_C3(w, h, &fromStep),
                                                ippiFree);
  std::unique_ptr<Ipp32f, void (*)(void*)> to(c == 4 ? ippiMalloc_32f_C4(tw, th, &toStep)
                                                      : ippiMalloc_32f_C3(tw, th, &toStep),
                                              ippiFree);
  for (int y = 0; y < h; ++y)
    std::memcpy(reinterpret_cast<Ipp8u*>(from.get()) + std::size_t(y) * fromStep, input + std::size_t(y) * w * c,
                std::size_t(w) * c * sizeof(float));
  auto resize = std::make_unique<ResizeTBB>();
  resize->m_srcWidth = w, resize->m_srcHeight = h, resize->m_dstWidth = tw, resize->m_dstHeight = th;
  resize->m_srcSize = {w, h}, resize->m_dstSize = {tw, th};
  resize->m_srcStep = fromStep, resize->m_dstStep = toStep;
  resize->m_channels = static_cast<std::uint8_t>(c);
  resize->init(from.get(), to.get());
  resize->resize(from.get(), to.get());
  std::vector<float> out(std::size_t(tw) * th * c);
  for (int y = 0; y < th; ++y)
    std::memcpy(out.data() + std::size_t(y) * tw * c, reinterpret_cast<Ipp8u*>(to.get()) + std::size_t(y) * toStep,
                std::size_t(tw) * c * sizeof(float));
  return out;
}

TEST_F(Resample, PlainPathIsTheCpuResizeBitForBitWithoutALaunch) {
  struct Case {
    int sw, sh, tw, th;
  };
  for (const Case c :
       {Case{19, 11, 7, 5}, Case{40, 9, 16, 3}, Case{41, 70, 40, 33}, Case{5, 5, 1, 1}, Case{20, 2, 7, 7}}) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th);
    const RenderSettings s = downscaleRecord(c.sw, c.sh, c.tw, c.th, 0.0f, 0.0f);
    PinnedMemory<float> source = pinnedPicture(std::size_t(c.sw) * c.sh * 4, c.tw);
    const std::vector<float> expected = cpuResize(source.get(), c.sw, c.sh, 4, c.tw, c.th);
    qv::cpu::resetCounters();

    const PinnedImage target = qv::stage::resampleDownscale(source, s);
    EXPECT_FALSE(source);  // released by the stage
    ASSERT_EQ(target.width, c.tw);
    ASSERT_EQ(target.height, c.th);
    ASSERT_EQ(target.channels, 4);
    ASSERT_EQ(target.floats(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(sameBits(target.get()[i], expected[i])) << i;

    const qv::cpu::DeviceCounters n = qv::cpu::counters(0);
    EXPECT_EQ(n.launches, 0);
    EXPECT_EQ(n.livePinned, 1);  // the target staging image only
    // In memory of its own, whatever the source holds: the resize reads the
    // source where it is, with no copy.
    EXPECT_EQ(n.allocations, 1);
    EXPECT_EQ(n.liveArrays, 0);
    EXPECT_EQ(n.liveTextures, 0);
  }
}

// The resize of any channel count into packed page-locked rows: the rows of
// the Lanczos layer's image without its row padding.
TEST_F(Resample, LanczosResizePacksTheResizedRowsIntoPinnedMemory) {
  for (const int c : {3, 4}) {
    SCOPED_TRACE(c);
    const PinnedMemory<float> input = pinnedPicture(std::size_t(13) * 6 * c, 3 + c);
    const PinnedImage resized = qv::stage::lanczosResize(input.get(), 13, 6, c, 8, 7);
    EXPECT_EQ(resized.width, 8);
    EXPECT_EQ(resized.height, 7);
    EXPECT_EQ(resized.channels, c);
    ASSERT_EQ(resized.pixels.size(), std::size_t(8) * 7 * c);
    const std::vector<float> expected = cpuResize(input.get(), 13, 6, c, 8, 7);
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(sameBits(resized.get()[i], expected[i])) << i;
  }
}

// ---- Gains --------------------------------------------------------------------

TEST_F(Resample, GainsScaleTheAmountsByGrainAndByTheLargerScale) {
  struct Case {
    const char* name;
    int sw, sh, tw, th;
    bool grain;
    float h, v;  // expected gains for amounts (0.5, 0.25)
  };
  const Case cases[] = {
      {"width scale larger, no grain", 20, 40, 10, 10, false, 0.5f * 1.4f * 0.5f, 0.25f * 1.4f * 0.5f},
      {"height scale larger, grain", 40, 20, 10, 10, true, 0.5f * 1.6f * 0.5f, 0.25f * 1.6f * 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSettings s = downscaleRecord(c.sw, c.sh, c.tw, c.th, 0.5f, 0.25f);
    s.grainBypass = !c.grain;
    s.grainChannelCount = 3;
    const DetailGains g = qv::stage::downscaleGains(s);
    EXPECT_FLOAT_EQ(g.horizontal, c.h);
    EXPECT_FLOAT_EQ(g.vertical, c.v);
  }
  // Grain on needs channels to render: none means the factor without grain.
  RenderSettings s = texturesRecord(8, 8, 4);
  s.enhanceHorizontal = 0.5f, s.enhanceVertical = 0.0f;
  s.grainBypass = false;
  s.grainChannelCount = 0;
  EXPECT_FLOAT_EQ(qv::stage::texturesGains(s).horizontal, 0.5f * 1.9f);
  EXPECT_EQ(qv::stage::texturesGains(s).vertical, 0.0f);
  s.grainChannelCount = 1;
  EXPECT_FLOAT_EQ(qv::stage::texturesGains(s).horizontal, 0.5f * 2.2f);
}

// The upscale pipeline's factors: 1.8 / 1.6 (grain on / off) when the target
// is the frame, 1.9 / 1.7 when it is padded into a larger frame, always with
// the larger of the two ratios.
TEST_F(Resample, UpscaleGainsTakeTheFactorOfTheirCopyAndTheLargerRatio) {
  struct Case {
    const char* name;
    int sw, sh, tw, th, frameW, frameH;
    bool grain;
    float factor, scale;
  };
  const Case cases[] = {
      {"target the frame, grain", 5, 4, 9, 7, 9, 7, true, 1.8f, 9.0f / 5.0f},
      {"target the frame, no grain", 5, 4, 9, 7, 9, 7, false, 1.6f, 9.0f / 5.0f},
      {"padded, grain", 3, 3, 3, 8, 6, 8, true, 1.9f, 8.0f / 3.0f},
      {"padded, no grain", 3, 3, 3, 8, 3, 9, false, 1.7f, 8.0f / 3.0f},
      {"as wide as the target: the height's ratio on both axes", 1920, 800, 1920, 1080, 1920, 1080, false, 1.6f,
       1.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSettings s = upscaleRecord(c.sw, c.sh, c.tw, c.th, c.frameW, c.frameH, 0.5f, 0.25f);
    s.grainBypass = !c.grain;
    s.grainChannelCount = 3;
    const DetailGains g = qv::stage::upscaleGains(s);
    EXPECT_FLOAT_EQ(g.horizontal, 0.5f * c.factor * c.scale);
    EXPECT_FLOAT_EQ(g.vertical, 0.25f * c.factor * c.scale);
  }
}

// ---- The detail pass against the host reference ---------------------------------

// The host reference (detail_reference.h) on the stage's own resized image.
std::vector<double> reference(const PinnedImage& r, int tw, int th, const DetailGains& g) {
  return qv::test::detailReference([&](int x, int y, int k) { return double(r.row(y)[x * r.channels + k]); },
                                   r.width, r.height, r.channels, tw, th, g.horizontal, g.vertical);
}

enum class DetailForm { Textures, Downscale, Upscale, UpscalePadded };
const char* formName(DetailForm f) {
  switch (f) {
    case DetailForm::Textures: return "Textures";
    case DetailForm::Downscale: return "Downscale";
    case DetailForm::Upscale: return "Upscale";
    case DetailForm::UpscalePadded: return "UpscalePadded";
  }
  return "?";
}

struct DetailCase {
  int w, h, c;
  float gainH, gainV;  // textures form: the gains; the others: the amounts
  DetailForm form;
  int sw = 0, sh = 0;  // the upscale forms' region
};

void PrintTo(const DetailCase& d, std::ostream* os) {
  *os << formName(d.form) << " " << d.w << "x" << d.h << "x" << d.c << " (" << d.gainH << ", " << d.gainV << ")";
}

std::vector<DetailCase> detailCases() {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{7, 5}, {16, 3}, {40, 33}, {5, 1}, {1, 4}, {3, 2}};
  const float gains[][2] = {{0.7f, 0.0f}, {0.0f, 0.7f}, {0.7f, 0.9f}};
  std::vector<DetailCase> cases;
  for (const Size& size : sizes)
    for (const auto& g : gains) {
      for (const int c : {3, 4}) cases.push_back({size.w, size.h, c, g[0], g[1], DetailForm::Textures});
      cases.push_back({size.w, size.h, 4, g[0], g[1], DetailForm::Downscale});
    }
  // Regions enlarged: 5 x 4 to 9 x 7, 3 x 3 to 3 x 8 (as wide as the
  // target), and a target one row high.
  struct Enlarged {
    int sw, sh, w, h;
  };
  const Enlarged enlarged[] = {{5, 4, 9, 7}, {3, 3, 3, 8}, {4, 1, 9, 1}};
  for (const Enlarged& e : enlarged)
    for (const auto& g : gains)
      for (const DetailForm form : {DetailForm::Upscale, DetailForm::UpscalePadded})
        cases.push_back({e.w, e.h, 4, g[0], g[1], form, e.sw, e.sh});
  return cases;
}

// The stage's output, the stage's own resized image and the gains it used.
struct DetailRun {
  std::vector<float> out;
  PinnedImage resized;
  DetailGains gains;
};

DetailRun runDetail(const DetailCase& d) {
  DetailRun run;
  if (d.form == DetailForm::Upscale || d.form == DetailForm::UpscalePadded) {
    const int padding = d.form == DetailForm::UpscalePadded ? 3 : 0;
    const RenderSettings s = upscaleRecord(d.sw, d.sh, d.w, d.h, d.w + padding, d.h, d.gainH, d.gainV);
    PinnedMemory<float> source = pinnedPicture(std::size_t(d.sw) * d.sh * 4, d.w * 13 + d.h);
    run.gains = qv::stage::upscaleGains(s);
    run.resized = qv::stage::lanczosResize(source.get(), d.sw, d.sh, 4, qv::stage::resizedWidth(d.w, run.gains),
                                           qv::stage::resizedHeight(d.h, run.gains));
    qv::cpu::resetCounters();
    const PinnedImage target = qv::stage::resampleUpscale(source, s);
    EXPECT_EQ(target.width, d.w);
    EXPECT_EQ(target.height, d.h);
    run.out.assign(target.get(), target.get() + target.floats());
    return run;
  }
  if (d.form == DetailForm::Downscale) {
    const int sw = 2 * d.w + 3, sh = d.h + 4;
    const RenderSettings s = downscaleRecord(sw, sh, d.w, d.h, d.gainH, d.gainV);
    PinnedMemory<float> source = pinnedPicture(std::size_t(sw) * sh * 4, d.w * 31 + d.h);
    run.gains = qv::stage::downscaleGains(s);
    run.resized = qv::stage::lanczosResize(source.get(), sw, sh, 4, qv::stage::resizedWidth(d.w, run.gains),
                                           qv::stage::resizedHeight(d.h, run.gains));
    qv::cpu::resetCounters();
    const PinnedImage target = qv::stage::resampleDownscale(source, s);
    EXPECT_EQ(target.width, d.w);
    EXPECT_EQ(target.height, d.h);
    run.out.assign(target.get(), target.get() + target.floats());
    return run;
  }
  const RenderSettings s = texturesRecord(d.w, d.h, d.c);
  const PinnedMemory<float> frame = pinnedPicture(std::size_t(d.w) * d.h * d.c, d.w * 17 + d.h);
  run.gains = DetailGains{d.gainH, d.gainV};
  run.resized = qv::stage::lanczosResize(frame.get(), d.w, d.h, d.c, qv::stage::resizedWidth(d.w, run.gains),
                                         qv::stage::resizedHeight(d.h, run.gains));
  qv::cpu::resetCounters();
  qv::stage::resampleTextures(frame.get(), true, run.gains, s);
  run.out.assign(frame.get(), frame.get() + frame.size());
  return run;
}

class Detail : public Resample, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(Detail, FollowsTheHostReferenceAndTheEdgeRules) {
  const DetailCase d = GetParam();
  const DetailRun run = runDetail(d);
  const PinnedImage& r = run.resized;
  const int c = r.channels;
  ASSERT_EQ(run.out.size(), std::size_t(d.w) * d.h * c);
  const std::vector<double> expected = reference(r, d.w, d.h, run.gains);
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_NEAR(run.out[i], expected[i], 1e-5) << "pixel " << i / c << " channel " << i % c;

  // The rows the GPU makes go in one launch; a frame of one row, or one
  // without a vertical gain, makes none.
  EXPECT_EQ(qv::cpu::counters(0).launches, run.gains.vertical != 0.0f && d.h > 1 ? 1 : 0);

  auto out = [&](int x, int y, int k) { return run.out[(std::size_t(y) * d.w + x) * c + k]; };
  // Output pixel (0, 0) is resized pixel (0, 0), untouched.
  for (int k = 0; k < c; ++k) EXPECT_TRUE(sameBits(out(0, 0, k), r.row(0)[k])) << k;
  // An axis without gain passes through: rows unchanged without a vertical
  // gain (column 0 then is the resized column 0), and row 0 unchanged
  // without a horizontal one.
  if (run.gains.vertical == 0.0f)
    for (int y = 0; y < d.h; ++y)
      for (int k = 0; k < c; ++k) EXPECT_TRUE(sameBits(out(0, y, k), r.row(y)[k])) << y;
  if (run.gains.horizontal == 0.0f) {
    for (int i = 0; i < d.w * c; ++i) EXPECT_TRUE(sameBits(run.out[i], r.row(0)[i])) << i;
    // Across rows the fourth channel is taken from the base row.
    if (c == 4)
      for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) EXPECT_TRUE(sameBits(out(x, y, 3), r.row(y)[x * 4 + 3])) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Resample, Detail, ::testing::ValuesIn(detailCases()),
                         [](const ::testing::TestParamInfo<DetailCase>& info) {
                           const DetailCase& d = info.param;
                           return std::string(formName(d.form)) + std::to_string(d.w) + "x" +
                                  std::to_string(d.h) + "x" + std::to_string(d.c) + "_" +
                                  std::to_string(int(d.gainH * 10)) + "_" + std::to_string(int(d.gainV * 10));
                         });

// ---- The device wait ---------------------------------------------------------------

// The front end's kernels write the input in page-locked memory: a queued
// write (here a fill of the input's upper half) must land before the stage
// reads it, and every GPU row before the host finishes it. Deferred execution
// then gives the eager image bit for bit.
TEST_F(Resample, DeferredExecutionGivesTheEagerImage) {
  struct Case {
    const char* name;
    bool downscale;
    int channels;
  };
  for (const Case& c : {Case{"downscale", true, 4}, Case{"textures, 3 channels", false, 3},
                        Case{"textures, 4 channels", false, 4}}) {
    SCOPED_TRACE(c.name);
    std::vector<float> images[2];
    for (const bool deferred : {false, true}) {
      qv::cpu::setDeferred(deferred);
      const int w = c.downscale ? 23 : 9, h = c.downscale ? 14 : 7;
      PinnedMemory<float> input = pinnedPicture(std::size_t(w) * h * c.channels, 5);
      ASSERT_EQ(cudaMemset(input.get(), 0x3e, input.bytes() / 2), cudaSuccess);
      if (c.downscale) {
        const RenderSettings s = downscaleRecord(w, h, 9, 7, 0.5f, 0.8f);
        const PinnedImage target = qv::stage::resampleDownscale(input, s);
        images[deferred].assign(target.get(), target.get() + target.floats());
      } else {
        const RenderSettings s = texturesRecord(w, h, c.channels);
        qv::stage::resampleTextures(input.get(), true, DetailGains{0.6f, 0.8f}, s);
        images[deferred].assign(input.get(), input.get() + input.size());
      }
    }
    qv::cpu::setDeferred(false);
    ASSERT_EQ(images[0].size(), images[1].size());
    for (std::size_t i = 0; i < images[0].size(); ++i) ASSERT_TRUE(sameBits(images[0][i], images[1][i])) << i;
  }
}

// ---- Failures -----------------------------------------------------------------

// One run of the stage in one of its forms, the input made before any fault
// is armed; the output as floats.
enum class Form { DownscalePlain, DownscaleDetail, Textures3, Textures4 };

void PrintTo(Form f, std::ostream* os) {
  const char* names[] = {"downscale, plain path", "downscale with detail", "textures, 3 channels",
                         "textures, 4 channels"};
  *os << names[int(f)];
}

const Form kForms[] = {Form::DownscalePlain, Form::DownscaleDetail, Form::Textures3, Form::Textures4};

std::vector<float> runForm(Form form, const std::function<void()>& arm) {
  if (form == Form::DownscalePlain || form == Form::DownscaleDetail) {
    const float amount = form == Form::DownscaleDetail ? 0.6f : 0.0f;
    const RenderSettings s = downscaleRecord(15, 9, 7, 5, amount, amount);
    PinnedMemory<float> source = pinnedPicture(std::size_t(15) * 9 * 4, 11);
    arm();
    const PinnedImage target = qv::stage::resampleDownscale(source, s);
    return std::vector<float>(target.get(), target.get() + target.floats());
  }
  const int c = form == Form::Textures3 ? 3 : 4;
  const RenderSettings s = texturesRecord(7, 5, c);
  const PinnedMemory<float> frame = pinnedPicture(std::size_t(7) * 5 * c, 12);
  arm();
  qv::stage::resampleTextures(frame.get(), true, DetailGains{0.7f, 0.9f}, s);
  return std::vector<float>(frame.get(), frame.get() + frame.size());
}

TEST_F(Resample, APoolThatCannotBeCreatedLeavesBeforeAnythingIsAllocated) {
  for (const Form form : kForms) {
    SCOPED_TRACE(testing::PrintToString(form));
    int pinnedBefore = -1;
    try {
      runForm(form, [&] {
        pinnedBefore = qv::cpu::counters(0).livePinned;
        qv::cpu::resetCounters();
        qv::lanczos::clearFaults();
        qv::lanczos::failAt(Site::PoolCreate, 1);
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Can't create pool");
    }
    EXPECT_EQ(qv::lanczos::calls(Site::Malloc), 0);
    EXPECT_EQ(qv::cpu::counters(0).allocations, 0);
    EXPECT_EQ(pinnedBefore, 1);  // the input, released by its owner on the way out
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    qv::lanczos::clearFaults();
  }
}

// Every allocation of the stage failing in turn, whatever kind: memory of the
// Lanczos layer, page-locked memory and arrays, texture objects. Each leaves
// by std::bad_alloc with nothing the stage made left behind and no error for
// a later status check, until the stage runs through.
TEST_F(Resample, EachFailingAllocationLeavesByBadAllocWithNothingLeft) {
  struct Kind {
    const char* name;
    std::function<void(long long)> fail;
    std::function<void()> off;
    std::function<int(Form)> minimum;  // failures the form must see at least
  };
  const Kind kinds[] = {
      {"Lanczos layer", [](long long k) { qv::lanczos::failAt(Site::Malloc, k); }, [] { qv::lanczos::clearFaults(); },
       // The resize's IppiResizeSpec_32f, in the work memory of a first frame.
       [](Form) { return 1; }},
      {"page-locked memory and arrays", [](long long k) { qv::cpu::failAllocation(k); },
       [] { qv::cpu::failAllocation(0); },
       // The plain resize's target; with detail, the resized image with the
       // GPU rows' room, then the detail pass's array.
       [](Form f) { return f == Form::DownscalePlain ? 1 : 2; }},
      {"texture objects", [](long long k) { qv::cpu::failTextureCreation(k); },
       [] { qv::cpu::failTextureCreation(0); },
       [](Form f) { return f == Form::DownscalePlain ? 0 : 1; }},
  };
  for (const Form form : kForms) {
    const std::vector<float> expected = runForm(form, [] {});
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(testing::PrintToString(form) + ", " + kind.name);
      int failures = 0;
      for (long long k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 50);
        std::vector<float> out;
        bool thrown = false;
        // Each run as the first frame of a sequence: no work memory kept.
        qv::stage::releaseKeptWork();
        try {
          out = runForm(form, [&] { kind.fail(k); });
        } catch (const std::bad_alloc&) {
          thrown = true;
        }
        kind.off();
        qv::stage::releaseKeptWork();
        EXPECT_EQ(qv::cpu::liveAllocations(), 0);
        EXPECT_EQ(qv::lanczos::liveBlocks(), 0);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
        if (!thrown) {
          ASSERT_EQ(out.size(), expected.size());
          for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(sameBits(out[i], expected[i])) << i;
          break;
        }
        ++failures;
      }
      EXPECT_GE(failures, kind.minimum(form));
    }
  }
}

// Sizes the stage cannot work with: refused before anything is allocated, instead of a resize that would read past
// the input or report a lack of memory.
TEST_F(Resample, RefusesSizesItCannotWorkWith) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"empty target",
       [] {
         PinnedMemory<float> source = pinnedPicture(std::size_t(8) * 8 * 4, 1);
         qv::stage::resampleDownscale(source, downscaleRecord(8, 8, 0, 4, 0.5f, 0.5f));
       }},
      {"source staging image smaller than the source",
       [] {
         PinnedMemory<float> source = pinnedPicture(std::size_t(8) * 8 * 4 - 1, 1);
         qv::stage::resampleDownscale(source, downscaleRecord(8, 8, 4, 4, 0.0f, 0.0f));
       }},
      {"frame of 2 channels",
       [] {
         const PinnedMemory<float> frame = pinnedPicture(std::size_t(6) * 6 * 4, 1);
         qv::stage::resampleTextures(frame.get(), true, DetailGains{0.5f, 0.5f}, texturesRecord(6, 6, 2));
       }},
      {"empty frame",
       [] {
         const PinnedMemory<float> frame = pinnedPicture(4, 1);
         qv::stage::resampleTextures(frame.get(), true, DetailGains{0.5f, 0.5f}, texturesRecord(0, 1, 4));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::cpu::resetCounters();
    qv::lanczos::clearFaults();
    EXPECT_THROW(c.run(), std::invalid_argument);
    const qv::cpu::DeviceCounters n = qv::cpu::counters(0);
    EXPECT_EQ(n.allocations, 1);  // the test's own input
    EXPECT_EQ(n.launches, 0);
    EXPECT_EQ(qv::lanczos::calls(Site::PoolCreate), 0);
  }
}

}  // namespace
