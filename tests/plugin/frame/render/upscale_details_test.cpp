// The upscale details pipeline rendered through the plug-in ("Details only"
// enhancement, a source region inside a larger target): the enlargement on
// the exact grid against a bilinear reference with the amounts at 0, the
// row kernels each case asks for, ramps and edges, the detail term on the
// target only with zeros around it, the crop and the padding where their
// offsets put them, RGB against RGBA, grain against its bypass and across
// GPU counts, topologies and execution modes (its bands included), and the
// release of everything on every device after every injected failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/detail/splash_launch.h"
#include "gpu/grain/render_launch.h"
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

qv::RenderSettings expectRoute(FrameRender& r) { return expectPipeline(r, Pipeline::UpscaleDetails); }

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
    qv::RenderSettings s = expectRoute(r);
    s.enhanceHorizontal = s.enhanceVertical = 0.0f;
    // The geometry's own sizes: a region smaller than the size parameters
    // allow is reached here, on the pipeline itself.
    s.sourceWidth = g.sw, s.sourceHeight = g.sh, s.targetWidth = g.tw, s.targetHeight = g.th;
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
      {"target the frame", {24, 16, 13, 10, 24, 16, 5, 3, 0, 0}},
      {"padded", {30, 20, 11, 10, 24, 15, 9, 5, 3, 2}},
      {"padded, width kept (stretched)", {30, 20, 24, 10, 24, 15, 3, 5, 3, 2}},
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

// ---- the rows the GPU makes, ramps and edges -------------------------------------

// Launches of the logged work on `device` whose kernel is one of `kernels`
// (every device when `device` is -1).
int launchesOf(const std::vector<const void*>& kernels, int device = -1) {
  int n = 0;
  for (const auto& work : qv::cpu::launchLog())
    if (device < 0 || work.device == device)
      n += int(std::count(kernels.begin(), kernels.end(), work.kernel));
  return n;
}

// The rows the GPU makes, by kernel: none where the height is kept without
// a vertical amount; rows with the luma detail only with a vertical amount;
// plain linear rows for a height enlarged without one and for the way back
// of a stretched height.
TEST(UpscaleDetails, RowKernelsFollowTheHeightAndTheVerticalAmount) {
  const std::vector<const void*> detailRows = {kernelAddress(CsplashTexLV), kernelAddress(CsplashTexLVRows)};
  const std::vector<const void*> linearRows = {kernelAddress(CsplashTexLVlin), kernelAddress(CsplashLinTex),
                                               kernelAddress(CsplashLinTexRows)};
  struct Case {
    const char* name;
    int sw, sh, tw, th;
    double h, v;
    bool detail, linear;
  };
  const Case cases[] = {
      {"height kept, no vertical amount", 12, 10, 20, 10, 1.0, 0.0, false, false},
      {"height kept with a vertical amount: stretched and back", 12, 10, 20, 10, 1.0, 1.0, true, true},
      {"height enlarged, no vertical amount", 12, 10, 20, 16, 1.0, 0.0, false, true},
      {"height enlarged with a vertical amount", 12, 10, 20, 16, 0.0, 1.0, true, false},
      {"width kept and stretched, height enlarged without an amount", 20, 10, 20, 16, 1.0, 0.0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameRender r;
    qv::cpu::recordLaunches(true);
    ASSERT_EQ(r.render(24, 18, kOfxImageComponentRGBA, details(c.sw, c.sh, c.tw, c.th, c.h, c.v), detailed),
              kOfxStatOK);
    qv::cpu::recordLaunches(false);
    expectRoute(r);
    EXPECT_EQ(launchesOf(detailRows) > 0, c.detail);
    EXPECT_EQ(launchesOf(linearRows) > 0, c.linear);
    EXPECT_EQ(r.leftAllocated(), 0);
  }
}

// On an affine ramp the detail term vanishes away from the edges: both paths
// give the ramp at the mapped positions. A step edge overshoots on its
// bright side and undershoots on its dark side along an axis with an
// amount, and stays within its levels along one without.
TEST(UpscaleDetails, RampsKeepTheirSlopeAndEdgesSharpenOnBothPaths) {
  struct Case {
    const char* name;
    int tw, th;
    double h, v;
  };
  const Case cases[] = {
      {"path 1, both amounts", 18, 15, 1.0, 1.0},
      {"path 2, width kept", 12, 15, 1.0, 0.0},
      {"path 2, height kept", 18, 10, 0.0, 1.0},
  };
  const int frameW = 20, frameH = 16, sw = 12, sh = 10;
  const int cropX = 4, cropY = 3;  // the centred region
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Geometry g{frameW, frameH, sw, sh, c.tw, c.th, cropX, cropY, (frameW - c.tw) / 2, (frameH - c.th) / 2};
    const ParamValues values = details(sw, sh, c.tw, c.th, c.h, c.v);
    const auto ramp = [](double x, double y, int ch) { return 0.125 + 0.03125 * x + 0.0625 * y + 0.01 * ch; };
    FrameRender r;
    ASSERT_EQ(r.render(frameW, frameH, kOfxImageComponentRGBA, values,
                       [&](int x, int y, int ch) { return float(ramp(x, y, ch)); }),
              kOfxStatOK);
    expectRoute(r);
    const std::vector<float> out = r.output();
    const auto target = [&](const std::vector<float>& o, int x, int y, int ch) {
      return o[(std::size_t(y + g.padY) * frameW + x + g.padX) * 4 + ch];
    };
    for (int y = 0; y < c.th; ++y) {
      const double py = double(y) * sh / c.th;
      if (py < 2 || py > sh - 4) continue;  // the edges hold the first and last rows
      for (int x = 0; x < c.tw; ++x) {
        const double px = double(x) * sw / c.tw;
        if (px < 2 || px > sw - 4) continue;
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_NEAR(target(out, x, y, ch), ramp(cropX + px, cropY + py, ch), 2e-6) << x << "," << y << "," << ch;
      }
    }
    for (const bool vertical : {false, true}) {
      const bool amount = (vertical ? c.v : c.h) != 0.0;
      ASSERT_EQ(r.render(frameW, frameH, kOfxImageComponentRGBA, values,
                         [&](int x, int y, int ch) {
                           return ch == 3 ? 1.0f : ((vertical ? y - cropY : x - cropX) >= 5 ? 0.75f : 0.25f);
                         }),
                kOfxStatOK);
      const std::vector<float> edge = r.output();
      float lo = 1.0f, hi = 0.0f;
      for (int y = 0; y < c.th; ++y)
        for (int x = 0; x < c.tw; ++x) {
          lo = std::min(lo, target(edge, x, y, 1));
          hi = std::max(hi, target(edge, x, y, 1));
        }
      SCOPED_TRACE(vertical ? "rows" : "columns");
      if (amount) {
        EXPECT_LT(lo, 0.25f - 1e-3f);
        EXPECT_GT(hi, 0.75f + 1e-3f);
      } else {
        EXPECT_GE(lo, 0.25f - 1e-6f);
        EXPECT_LE(hi, 0.75f + 1e-6f);
      }
    }
  }
}

// ---- the front end and placement -------------------------------------------------

// The camera front end on both paths (a region-sized and a target-sized
// page-locked buffer): each road's kernels, in order.
TEST(UpscaleDetails, EachRoadOfTheFrontEndCropsWithItsOwnKernels) {
  for (const int sw : {11, 24}) {
    SCOPED_TRACE(sw == 24 ? "width kept and stretched" : "both enlarged");
    expectFrontEndKernelsOnEachRoad(details(sw, 10, 24, 15), Pipeline::UpscaleDetails);
  }
}


// The crop and the padding lie where their offsets put them (a margin of 5
// at 0.5 leaves 2 before and 3 after; offsets outside 0 to 1 hold the
// rectangle at the frame's edge) and the border is (0, 0, 0, 0): the padded
// render's target is, bit for bit, the render of the same region enlarged
// into a frame of the target's size.
TEST(UpscaleDetails, TheCropAndThePaddingLieWhereTheirOffsetsPutThem) {
  struct Case {
    const char* name;
    Geometry g;
    double sox, soy, tox, toy;  // the parameters (the target's placed from the far side)
  };
  const Case cases[] = {
      {"margins of 5 at 0.5", {29, 20, 11, 10, 24, 15, 9, 5, 2, 2}, 0.5, 0.5, 0.5, 0.5},
      {"offsets 0 and 1: the edges", {30, 20, 11, 10, 24, 15, 0, 10, 6, 0}, 0.0, 1.0, 0.0, 1.0},
      {"offsets outside 0 to 1 held at the edges", {30, 20, 11, 10, 24, 15, 0, 10, 0, 5}, -0.7, 1.8, 2.5, -3.0},
      {"the width kept and stretched", {29, 20, 24, 10, 24, 15, 2, 5, 2, 2}, 0.5, 0.5, 0.5, 0.5},
  };
  const ParamValues look = with(with(qv::test::kFilmHalationPitches, {{"HalationBypass", 1}}),
                                {{"SpatialEnhancement", 2}, {"HorizontalEnhancer", 1.5}, {"VerticalEnhancer", 1.0}});
  for (const Case& c : cases)
    for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << components);
      const Geometry& g = c.g;
      const int channels = std::string(components) == kOfxImageComponentRGBA ? 4 : 3;
      FrameRender r;
      ASSERT_EQ(r.render(g.frameW, g.frameH, components,
                         with(sizes(g.sw, g.sh, g.tw, g.th, c.sox, c.soy, c.tox, c.toy), look), detailed),
                kOfxStatOK);
      expectRoute(r);
      const std::vector<float> padded = r.output();
      // The region at the origin of a frame of the target's size.
      ASSERT_EQ(r.render(g.tw, g.th, components, with(sizes(g.sw, g.sh, g.tw, g.th, 0.0, 0.0), look),
                         [&](int x, int y, int ch) { return detailed(x + g.cropX, y + g.cropY, ch); }),
                kOfxStatOK);
      expectRoute(r);
      const std::vector<float> alone = r.output();
      int wrong = 0;
      for (int y = 0; y < g.frameH; ++y)
        for (int x = 0; x < g.frameW; ++x)
          for (int ch = 0; ch < channels; ++ch) {
            const float got = padded[(std::size_t(y) * g.frameW + x) * channels + ch];
            const bool inside = insideTarget(g, x, y);
            const float want =
                inside ? alone[(std::size_t(y - g.padY) * g.tw + x - g.padX) * channels + ch] : 0.0f;
            if (!qv::test::sameBits(got, want) && ++wrong <= 5)
              ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << got << " for " << want
                            << (inside ? "" : " (border)");
          }
      EXPECT_EQ(wrong, 0);
    }
}

// A proxy render (render scale 0.5, 0.25) is the full render scaled, the
// target the frame and padded into it.
TEST(UpscaleDetails, AProxyRenderIsTheFullRenderScaled) {
  expectProxyFramedAsTheFullRender({96, 64, 40, 24, 80, 48, 28, 20, 8, 8}, details(40, 24, 80, 48),
                                   Pipeline::UpscaleDetails, 0.025f);
  expectProxyFramedAsTheFullRender({96, 64, 48, 32, 96, 64, 24, 16, 0, 0}, details(48, 32, 96, 64),
                                   Pipeline::UpscaleDetails, 0.025f);
}

// PLogLin is encoded once, whatever ProcessLinear says.
TEST(UpscaleDetails, PLogLinIsNeverEncodedTwice) {
  expectPLogLinEncodedOnce({{24, 16, details(13, 10, 24, 16)}, {30, 20, details(11, 10, 24, 15)}},
                           Pipeline::UpscaleDetails);
}

// ---- grain ---------------------------------------------------------------------

// Grain launches (both kernels) on `device` in the launch log.
int grainLaunchesOn(int device) {
  return launchesOf({kernelAddress(::render_pixelR), kernelAddress(::render_variance)}, device);
}

// No launch was refused, no kernel touched memory its device may not, and
// each device's memory was released with that device current.
void expectCleanDevices() {
  for (int d = 0; d < int(qv::cpu::devices().size()); ++d) {
    const qv::cpu::DeviceCounters n = qv::cpu::counters(d);
    EXPECT_EQ(n.rejectedLaunches, 0) << "device " << d;
    EXPECT_EQ(n.accessViolations, 0) << "device " << d;
    EXPECT_EQ(n.foreignReleases, 0) << "device " << d;
  }
}

// One image from one, two and three GPUs, whichever way they reach each
// other, deferred as eager, for a colour and a luminance pattern.
TEST(UpscaleDetails, GrainIsTheSameOnEveryGpuCountTopologyAndMode) {
  const Geometry geometries[] = {{24, 16, 13, 10, 24, 16, 5, 3, 0, 0}, {30, 21, 11, 10, 24, 15, 9, 7, 3, 3}};
  for (const Geometry& g : geometries)
    for (const int pattern : {0, 2}) {
      const ParamValues values = with(with(with(details(g.sw, g.sh, g.tw, g.th), qv::test::kFilmDefaults), kGrain),
                                      {{"DispersionPattern", pattern}});
      std::vector<float> first;
      for (const int gpus : {1, 2, 3})
        for (const Topology topology : {Topology::Peer, Topology::Staging, Topology::Mixed})
          for (const bool deferred : {false, true}) {
            if (gpus == 1 && topology != Topology::Peer) continue;
            SCOPED_TRACE(testing::Message() << g.tw << "x" << g.th << ", pattern " << pattern << ", " << gpus
                                            << " GPUs, " << topologyName(topology)
                                            << (deferred ? ", deferred" : ""));
            Gpus set(gpus, topology);
            qv::test::ExecutionMode mode(deferred);
            FrameRender r;
            qv::cpu::resetCounters();
            ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, values), kOfxStatOK);
            expectRoute(r);
            expectCleanDevices();
            const std::vector<float> out = r.output();
            qv::stage::dropKeptTables();
            EXPECT_EQ(r.leftAllocated(), 0);
            if (!first.empty()) {
              EXPECT_TRUE(identical(out, first));
              continue;
            }
            first = out;
            ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, with(values, {{"GrainBypass", 1}})),
                      kOfxStatOK);
            EXPECT_FALSE(within(first, r.output(), 1e-4f)) << "the grain shows";
          }
    }
}

// A target of 1081 rows: its luminance grain in bands of 540 and 541 rows on
// two GPUs and of 360, 360 and 361 on three (a staged band's rows counted as
// they come back to the primary, a peer band written in place, each band's
// launch covering its rows) gives the one GPU's image.
TEST(UpscaleDetails, LuminanceBandsOfA1081RowTargetGiveOneImage) {
  const int tw = 10, th = 1081;
  const ParamValues values = with(with(with(details(10, 541, tw, th), qv::test::kFilmDefaults), kGrain),
                                  {{"DispersionPattern", 2}});
  struct Case {
    int gpus;
    Topology topology;
    std::vector<int> rows;  // of the primary, the second and the third
  };
  const Case cases[] = {
      {1, Topology::Peer, {1081}},
      {2, Topology::Staging, {540, 541}},
      {3, Topology::Staging, {360, 360, 361}},
      {2, Topology::Peer, {540, 541}},
      {3, Topology::Peer, {360, 360, 361}},
  };
  std::vector<float> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gpus << " GPUs, " << topologyName(c.topology));
    Gpus set(c.gpus, c.topology);
    FrameRender r;
    qv::cpu::resetCounters();
    qv::cpu::recordLaunches(true);
    ASSERT_EQ(r.render(tw + 1, th + 1, kOfxImageComponentRGBA, values), kOfxStatOK);
    qv::cpu::recordLaunches(false);
    expectRoute(r);
    expectCleanDevices();
    expectLuminanceBands(c.rows, tw, c.topology == Topology::Staging);
    const std::vector<float> out = r.output();
    qv::stage::dropKeptTables();
    EXPECT_EQ(r.leftAllocated(), 0);
    if (first.empty()) first = out;
    else EXPECT_TRUE(identical(out, first));
  }
}

// A target of one row (in a frame of one row, which holds the sizes to it)
// on several GPUs: a GPU whose band (or half of a channel) is empty launches
// no grain kernel for it, no launch is refused, and the image is the one
// GPU's, on the enlarging and the stretching path.
TEST(UpscaleDetails, AOneRowTargetLaunchesNothingForEmptyBands) {
  struct Case {
    const char* name;
    int gpus;
    ParamValues grain;
    std::array<int, 3> launches;  // grain launches on the primary, the second and the third
  };
  const Case cases[] = {
      {"luminance on two GPUs", 2, {{"DispersionPattern", 2}}, {0, 1, 0}},
      {"luminance on three GPUs", 3, {{"DispersionPattern", 2}}, {0, 0, 1}},
      {"one colour channel on two GPUs", 2, {{"StrengthGreen", 0}, {"StrengthBlue", 0}}, {0, 1, 0}},
      {"three colour channels on two GPUs", 2, {}, {1, 2, 0}},
  };
  for (const Case& c : cases)
    for (const double vertical : {0.0, 1.0}) {
      const ParamValues values =
          with(with(with(details(10, 10, 19, 10, 1.0, vertical), qv::test::kFilmDefaults), kGrain), c.grain);
      std::vector<float> one;
      {
        Gpus set(1);
        FrameRender r;
        ASSERT_EQ(r.render(21, 1, kOfxImageComponentRGBA, values), kOfxStatOK);
        one = r.output();
      }
      for (const Topology topology : {Topology::Peer, Topology::Staging}) {
        SCOPED_TRACE(testing::Message() << c.name << (vertical != 0.0 ? ", stretched" : "") << ", "
                                        << topologyName(topology));
        Gpus set(c.gpus, topology);
        FrameRender r;
        qv::cpu::resetCounters();
        qv::cpu::recordLaunches(true);
        ASSERT_EQ(r.render(21, 1, kOfxImageComponentRGBA, values), kOfxStatOK);
        qv::cpu::recordLaunches(false);
        expectRoute(r);
        expectCleanDevices();
        for (int d = 0; d < c.gpus; ++d)
          EXPECT_EQ(grainLaunchesOn(d), c.launches[std::size_t(d)]) << "device " << d;
        EXPECT_TRUE(identical(r.output(), one));
        qv::stage::dropKeptTables();
        EXPECT_EQ(r.leftAllocated(), 0);
      }
    }
}

// The first render on the peer route enables peer access, the second finds
// it enabled: neither leaves an error behind (the stages check the last
// error as they end, so one left over fails the render), and a film render
// after them succeeds with the image of a fresh set-up.
TEST(UpscaleDetails, AFilmRenderSucceedsAfterTwoPeerRouteRenders) {
  const ParamValues film = with(details(11, 10, 24, 15), qv::test::kFilmHalationPitches);
  std::vector<float> expected;
  {
    FrameRender r;
    ASSERT_EQ(r.render(30, 20, kOfxImageComponentRGBA, film), kOfxStatOK);
    expected = r.output();
  }
  for (const int gpus : {2, 3})
    for (const int pattern : {0, 2}) {
      SCOPED_TRACE(testing::Message() << gpus << " GPUs, pattern " << pattern);
      Gpus set(gpus, Topology::Peer);
      FrameRender r;
      for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(r.render(30, 20, kOfxImageComponentRGBA, with(with(film, kGrain), {{"DispersionPattern", pattern}})),
                  kOfxStatOK)
            << "peer route render " << i + 1;
        expectRoute(r);
      }
      ASSERT_EQ(r.render(30, 20, kOfxImageComponentRGBA, with(film, {{"GrainBypass", 1}})), kOfxStatOK);
      expectRoute(r);
      EXPECT_TRUE(identical(r.output(), expected));
    }
}

TEST(UpscaleDetails, GrainAtAFaintStrengthIsTheRenderWithoutIt) {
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
    expectFaintGrainIsNoGrain(c.frameW, c.frameH, with(details(c.sw, 10, 24, 16), c.film), Pipeline::UpscaleDetails);
  }
}

// ---- failures --------------------------------------------------------------------

// Every allocation failing in turn and every texture creation: the render
// fails with kOfxStatErrMemory and a persistent message, every virtual
// device holds what it held before (nothing once the instance is gone), the
// record's primary GPU is current, and the next render goes through; on one
// GPU and on several, with another GPU than the first as the primary.
TEST(UpscaleDetails, EveryFailureReleasesEverythingOnEveryDeviceAndLeavesThePrimaryCurrent) {
  struct Case {
    const char* name;
    int frameW, sw;
    const char* components;
    int gpus;
    Topology topology;
    int primary;
    ParamValues grain;
  };
  const Case cases[] = {
      {"target the frame", 17, 10, kOfxImageComponentRGB, 1, Topology::Peer, 0, {}},
      {"padded", 20, 10, kOfxImageComponentRGB, 1, Topology::Peer, 0, {}},
      {"padded, width kept", 20, 17, kOfxImageComponentRGB, 1, Topology::Peer, 0, {}},
      {"padded, three GPUs mixed, the second primary", 20, 10, kOfxImageComponentRGBA, 3, Topology::Mixed, 1, {}},
      {"padded, width kept, two GPUs staged, the second primary, luminance", 20, 17, kOfxImageComponentRGB, 2,
       Topology::Staging, 1, {{"DispersionPattern", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParamValues values =
        with(with(with(with(details(c.sw, 10, 17, 13, 1.0, 1.5), qv::test::kFilmHalationPitches), kGrain),
                  {{"SourceWidthOffset", 0.2}, {"SourceHeightOffset", 0.7}}),
             c.grain);
    Gpus set(c.gpus, c.topology, c.primary);
    {
      FrameRender r;
      const auto render = [&] { return r.render(c.frameW, 13, c.components, values); };
      EXPECT_GT(qv::test::failEachInTurn(r, qv::test::Fault::Allocation, render), 10);
      EXPECT_GT(qv::test::failEachInTurn(r, qv::test::Fault::TextureCreation, render), 1);
    }
    for (const qv::test::LiveOnDevice& live : qv::test::liveOnEachDevice())
      EXPECT_TRUE(live == qv::test::LiveOnDevice{});
  }
}

}  // namespace
