// The upscale details pipeline rendered through the plug-in ("Details only"
// enhancement, a source region inside a larger target): the enlargement on
// the exact grid against a bilinear reference with the amounts at 0, the
// detail term on the target only with zeros around it, RGB against RGBA,
// grain against its bypass and across GPUs and execution modes, and the
// release of everything on every injected failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/shared_tables.h"
#include "tests/gpu/device_buffer.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/region_render.h"

namespace {

using qv::Pipeline;
using qv::test::FrameRender;
using qv::test::ParamValues;
using namespace qv::test::region;

ParamValues details(int sw, int sh, int tw, int th, double h = 1.0, double v = 1.0) {
  return with(sizes(sw, sh, tw, th), {{"SpatialEnhancement", 2}, {"HorizontalEnhancer", h}, {"VerticalEnhancer", v}});
}

void expectRoute(FrameRender& r, qv::RenderSettings* settings = nullptr) {
  const auto calls = r.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(Pipeline::UpscaleDetails));
  if (settings) *settings = calls[0].settings;
}

// The plug-in routes a render here only with an amount set; the record of
// such a render, with both amounts set to 0, runs the pipeline itself on a
// frame of our own (every other stage neutral).
struct Direct {
  Geometry g;
  std::vector<float> frame, out;
  explicit Direct(const Geometry& geometry) : g(geometry) {}
  template <typename F>
  void run(F value) {
    FrameRender r;
    ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, details(g.sw, g.sh, g.tw, g.th, 0.5, 0.5)),
              kOfxStatOK);
    qv::RenderSettings s{};
    expectRoute(r, &s);
    s.enhanceHorizontal = s.enhanceVertical = 0.0f;
    frame.assign(std::size_t(g.frameW) * g.frameH * 4, 0.0f);
    for (int y = 0; y < g.frameH; ++y)
      for (int x = 0; x < g.frameW; ++x)
        for (int c = 0; c < 4; ++c) frame[(std::size_t(y) * g.frameW + x) * 4 + c] = value(x, y, c);
    out.assign(frame.size(), -1.0f);
    const int before = qv::cpu::liveAllocations();
    render_pipeline_upscale_details(frame.data(), out.data(), s, {});
    EXPECT_EQ(qv::cpu::liveAllocations(), before);
  }
  float region(int x, int y, int c) const { return frame[(std::size_t(y + g.cropY) * g.frameW + x + g.cropX) * 4 + c]; }
  float target(int x, int y, int c) const { return out[(std::size_t(y + g.padY) * g.frameW + x + g.padX) * 4 + c]; }
  void expectZeroBorder() const {
    for (int y = 0; y < g.frameH; ++y)
      for (int x = 0; x < g.frameW; ++x)
        if (!insideTarget(g, x, y))
          for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(qv::test::sameBits(out[(std::size_t(y) * g.frameW + x) * 4 + c], 0.0f)) << x << "," << y;
  }
};

// An 8 x 6 region of dyadic values doubled: the target's even pixels are the
// region's, the odd ones the exact midpoints, the last row and column the
// region's last.
TEST(UpscaleDetails, ExactDoubleOfARegion) {
  Direct d(Geometry{20, 14, 8, 6, 16, 12, 6, 4, 2, 1});
  d.run([](int x, int y, int c) { return float((x * 3 + y * 5 + c * 7) % 32) / 32.0f; });
  d.expectZeroBorder();
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 4; ++c) {
        const int x0 = x / 2, y0 = y / 2, x1 = std::min(x0 + 1, 7), y1 = std::min(y0 + 1, 5);
        const float top = x % 2 ? 0.5f * (d.region(x0, y0, c) + d.region(x1, y0, c)) : d.region(x0, y0, c);
        const float bottom = x % 2 ? 0.5f * (d.region(x0, y1, c) + d.region(x1, y1, c)) : d.region(x0, y1, c);
        ASSERT_EQ(d.target(x, y, c), y % 2 ? 0.5f * (top + bottom) : top) << x << "," << y << "," << c;
      }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(d.target(15, 11, c), d.region(7, 5, c));
}

// With the amounts at 0 the target is bilinear on x' -> x' x source / target
// (no centre alignment, edges held), alpha included.
TEST(UpscaleDetails, AmountsZeroAreBilinearOnTheExactGrid) {
  Direct d(Geometry{67, 49, 37, 23, 61, 45, 15, 13, 3, 2});
  d.run([](int x, int y, int c) { return 0.05f + 0.9f * std::fabs(std::sin(0.37f * float(x) + 0.23f * float(y) + float(c))); });
  d.expectZeroBorder();
  for (int y = 0; y < 45; ++y) {
    const double py = double(y) * 23 / 45;
    const int y0 = int(py), y1 = std::min(y0 + 1, 22);
    for (int x = 0; x < 61; ++x) {
      const double px = double(x) * 37 / 61;
      const int x0 = int(px), x1 = std::min(x0 + 1, 36);
      for (int c = 0; c < 4; ++c) {
        const double top = d.region(x0, y0, c) + (px - x0) * (d.region(x1, y0, c) - d.region(x0, y0, c));
        const double bottom = d.region(x0, y1, c) + (px - x0) * (d.region(x1, y1, c) - d.region(x0, y1, c));
        ASSERT_NEAR(d.target(x, y, c), top + (py - y0) * (bottom - top), 1e-6) << x << "," << y << "," << c;
      }
    }
  }
}

// The detail term changes the target and nothing else; the RGB render's
// colour is the RGBA render's, on both paths and both halves.
TEST(UpscaleDetails, DetailOnTheTargetOnlyAndRgbIsTheRgbaColour) {
  struct Case {
    const char* name;
    Geometry g;
  };
  const Case cases[] = {
      {"target the frame", {24, 16, 13, 9, 24, 16, 5, 3, 0, 0}},
      {"padded", {30, 20, 11, 7, 24, 15, 9, 6, 3, 2}},
      {"padded, width kept (stretched)", {30, 20, 24, 7, 24, 15, 3, 6, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Geometry& g = c.g;
    const ParamValues enhanced = with(details(g.sw, g.sh, g.tw, g.th, 2.0, 1.0), qv::test::kFilmHalationPitches);
    FrameRender r;
    ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, enhanced, detailed), kOfxStatOK);
    expectRoute(r);
    const std::vector<float> rgba = r.output();
    ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGB, enhanced, detailed), kOfxStatOK);
    expectRoute(r);
    const std::vector<float> rgb = r.output();
    ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, with(enhanced, {{"HorizontalEnhancer", 0.01}, {"VerticalEnhancer", 0.01}}), detailed), kOfxStatOK);
    const std::vector<float> faint = r.output();
    EXPECT_EQ(r.leftAllocated(), 0);
    std::size_t changed = 0;
    for (std::size_t p = 0; p < rgba.size() / 4; ++p) {
      const int x = int(p % g.frameW), y = int(p / g.frameW);
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_TRUE(qv::test::sameBits(rgb[p * 3 + ch], rgba[p * 4 + ch])) << x << "," << y << " channel " << ch;
        if (!insideTarget(g, x, y))
          ASSERT_TRUE(qv::test::sameBits(rgba[p * 4 + ch], 0.0f)) << x << "," << y;
        else
          changed += std::fabs(rgba[p * 4 + ch] - faint[p * 4 + ch]) > 1e-4f;
      }
    }
    EXPECT_GT(changed, std::size_t(g.tw * g.th));
  }
}

// ---- grain ---------------------------------------------------------------------

TEST(UpscaleDetails, GrainIsTheSameOnOneTwoAndThreeGpusDeferredAsEager) {
  for (const Geometry& g : {Geometry{24, 16, 13, 9, 24, 16, 5, 3, 0, 0}, Geometry{30, 21, 11, 7, 24, 15, 9, 7, 3, 3}}) {
    const ParamValues values = with(with(details(g.sw, g.sh, g.tw, g.th), qv::test::kFilmDefaults), kGrain);
    std::vector<float> first;
    for (int gpus : {1, 2, 3})
      for (bool deferred : {false, true}) {
        SCOPED_TRACE(testing::Message() << g.tw << "x" << g.th << ", " << gpus << " GPUs, deferred " << deferred);
        FrameRender r;  // before the GPUs: its construction sets the slots
        Gpus set(gpus);
        qv::test::ExecutionMode mode(deferred);
        ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, values), kOfxStatOK);
        expectRoute(r);
        const std::vector<float> out = r.output();
        qv::stage::dropKeptTables();
        EXPECT_EQ(r.leftAllocated(), 0);
        if (first.empty()) {
          first = out;
          continue;
        }
        ASSERT_EQ(out.size(), first.size());
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(qv::test::sameBits(out[i], first[i])) << i;
      }
  }
}

TEST(UpscaleDetails, GrainAtAFaintStrengthIsTheRenderWithoutIt) {
  const ParamValues faint =
      with(kGrain, {{"StrengthRGB", 1e-5}, {"StrengthRed", 1e-5}, {"StrengthGreen", 1e-5}, {"StrengthBlue", 1e-5}});
  struct Case {
    const char* name;
    int frameW, frameH, sw;
    ParamValues film;
  };
  const Case cases[] = {
      {"target the frame, film", 24, 16, 11, qv::test::kFilmDefaults},
      {"padded, halation and pitches", 30, 20, 11, qv::test::kFilmHalationPitches},
      {"padded, width kept", 30, 20, 24, qv::test::kFilmDefaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParamValues base = with(details(c.sw, 7, 24, 16), c.film);
    FrameRender r;
    ASSERT_EQ(r.render(c.frameW, c.frameH, kOfxImageComponentRGBA, with(base, faint)), kOfxStatOK);
    expectRoute(r);
    const std::vector<float> grained = r.output();
    ASSERT_EQ(r.render(c.frameW, c.frameH, kOfxImageComponentRGBA, with(base, {{"GrainBypass", 1}})), kOfxStatOK);
    const std::vector<float> plain = r.output();
    for (std::size_t i = 0; i < plain.size(); ++i)
      ASSERT_NEAR(grained[i], plain[i], 1e-4f * std::fmax(1.0f, std::fabs(plain[i]))) << i;
    qv::stage::dropKeptTables();
  }
}

// ---- failures --------------------------------------------------------------------

// Every allocation failing in turn: the render fails with a persistent
// message, nothing stays allocated, and the next render goes through.
TEST(UpscaleDetails, EveryFailureReleasesEverything) {
  struct Case {
    const char* name;
    int frameW, sw;
  };
  for (const Case& c : {Case{"target the frame", 17, 9}, Case{"padded", 20, 9}, Case{"padded, width kept", 20, 17}}) {
    SCOPED_TRACE(c.name);
    const ParamValues values =
        with(with(with(details(c.sw, 8, 17, 13, 1.0, 1.5), qv::test::kFilmHalationPitches), kGrain),
             {{"SourceWidthOffset", 0.2}, {"SourceHeightOffset", 0.7}});
    FrameRender r;
    int failures = 0;
    for (long long k = 1;; ++k) {
      SCOPED_TRACE(k);
      qv::cpu::failAllocation(k);
      const OfxStatus status = r.render(c.frameW, 13, kOfxImageComponentRGB, values);
      qv::cpu::failAllocation(0);
      qv::stage::dropKeptTables();
      EXPECT_EQ(r.leftAllocated(), 0);
      if (status == kOfxStatOK) break;
      ++failures;
      EXPECT_EQ(status, kOfxStatErrMemory);
      EXPECT_TRUE(persistentMessage(r));
      ASSERT_LT(k, 600);
    }
    EXPECT_GT(failures, 10);
  }
}

}  // namespace
