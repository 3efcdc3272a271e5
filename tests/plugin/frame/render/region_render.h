#pragma once
// What the renders of a source region resized to a target share: the sizes
// by parameter, the Lanczos-3 reference of the resized region placed in the
// frame, a detailed chart, the render controls (render_controls.h) under
// short names, the front end's kernels on each road, the luminance grain's
// bands, grain of no visible effect against its bypass, and the check that
// every failure releases everything.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/exposure_launch.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/soft_clip_launch.h"
#include "gpu/film/halation_launch.h"
#include "gpu/grain/render_launch.h"
#include "lanczos/control.h"
#include "pipelines/stages/shared_tables.h"
#include "pipelines/stages/work.h"
#include "plugin/SharedRecord.h"
#include "tests/platform/lanczos/lanczos_reference.h"
#include "tests/plugin/frame/render/frame_render.h"
#include "tests/plugin/frame/render/render_controls.h"

namespace qv::test::region {

// The source region and the target sized by the parameters; the target's
// offset parameters place it from the far side (the record holds 1 - value).
inline ParamValues sizes(int sw, int sh, int tw, int th, double sox = 0.5, double soy = 0.5, double tox = 0.5,
                         double toy = 0.5) {
  return {{"InResolution", 1},        {"OutResolution", 1},        {"SourceWidth", sw},
          {"SourceHeight", sh},       {"TargetWidth", tw},         {"TargetHeight", th},
          {"SourceWidthOffset", sox}, {"SourceHeightOffset", soy}, {"TargetWidthOffset", tox},
          {"TargetHeightOffset", toy}};
}

struct Geometry {
  int frameW, frameH, sw, sh, tw, th;
  int cropX, cropY, padX, padY;  // what the offsets must give
};

// The expected frame: the region at (cropX, cropY) of the source, resized
// to the target and placed at (padX, padY); 0 everywhere else.
inline std::vector<double> expectedFrame(qv::test::FrameRender& r, const Geometry& g, int channels) {
  std::vector<double> frame(std::size_t(g.frameW) * g.frameH * channels, 0.0);
  for (int y = 0; y < g.th; ++y)
    for (int x = 0; x < g.tw; ++x)
      for (int c = 0; c < channels; ++c) {
        double v = 0.0;
        for (const auto& ty : qv::test::lanczosTaps(y, g.sh, g.th))
          for (const auto& tx : qv::test::lanczosTaps(x, g.sw, g.tw))
            v += ty.weight * tx.weight * r.source().at(tx.index + g.cropX, ty.index + g.cropY, c);
        frame[(std::size_t(y + g.padY) * g.frameW + x + g.padX) * channels + c] = v;
      }
  return frame;
}

inline bool insideTarget(const Geometry& g, int x, int y) {
  return x >= g.padX && x < g.padX + g.tw && y >= g.padY && y < g.padY + g.th;
}

// The render's output against expectedFrame: within 1e-5 on the target,
// exactly +0 around it.
inline void expectPlaced(const std::vector<float>& out, const std::vector<double>& expected, const Geometry& g,
                         int channels) {
  ASSERT_EQ(out.size(), expected.size());
  int wrong = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t p = i / channels;
    const int x = int(p % g.frameW), y = int(p / g.frameW);
    const bool inside = insideTarget(g, x, y);
    const bool ok = inside ? std::fabs(out[i] - expected[i]) <= 1e-5 : out[i] == 0.0f && !std::signbit(out[i]);
    if (!ok && ++wrong <= 5)
      ADD_FAILURE() << "pixel " << x << "," << y << " channel " << i % channels << ": " << out[i] << " for "
                    << expected[i] << (inside ? "" : " (border)");
  }
  EXPECT_EQ(wrong, 0);
}

// A chart with detail in both directions, so that a shifted crop shows.
inline float detailed(int x, int y, int c) {
  return 0.3f + 0.25f * std::sin(0.9f * float(x) + 0.4f * float(c)) + 0.2f * std::cos(0.7f * float(y) + float(x % 3));
}

using qv::Pipeline;
using qv::test::expectPipeline;
using qv::test::Gpus;
using qv::test::identical;
using qv::test::persistentMessage;
using qv::test::Topology;
using qv::test::topologyName;
using qv::test::with;
using qv::test::within;
inline const ParamValues& kGrain = qv::test::kQuickGrain;
inline const ParamValues& kFaintGrain = qv::test::kFaintQuickGrain;

// The render of `values` through `pipeline`, RGBA and RGB, of the detailed
// chart against expectedFrame: the region resized and placed in the frame.
inline void expectResizedAndPlaced(const Geometry& g, const ParamValues& values, Pipeline pipeline) {
  for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
    SCOPED_TRACE(components);
    qv::test::FrameRender r;
    ASSERT_EQ(r.render(g.frameW, g.frameH, components, values, detailed), kOfxStatOK);
    expectPipeline(r, pipeline);
    const int channels = std::string(components) == kOfxImageComponentRGBA ? 4 : 3;
    const std::vector<float> out = r.output();
    expectPlaced(out, expectedFrame(r, g, channels), g, channels);
    EXPECT_EQ(r.leftAllocated(), 0);
  }
}

// A kernel's address as the launch log records it.
template <typename K>
const void* kernelAddress(K* kernel) {
  return reinterpret_cast<const void*>(kernel);
}

// The front end's kernels in a frame of frameW x frameH through `pipeline`
// with `resize` (the sizes, and the enhancement where it has one): each case
// of the compression road crops the region with its own kernels (the
// exposure as a gain inside them), after halation on the frame and with no
// exposure kernel on the frame; the plain road exposes the frame first, then
// halates it.
inline void expectFrontEndKernelsOnEachRoad(const ParamValues& resize, Pipeline pipeline, int frameW = 30,
                                            int frameH = 20) {
  const ParamValues linear = {{"InputGamut", 0}, {"HDRcomp", 1}, {"Exposure", 0.3}, {"HalationBypass", 0}};
  const ParamValues camera = {{"SoftClips", 1}, {"CameraHighlightsCeiling", 0.8}};
  const ParamValues negative = {{"VozoBypass", 0}, {"VozoHighlightCeiling", 0.85}};
  const void* halation = kernelAddress(halation_init);  // the halation helper's first kernel
  struct Case {
    const char* name;
    ParamValues values;
    std::vector<const void*> kernels;  // in order (null: the frame's exposure)
  };
  const Case cases[] = {
      {"camera and negative clips",
       with(with(linear, camera), negative),
       {halation, kernelAddress(Softclips_CropKernelRGBA_lin_gam), kernelAddress(Softclips_compress_rec709)}},
      {"camera clip only",
       with(linear, camera),
       {halation, kernelAddress(Softclips_CropKernelRGBA_compress_rec709_lin_gam)}},
      {
          "negative clip only",
          with(linear, negative),
          {halation, kernelAddress(Softclips_CropKernelRGBA_compress_rec709_lin_gam)},
      },
      {"no soft clip", linear, {halation, kernelAddress(CropKernelRGBA_compress_rec709_lin_gam)}},
      {
          "no soft clip, no exposure",
          with(linear, {{"Exposure", 0.0}}),
          {halation, kernelAddress(CropKernelRGBA_compress_rec709)},
      },
      {"a log input takes the plain road: the frame exposed by the exposure "
       "mode",
       with(with(linear, camera), {{"InputGamut", 11}}),
       {nullptr, halation, kernelAddress(Softclips_CropKernelRGBA)}},
      {"a linear input without compensation takes the plain road", with(with(linear, camera), {{"HDRcomp", 0}}),
       {nullptr, halation, kernelAddress(Softclips_CropKernelRGBA)}},
  };
  const std::vector<const void*> all = {halation,
                                        kernelAddress(Softclips_CropKernelRGBA_lin_gam),
                                        kernelAddress(Softclips_compress_rec709),
                                        kernelAddress(Softclips_CropKernelRGBA_compress_rec709_lin_gam),
                                        kernelAddress(CropKernelRGBA_compress_rec709_lin_gam),
                                        kernelAddress(CropKernelRGBA_compress_rec709),
                                        kernelAddress(exposure_linear_gamma),
                                        kernelAddress(exposure_log),
                                        kernelAddress(Softclips_CropKernelRGBA),
                                        kernelAddress(CropKernelRGBA)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::test::FrameRender r;
    qv::cpu::recordLaunches(true);
    ASSERT_EQ(r.render(frameW, frameH, kOfxImageComponentRGBA, with(resize, c.values)), kOfxStatOK);
    const auto launches = qv::cpu::launchLog();
    qv::cpu::recordLaunches(false);
    const auto calls = r.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pipeline, pipeline);
    EXPECT_EQ(r.leftAllocated(), 0);
    std::vector<const void*> expected = c.kernels;
    if (!expected[0])
      expected[0] =
          calls[0].settings.exposureMode == 2 ? kernelAddress(exposure_log) : kernelAddress(exposure_linear_gamma);
    std::vector<const void*> seen;
    for (const auto& l : launches)
      for (const void* k : all)
        if (l.kernel == k) seen.push_back(k);
    EXPECT_EQ(seen, expected);
  }
}

// The luminance grain's bands in the last render (its launches logged, the
// counters reset before it), the rows of each GPU by slot with the primary
// as device 0: each GPU renders its band in one launch whose grid covers its
// rows (one GPU: the launch of every plane); a staged band comes back to the primary as its rows' bytes (`width`
// floats a row), a band written in place sends nothing back.
inline void expectLuminanceBands(const std::vector<int>& rows, int width, bool staged) {
  std::vector<int> renders(rows.size(), 0);
  for (const auto& l : qv::cpu::launchLog()) {
    if (l.kernel != kernelAddress(::render_pixelR) && l.kernel != kernelAddress(::render_variance) &&
        l.kernel != kernelAddress(::render_channels))
      continue;
    ASSERT_LT(std::size_t(l.device), rows.size()) << "a grain launch on a GPU without a band";
    ++renders[std::size_t(l.device)];
    EXPECT_EQ(l.grid.y, (unsigned(rows[std::size_t(l.device)]) + l.block.y - 1) / l.block.y)
        << "the band of GPU " << l.device;
  }
  for (std::size_t slot = 0; slot < rows.size(); ++slot) {
    EXPECT_EQ(renders[slot], 1) << "GPU " << slot;
    if (slot > 0)
      EXPECT_EQ(qv::cpu::counters(int(slot)).bytesPeer, staged ? (long long)rows[slot] * width * 4 : 0)
          << "GPU " << slot;
  }
}

// Grain of no visible effect gives, within 1e-4 (relative above 1), the
// render with the grain bypassed: `base` rendered both ways through
// `pipeline` on an RGBA frame.
inline void expectFaintGrainIsNoGrain(int frameW, int frameH, const ParamValues& base, Pipeline pipeline) {
  qv::test::FrameRender r;
  ASSERT_EQ(r.render(frameW, frameH, kOfxImageComponentRGBA, with(base, kFaintGrain)), kOfxStatOK);
  expectPipeline(r, pipeline);
  const std::vector<float> grained = r.output();
  ASSERT_EQ(r.render(frameW, frameH, kOfxImageComponentRGBA, with(base, {{"GrainBypass", 1}})), kOfxStatOK);
  EXPECT_TRUE(within(grained, r.output(), 1e-4f));
  qv::stage::dropKeptTables();
}

// PLogLin (InputGamut 3) is left in its encoding by the crop and by the
// decode before the pitches: with ProcessLinear on, the render must be the
// one with it off (the picture is never encoded a second time), with every
// stage bypassed, through the film, with grain, and both, in each geometry
// (the target the frame, and padded into it). `resize` sizes the regions of
// each geometry's frame (frameW x frameH).
struct PLogLinGeometry {
  int frameW, frameH;
  ParamValues resize;
};
inline void expectPLogLinEncodedOnce(const std::vector<PLogLinGeometry>& geometries, Pipeline pipeline) {
  const ParamValues film = qv::test::kFilmDefaults;
  const struct {
    const char* name;
    ParamValues values;
  } looks[] = {
      {"every stage bypassed", {}},
      {"the film", film},
      {"grain", kGrain},
      {"the film and grain", with(film, kGrain)},
      {"the film, halation and pitches", qv::test::kFilmHalationPitches},
  };
  for (const PLogLinGeometry& g : geometries)
    for (const auto& look : looks) {
      SCOPED_TRACE(testing::Message() << look.name << ", " << g.frameW << "x" << g.frameH);
      const ParamValues values = with(with(g.resize, look.values), {{"InputGamut", 3}});
      qv::test::FrameRender r;
      ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, with(values, {{"ProcessLinear", 0}})),
                kOfxStatOK);
      expectPipeline(r, pipeline);
      const std::vector<float> encoded = r.output();
      ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, with(values, {{"ProcessLinear", 1}})),
                kOfxStatOK);
      expectPipeline(r, pipeline);
      EXPECT_TRUE(within(r.output(), encoded, 1e-6f));
      qv::stage::dropKeptTables();
    }
}

// A proxy render frames what the full render frames. The full frame
// (frameW x frameH, the chart) is rendered at scale 1 with `values`, whose
// sizes are in full-resolution pixels; at render scales 0.5 and 0.25 the
// host hands over the frame and the source at the scaled size (the chart
// sampled at that size), and the render takes the sizes at that scale:
// every size, crop and padding is the full one scaled (the geometry's
// numbers are multiples of 4), the border is exactly 0 where the full
// render's is, and the target is the full one's box average over each proxy
// pixel within `tolerance` at scale 0.5 and twice that at 0.25 (what
// resampling at another scale leaves on a smooth chart; its steepest rows
// move by some 0.06 a full pixel).
inline void expectProxyFramedAsTheFullRender(const Geometry& g, const ParamValues& values, Pipeline pipeline,
                                             float tolerance) {
  qv::test::FrameRender r;
  ASSERT_EQ(r.render(g.frameW, g.frameH, kOfxImageComponentRGBA, values), kOfxStatOK);
  const RenderSettings fullRecord = expectPipeline(r, pipeline);
  EXPECT_EQ(fullRecord.sourceWidth, g.sw);
  EXPECT_EQ(fullRecord.targetWidth, g.tw);
  const std::vector<float> full = r.output();
  expectPlaced(full, std::vector<double>(full.begin(), full.end()), g, 4);  // the border is +0
  for (const int divisor : {2, 4}) {
    SCOPED_TRACE(testing::Message() << "render scale 1/" << divisor);
    const double scale = 1.0 / divisor;
    const Geometry p{g.frameW / divisor, g.frameH / divisor, g.sw / divisor, g.sh / divisor, g.tw / divisor,
                     g.th / divisor,     g.cropX / divisor,  g.cropY / divisor, g.padX / divisor, g.padY / divisor};
    ASSERT_EQ(r.render(p.frameW, p.frameH, kOfxImageComponentRGBA, values, {}, {scale, scale}), kOfxStatOK);
    const RenderSettings s = expectPipeline(r, pipeline);
    EXPECT_EQ(s.sourceWidth, p.sw);
    EXPECT_EQ(s.sourceHeight, p.sh);
    EXPECT_EQ(s.targetWidth, p.tw);
    EXPECT_EQ(s.targetHeight, p.th);
    const std::vector<float> proxy = r.output();
    ASSERT_EQ(proxy.size(), std::size_t(p.frameW) * p.frameH * 4);
    int wrong = 0;
    for (int y = 0; y < p.frameH; ++y)
      for (int x = 0; x < p.frameW; ++x)
        for (int c = 0; c < 4; ++c) {
          const float got = proxy[(std::size_t(y) * p.frameW + x) * 4 + c];
          if (!insideTarget(p, x, y)) {
            if (!(got == 0.0f && !std::signbit(got)) && ++wrong <= 5)
              ADD_FAILURE() << "border pixel " << x << "," << y << " channel " << c << ": " << got;
            continue;
          }
          double mean = 0.0;
          for (int by = 0; by < divisor; ++by)
            for (int bx = 0; bx < divisor; ++bx)
              mean += full[(std::size_t(y * divisor + by) * g.frameW + x * divisor + bx) * 4 + c];
          mean /= divisor * divisor;
          if (!(std::fabs(got - mean) <= tolerance * float(divisor / 2)) && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got << " for " << mean;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(r.leftAllocated(), 0);
  }
}

// Every allocation failing in turn in an RGB render, then the resize's pool
// that cannot be made and its memory in an RGBA one: each render fails with
// a persistent message (kOfxStatErrMemory for an allocation, kOfxStatFailed
// for the pool), and nothing stays allocated.
inline void expectEveryFailureReleasesEverything(int w, int h, const ParamValues& values) {
  qv::test::FrameRender r;
  const auto render = [&] { return r.render(w, h, kOfxImageComponentRGB, values); };
  EXPECT_GT(qv::test::failEachAllocationInTurn(r, render), 10);

  const struct {
    const char* name;
    qv::lanczos::Site site;
    OfxStatus status;
  } sites[] = {{"the pool", qv::lanczos::Site::PoolCreate, kOfxStatFailed},
               {"the resize's memory", qv::lanczos::Site::Malloc, kOfxStatErrMemory}};
  for (const auto& s : sites) {
    SCOPED_TRACE(s.name);
    r.plugin().host().clearMessages();
    // Each render as an instance's first frame, its work memory not yet made.
    qv::stage::releaseKeptWork();
    qv::lanczos::failAt(s.site, 1);
    const OfxStatus status = r.render(w, h, kOfxImageComponentRGBA, values);
    qv::lanczos::clearFaults();
    qv::stage::dropKeptTables();
    qv::stage::releaseKeptWork();
    EXPECT_EQ(status, s.status);
    EXPECT_TRUE(persistentMessage(r));
    EXPECT_EQ(r.leftAllocated(), 0);
    EXPECT_EQ(qv::lanczos::liveBlocks(), 0);
  }
}

}  // namespace qv::test::region
