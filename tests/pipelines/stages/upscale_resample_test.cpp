// The upscale details pipeline's resampling stage on the cpu back-end: its
// tables over one period of the reduced ratio, the choice between the
// enlarging and the stretching path, the stage's pictures against a host
// bilinear reference and on ramps and edges, the row kernels it asks for,
// and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "device/cpu/control.h"
#include "pipelines/stages/upscale_resample.h"
#include "plugin/gpu/GrainTables.h"

namespace {

using qv::PinnedMemory;
using qv::RenderSettings;
using qv::stage::AxisTable;
using qv::stage::Schedule;
using qv::stage::UpscaleAmounts;
using qv::stage::UpscaleResult;

// The plug-in's shared 256 x 256 table of rounded products a x b / 255.
const unsigned char* productTable() {
  static const std::vector<unsigned char> table = [] {
    std::vector<unsigned char> t(qv::kProductTableBytes);
    qv::fillProductTable(t.data());
    return t;
  }();
  return table.data();
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

RenderSettings record(int w, int h, int tw, int th, float enhanceH, float enhanceV) {
  RenderSettings s{};
  s.sourceWidth = w;
  s.sourceHeight = h;
  s.targetWidth = tw;
  s.targetHeight = th;
  s.enhanceHorizontal = enhanceH;
  s.enhanceVertical = enhanceV;
  s.m_table = const_cast<unsigned char*>(productTable());
  return s;
}

// ---- Tables and paths ---------------------------------------------------------

TEST(UpscaleTables, OnePeriodOfTheReducedRatio) {
  struct Case {
    int source, target;
    std::vector<int> step;
    std::vector<float> fraction;
  };
  const Case cases[] = {
      {960, 1920, {0, 1}, {0.5f, 0.0f}},
      {1280, 1920, {0, 1, 1}, {2.0f / 3.0f, 1.0f / 3.0f, 0.0f}},
      {1080, 1080, {1}, {0.0f}},  // a kept axis is copied
      {7, 7, {1}, {0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
    const AxisTable t = qv::stage::upscaleTable(c.source, c.target, 0.0f, productTable());
    EXPECT_EQ(t.step, c.step);
    ASSERT_EQ(t.fraction.size(), c.fraction.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_TRUE(sameBits(t.fraction[i], c.fraction[i])) << i;
      EXPECT_EQ(t.weight[i], 0.0f) << i;
    }
  }
}

TEST(UpscaleTables, ReducedRatios) {
  struct Case {
    int source, target, p, q;
  };
  const Case cases[] = {{1280, 1920, 2, 3}, {1920, 1921, 1920, 1921}, {37, 61, 37, 61}, {5, 5, 1, 1}, {1, 9, 1, 9}};
  for (const Case& c : cases) {
    const qv::stage::ReducedRatio r = qv::stage::reduceRatio(c.source, c.target);
    EXPECT_EQ(r.source, c.p) << c.source << "/" << c.target;
    EXPECT_EQ(r.target, c.q) << c.source << "/" << c.target;
  }
  EXPECT_THROW(qv::stage::reduceRatio(0, 4), std::invalid_argument);
}

// enhanceVertical 3 makes the amount 3.4499998; the weights are the product
// table's k (255 - k) / 255 x (amount x 1/255), bit for bit.
TEST(UpscaleTables, DetailWeights) {
  const UpscaleAmounts a = qv::stage::upscaleAmounts(record(1, 1, 1, 1, 0.0f, 3.0f));
  EXPECT_TRUE(sameBits(a.vertical, 3.4499998f));
  EXPECT_EQ(a.horizontal, 0.0f);
  const AxisTable half = qv::stage::upscaleTable(960, 1920, a.vertical, productTable());
  EXPECT_TRUE(sameBits(half.weight[0], 0.86588234f));
  EXPECT_EQ(half.weight[1], 0.0f);
  const AxisTable thirds = qv::stage::upscaleTable(1280, 1920, a.vertical, productTable());
  EXPECT_TRUE(sameBits(thirds.weight[0], 0.77117646f));
  EXPECT_TRUE(sameBits(thirds.weight[1], 0.77117646f));
  EXPECT_EQ(thirds.weight[2], 0.0f);
}

// A kept axis with an amount is stretched by one sample and brought back:
// 1920 -> 1921 puts sample j >= 1 on base j - 1 at (1921 - j) / 1921, and
// 1921 -> 1920 puts sample x on base x at x / 1920 (steps of 1, one of 2 at
// the period's end).
TEST(UpscaleTables, StretchOfAKeptAxis) {
  const AxisTable out = qv::stage::upscaleTable(1920, 1921, 1.0f, productTable());
  ASSERT_EQ(out.size(), 1921u);
  int base = 0;
  for (int j = 1; j <= 1920; ++j) {
    base += out.step[std::size_t(j - 1)];
    ASSERT_EQ(base, j - 1) << j;
    ASSERT_TRUE(sameBits(out.fraction[std::size_t(j - 1)], float(1921 - j) / 1921.0f)) << j;
  }
  const AxisTable back = qv::stage::upscaleTable(1921, 1920, 0.0f, productTable());
  ASSERT_EQ(back.size(), 1920u);
  base = 0;
  for (int x = 1; x < 1920; ++x) {
    base += back.step[std::size_t(x - 1)];
    ASSERT_EQ(base, x) << x;
    ASSERT_TRUE(sameBits(back.fraction[std::size_t(x - 1)], float(x) / 1920.0f)) << x;
  }
  EXPECT_EQ(back.step.back(), 2);
  EXPECT_EQ(back.fraction.back(), 0.0f);
  EXPECT_EQ(back.weight.back(), 0.0f);
}

TEST(UpscalePath, KeptAxesWithAmountsStretch) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int w, h, tw, th;
    float eh, ev;
    int path;
  };
  const Case cases[] = {
      {"both resized", 4, 4, 8, 8, 1.0f, 1.0f, 1},
      {"height only, no horizontal amount", 8, 4, 8, 8, 0.0f, 1.0f, 1},
      {"height only, horizontal amount", 8, 4, 8, 8, 0.5f, 0.0f, 2},
      {"width only, vertical amount", 4, 8, 8, 8, 0.0f, 0.5f, 2},
      {"NaN counts as an amount", 8, 4, 8, 8, nan, 0.0f, 2},
      {"both kept, one amount missing", 8, 8, 8, 8, 1.0f, 0.0f, 1},
      {"both kept, both amounts", 8, 8, 8, 8, 1.0f, 1.0f, 2},
  };
  for (const Case& c : cases) {
    const RenderSettings s = record(c.w, c.h, c.tw, c.th, c.eh, c.ev);
    EXPECT_EQ(qv::stage::upscalePath(s, qv::stage::upscaleAmounts(s)), c.path) << c.name;
  }
}

// ---- The stage ------------------------------------------------------------------

class UpscaleResample : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::cpu::configureDevices({qv::cpu::VirtualDeviceConfig{}});
    qv::cpu::resetCounters();
  }
  void TearDown() override {
    qv::cpu::setDeferred(false);
    qv::cpu::failAllocation(0);
    qv::cpu::failTextureCreation(0);
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
  }
};

// An RGBA picture of w x h pixels, given per pixel.
template <typename F>
std::vector<float> picture(int w, int h, F value) {
  std::vector<float> p(std::size_t(w) * std::size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) p[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(c)] = value(x, y, c);
  return p;
}

struct StageRun {
  std::vector<float> target;  // targetWidth x targetHeight RGBA
  qv::stage::PassReport report;
  bool hostKept = false;      // the stage handed back its page-locked target
};

// The stage on `source` through a page-locked region buffer of the size the
// front end makes for the path.
StageRun resample(const std::vector<float>& source, const RenderSettings& s, Schedule schedule = Schedule::Batched) {
  const UpscaleAmounts a = qv::stage::upscaleAmounts(s);
  const std::size_t targetFloats = std::size_t(s.targetWidth) * std::size_t(s.targetHeight) * 4;
  PinnedMemory<float> region(qv::stage::upscalePath(s, a) == 1 ? source.size() : targetFloats);
  std::memcpy(region.get(), source.data(), source.size() * sizeof(float));
  qv::DeviceMemory<float> frame(targetFloats);
  UpscaleResult r = qv::stage::resampleUpscaleDetails(
      region, s, a, qv::stage::ImageView{frame.get(), s.targetWidth, s.targetHeight, 4}, schedule);
  EXPECT_FALSE(region);
  StageRun run;
  run.target.resize(targetFloats);
  EXPECT_EQ(cudaMemcpy(run.target.data(), frame.get(), targetFloats * sizeof(float), cudaMemcpyDefault),
            cudaSuccess);
  run.report = r.report;
  run.hostKept = static_cast<bool>(r.targetHost);
  return run;
}

float at(const std::vector<float>& p, int w, int x, int y, int c) {
  return p[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(c)];
}

// Bilinear interpolation at x' x src / tgt on both axes, edges held.
std::vector<float> bilinearReference(const std::vector<float>& src, int w, int h, int tw, int th) {
  std::vector<float> out(std::size_t(tw) * std::size_t(th) * 4);
  for (int y = 0; y < th; ++y) {
    const double py = double(y) * h / th;
    const int y0 = int(py), y1 = std::min(y0 + 1, h - 1);
    const double fy = py - y0;
    for (int x = 0; x < tw; ++x) {
      const double px = double(x) * w / tw;
      const int x0 = int(px), x1 = std::min(x0 + 1, w - 1);
      const double fx = px - x0;
      for (int c = 0; c < 4; ++c) {
        const double top = at(src, w, x0, y0, c) + fx * (at(src, w, x1, y0, c) - at(src, w, x0, y0, c));
        const double bottom = at(src, w, x0, y1, c) + fx * (at(src, w, x1, y1, c) - at(src, w, x0, y1, c));
        out[(std::size_t(y) * std::size_t(tw) + std::size_t(x)) * 4 + std::size_t(c)] = float(top + fy * (bottom - top));
      }
    }
  }
  return out;
}

TEST_F(UpscaleResample, ExactDoubleOfDyadicValues) {
  const int w = 8, h = 6;
  const std::vector<float> src = picture(w, h, [](int x, int y, int c) { return float((x * 7 + y * 13 + c * 5) % 16) / 16.0f; });
  const StageRun run = resample(src, record(w, h, 16, 12, 0.0f, 0.0f));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 4; ++c) {
        const int x0 = x / 2, y0 = y / 2, x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const float fx = x % 2 ? 0.5f : 0.0f, fy = y % 2 ? 0.5f : 0.0f;
        const float top = at(src, w, x0, y0, c) + fx * (at(src, w, x1, y0, c) - at(src, w, x0, y0, c));
        const float bottom = at(src, w, x0, y1, c) + fx * (at(src, w, x1, y1, c) - at(src, w, x0, y1, c));
        ASSERT_TRUE(sameBits(at(run.target, 16, x, y, c), top + fy * (bottom - top))) << x << "," << y << "," << c;
      }
  // The last row and column sit on the source's last (nothing lies beyond).
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(sameBits(at(run.target, 16, i, 11, c), at(run.target, 16, i, 10, c)));
  for (int i = 0; i < 12; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(sameBits(at(run.target, 16, 15, i, c), at(run.target, 16, 14, i, c)));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(at(run.target, 16, 15, 11, c), at(src, w, w - 1, h - 1, c));
  EXPECT_TRUE(run.hostKept);
}

TEST_F(UpscaleResample, AmountsZeroAreBilinearAlphaIncluded) {
  struct Case {
    int w, h, tw, th;
  };
  const Case cases[] = {{37, 23, 61, 45}, {5, 9, 13, 9}, {9, 1, 9, 4}, {1, 1, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th);
    const std::vector<float> src = picture(c.w, c.h, [](int x, int y, int ch) {
      return 0.1f + 0.8f * float((x * 31 + y * 17 + ch * 11) % 29) / 29.0f;
    });
    const StageRun run = resample(src, record(c.w, c.h, c.tw, c.th, 0.0f, 0.0f));
    const std::vector<float> ref = bilinearReference(src, c.w, c.h, c.tw, c.th);
    for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_NEAR(run.target[i], ref[i], 1e-6) << i;
  }
}

// Rows made on the GPU: one a target row of non-zero phase in the row-serial
// schedule, none when the height is kept, the same image either way.
TEST_F(UpscaleResample, RowKernelsAndSchedules) {
  struct Case {
    int w, h, tw, th;
    float eh, ev;
    long long serialLaunches;
  };
  const Case cases[] = {
      {6, 4, 9, 4, 0.0f, 0.0f, 0},   // height kept, linear
      {6, 4, 9, 4, 0.0f, 2.0f, 7},   // height kept with an amount: 4 -> 5 (4 rows), 5 -> 4 (3)
      {4, 3, 8, 6, 1.0f, 1.0f, 3},   // rows 1, 3, 5 between source rows
      {4, 3, 4, 9, 0.0f, 0.0f, 6},   // thirds: 6 of 9 rows between
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th << " " << c.eh << "/" << c.ev);
    const std::vector<float> src = picture(c.w, c.h, [](int x, int y, int ch) {
      return 0.2f + 0.6f * float((x * 5 + y * 3 + ch) % 7) / 7.0f;
    });
    const RenderSettings s = record(c.w, c.h, c.tw, c.th, c.eh, c.ev);
    const StageRun serial = resample(src, s, Schedule::RowSerial);
    const StageRun batched = resample(src, s, Schedule::Batched);
    EXPECT_EQ(serial.report.launches, c.serialLaunches);
    EXPECT_EQ(serial.report.waits, c.serialLaunches);
    EXPECT_LE(batched.report.launches, 2);
    for (std::size_t i = 0; i < serial.target.size(); ++i) ASSERT_TRUE(sameBits(serial.target[i], batched.target[i])) << i;
  }
}

// On an affine ramp the detail term vanishes away from the edges: both paths
// give the ramp at the mapped positions. A step edge with an amount
// overshoots on its bright side and undershoots on its dark side, along the
// axis that carries the amount, and stays inside its levels without one.
TEST_F(UpscaleResample, RampsKeepTheirSlopeEdgesSharpen) {
  struct Case {
    const char* name;
    int w, h, tw, th;
    float eh, ev;
  };
  const Case cases[] = {
      {"path 1, both amounts", 12, 10, 18, 15, 1.0f, 1.0f},
      {"path 2, width kept", 12, 10, 12, 15, 1.0f, 0.0f},
      {"path 2, height kept", 12, 10, 18, 10, 0.0f, 1.0f},
      {"path 2, both amounts, height kept", 12, 10, 18, 10, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderSettings s = record(c.w, c.h, c.tw, c.th, c.eh, c.ev);
    const std::vector<float> ramp =
        picture(c.w, c.h, [](int x, int y, int ch) { return 0.125f + 0.03125f * float(x) + 0.0625f * float(y) + 0.01f * float(ch); });
    const StageRun r = resample(ramp, s);
    for (int y = 0; y < c.th; ++y) {
      const double py = double(y) * c.h / c.th;
      if (py < 2 || py > c.h - 4) continue;  // the edges hold the first and last rows (two
                                             // apart on a stretched axis)
      for (int x = 0; x < c.tw; ++x) {
        const double px = double(x) * c.w / c.tw;
        if (px < 2 || px > c.w - 4) continue;
        for (int ch = 0; ch < 4; ++ch) {
          // Rows made with the vertical detail take alpha from their base
          // row (checked on the enlarging path; the stretch blends it again).
          double ry = py;
          if (ch == 3 && c.ev != 0.0f) {
            if (c.th == c.h) continue;
            ry = std::floor(py);
          }
          ASSERT_NEAR(at(r.target, c.tw, x, y, ch), 0.125 + 0.03125 * px + 0.0625 * ry + 0.01 * ch, 2e-6)
              << x << "," << y << "," << ch;
        }
      }
    }
    for (const bool vertical : {false, true}) {
      const bool amount = vertical ? c.ev != 0.0f : c.eh != 0.0f;
      const std::vector<float> edge = picture(c.w, c.h, [&](int x, int y, int ch) {
        return ch == 3 ? 1.0f : ((vertical ? y : x) >= 5 ? 0.75f : 0.25f);
      });
      const StageRun e = resample(edge, s);
      float lo = 1.0f, hi = 0.0f;
      for (int y = 0; y < c.th; ++y)
        for (int x = 0; x < c.tw; ++x) {
          lo = std::min(lo, at(e.target, c.tw, x, y, 1));
          hi = std::max(hi, at(e.target, c.tw, x, y, 1));
        }
      if (amount) {
        EXPECT_LT(lo, 0.25f - 1e-3f) << (vertical ? "rows" : "columns");
        EXPECT_GT(hi, 0.75f + 1e-3f) << (vertical ? "rows" : "columns");
      } else {
        EXPECT_GE(lo, 0.25f - 1e-6f) << (vertical ? "rows" : "columns");
        EXPECT_LE(hi, 0.75f + 1e-6f) << (vertical ? "rows" : "columns");
      }
    }
  }
}

// Every allocation of the stage, failing in turn: it leaves by
// std::bad_alloc with nothing allocated (the region included), until the run
// goes through with the image of an undisturbed run.
TEST_F(UpscaleResample, FailingAllocationsLeaveNothingBehind) {
  const RenderSettings cases[] = {record(5, 4, 9, 7, 1.0f, 1.0f), record(5, 4, 5, 7, 1.0f, 0.5f)};
  for (const RenderSettings& s : cases) {
    SCOPED_TRACE(testing::Message() << "target width " << s.targetWidth);
    const std::vector<float> src = picture(s.sourceWidth, s.sourceHeight, [](int x, int y, int ch) { return 0.1f * float((x + 2 * y + ch) % 9); });
    const StageRun expected = resample(src, s);
    int failures = 0;
    for (long long k = 1;; ++k) {
      ASSERT_LT(k, 30);
      qv::cpu::failAllocation(k);
      bool thrown = false;
      StageRun run;
      try {
        run = resample(src, s);
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      qv::cpu::failAllocation(0);
      EXPECT_EQ(qv::cpu::liveAllocations(), 0) << k;
      EXPECT_EQ(cudaGetLastError(), cudaSuccess);
      if (!thrown) {
        for (std::size_t i = 0; i < run.target.size(); ++i) ASSERT_TRUE(sameBits(run.target[i], expected.target[i]));
        break;
      }
      ++failures;
    }
    EXPECT_GE(failures, 4);  // region, array, the target or stretched picture, the frame
  }
}

TEST_F(UpscaleResample, RefusesSizesItCannotWork) {
  PinnedMemory<float> small(4 * 4 * 4);
  qv::DeviceMemory<float> frame(4 * 8 * 4);
  const qv::stage::ImageView target{frame.get(), 4, 8, 4};
  const RenderSettings shrink = record(4, 4, 3, 8, 0.0f, 0.0f);
  EXPECT_THROW(qv::stage::resampleUpscaleDetails(small, shrink, qv::stage::upscaleAmounts(shrink), target), std::invalid_argument);
  // The stretching path builds the target in the region's buffer.
  const RenderSettings kept = record(4, 4, 4, 8, 1.0f, 0.0f);
  EXPECT_THROW(qv::stage::resampleUpscaleDetails(small, kept, qv::stage::upscaleAmounts(kept), target), std::invalid_argument);
  // A target frame of another size.
  const RenderSettings fine = record(4, 4, 8, 8, 0.0f, 0.0f);
  EXPECT_THROW(qv::stage::resampleUpscaleDetails(small, fine, qv::stage::upscaleAmounts(fine), target),
               std::invalid_argument);
  EXPECT_TRUE(small);
  EXPECT_EQ(qv::cpu::counters(0).launches, 0);
}

}  // namespace
