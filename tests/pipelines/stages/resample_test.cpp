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

namespace {

using qv::PinnedMemory;
using qv::RenderSettings;
using qv::lanczos::Site;
using qv::stage::DetailGains;
using qv::stage::PinnedImage;

// The 256 x 256 product table: a x b / 255, rounded.
const unsigned char* productTable() {
  static const std::vector<unsigned char> table = [] {
    std::vector<unsigned char> t(256 * 256);
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) t[a * 256 + b] = static_cast<unsigned char>(std::lround(a * b / 255.0));
    return t;
  }();
  return table.data();
}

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
  s.m_table = const_cast<unsigned char*>(productTable());
  return s;
}

RenderSettings texturesRecord(int w, int h, int channels) {
  RenderSettings s{};
  s.frameWidth = s.sourceWidth = s.targetWidth = w;
  s.frameHeight = s.sourceHeight = s.targetHeight = h;
  s.componentCount = channels;
  s.grainBypass = true;
  s.m_table = const_cast<unsigned char*>(productTable());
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
  for (const Case c : {Case{19, 11, 7, 5}, Case{40, 9, 16, 3}, Case{41, 70, 40, 33}, Case{5, 5, 1, 1}}) {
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
    ASSERT_EQ(target.pixels.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(sameBits(target.get()[i], expected[i])) << i;

    const qv::cpu::DeviceCounters n = qv::cpu::counters(0);
    EXPECT_EQ(n.launches, 0);
    EXPECT_EQ(n.livePinned, 1);  // the target staging image only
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

// ---- The detail pass against the host reference ---------------------------------

// One axis's tables for N output samples and gain A: integer step, fraction
// and detail weight per entry, entry k - 1 describing output sample k.
struct AxisTable {
  std::vector<int> step;
  std::vector<float> fraction;
  std::vector<float> weight;
};

AxisTable axisTable(int n, float gain, const unsigned char* product) {
  AxisTable t;
  long long r = 0;
  for (int i = 0; i < n; ++i) {
    const long long q = (r + n + 1) / n;
    r = (r + n + 1) % n;
    const float f = float(r) / float(n);
    const int e = int(f * 255.0f);
    t.step.push_back(int(q));
    t.fraction.push_back(f);
    t.weight.push_back(float(product[e * 256 + (255 - e)]) * (gain * (1.0f / 255.0f)));
  }
  return t;
}

// The detail term of one sample from its four neighbours a, b, c, d along an
// axis (b and c enclose it, at fraction f from b) for channels 0 to 2: the
// interpolated values L, the curvatures, and the luma detail added to each.
// The fourth channel, when there is one, is the caller's.
void detailSample(const double a[3], const double b[3], const double c[3], const double d[3], double f, double w,
                  double out[3]) {
  double L[3], q[3];
  for (int k = 0; k < 3; ++k) {
    L[k] = b[k] + f * (c[k] - b[k]);
    q[k] = 0.5 * ((b[k] - a[k]) + (c[k] - d[k]));
  }
  const double Y = 0.25 * L[0] + 0.5 * L[1] + 0.25 * L[2];
  const double Co = 0.5 * L[0] - 0.5 * L[2];
  const double Cg = 0.5 * L[1] - 0.25 * L[0] - 0.25 * L[2];
  const double Yd = Y + w * (0.25 * L[0] * q[0] + 0.5 * L[1] * q[1] + 0.25 * L[2] * q[2]);
  out[0] = Yd + Co - Cg;
  out[1] = Yd + Cg;
  out[2] = Yd - Co - Cg;
}

// The host reference of the detail pass: the resized image (tw or tw + 1
// columns, th or th + 1 rows) mapped onto tw x th. Rows first: output row 0
// is resized row 0; row k reads rows k - 1 .. k + 2 at fraction k / th, its
// fourth channel from row k. Then each row's columns the same way, the fourth
// channel interpolated with its own detail. A neighbour beyond the last
// sample repeats the last sample.
std::vector<double> reference(const PinnedImage& r, int tw, int th, const DetailGains& g) {
  const int c = r.channels, W = r.width, H = r.height;
  const unsigned char* product = productTable();
  // Vertical pass: th rows of W pixels.
  std::vector<double> rows(std::size_t(th) * W * c);
  const AxisTable vt = axisTable(th, g.vertical, product);
  auto resized = [&](int x, int y, int k) { return double(r.row(std::min(y, H - 1))[x * c + k]); };
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < W; ++x) {
      double* o = &rows[(std::size_t(y) * W + x) * c];
      if (y == 0 || g.vertical == 0.0f) {
        for (int k = 0; k < c; ++k) o[k] = resized(x, y, k);
        continue;
      }
      double p[4][3];
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k) p[j][k] = resized(x, y - 1 + j, k);
      detailSample(p[0], p[1], p[2], p[3], vt.fraction[y - 1], vt.weight[y - 1], o);
      if (c == 4) o[3] = resized(x, y, 3);
    }
  // Horizontal pass.
  std::vector<double> out(std::size_t(tw) * th * c);
  const AxisTable ht = axisTable(tw, g.horizontal, product);
  for (int y = 0; y < th; ++y) {
    auto v = [&](int x, int k) { return rows[(std::size_t(y) * W + std::min(x, W - 1)) * c + k]; };
    for (int x = 0; x < tw; ++x) {
      double* o = &out[(std::size_t(y) * tw + x) * c];
      if (x == 0 || g.horizontal == 0.0f) {
        for (int k = 0; k < c; ++k) o[k] = v(x, k);
        continue;
      }
      const double f = ht.fraction[x - 1], w = ht.weight[x - 1];
      double p[4][4];
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < c; ++k) p[j][k] = v(x - 1 + j, k);
      detailSample(p[0], p[1], p[2], p[3], f, w, o);
      if (c == 4) {
        const double L = p[1][3] + f * (p[2][3] - p[1][3]);
        o[3] = L + w * 0.5 * ((p[1][3] - p[0][3]) + (p[2][3] - p[3][3]));
      }
    }
  }
  return out;
}

struct DetailCase {
  int w, h, c;
  float gainH, gainV;  // textures form: the gains; downscale form: the amounts
  bool downscale;
};

void PrintTo(const DetailCase& d, std::ostream* os) {
  *os << (d.downscale ? "downscale " : "textures ") << d.w << "x" << d.h << "x" << d.c << " (" << d.gainH << ", "
      << d.gainV << ")";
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
      for (const int c : {3, 4}) cases.push_back({size.w, size.h, c, g[0], g[1], false});
      cases.push_back({size.w, size.h, 4, g[0], g[1], true});
    }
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
  if (d.downscale) {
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
    run.out.assign(target.get(), target.get() + target.pixels.size());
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
                           return std::string(d.downscale ? "Downscale" : "Textures") + std::to_string(d.w) + "x" +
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
        images[deferred].assign(target.get(), target.get() + target.pixels.size());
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
    return std::vector<float>(target.get(), target.get() + target.pixels.size());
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
       [](Form) { return 3; }},  // the two images and the resize specification
      {"page-locked memory and arrays", [](long long k) { qv::cpu::failAllocation(k); },
       [] { qv::cpu::failAllocation(0); },
       [](Form f) { return f == Form::DownscalePlain ? 1 : 3; }},  // resized image, then the detail pass's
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
        try {
          out = runForm(form, [&] { kind.fail(k); });
        } catch (const std::bad_alloc&) {
          thrown = true;
        }
        kind.off();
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
