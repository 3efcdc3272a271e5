// The front end into page-locked memory on the cpu back-end: every branch of
// both variants against the service kernels composed one after another on
// device copies (the crop taken on the host), what runs and what is left
// alone, and pictures that fit no variant.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/exposure_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/soft_clip_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/film/halation_launch.h"
#include "pipelines/stages/pinned_front.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::RenderSettings;
using qv::stage::ClipOrder;
using qv::stage::Entry;
using qv::stage::ImageView;
using qv::test::DeviceBuffer;
using qv::test::sameBits;

constexpr int kW = 37, kH = 23;        // the frame
constexpr int kRegionW = 26, kRegionH = 14;  // a crop's region

// Positive values across the soft clips' knees and the compression's
// threshold; alpha a ramp of its own.
std::vector<float> framePixels(int channels) {
  std::vector<float> v(std::size_t(kW) * kH * channels);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = channels == 4 && i % 4 == 3 ? 0.1f + float(i % 7) / 7.0f : 0.02f + 1.6f * float((i * 29) % 53) / 52.0f;
  return v;
}

// A linear Rec.2020 input with hdrComp, exposure, halation and both soft
// clips: every step of the compression branch runs.
RenderSettings everyStep() {
  RenderSettings s{};
  s.frameWidth = s.sourceWidth = s.targetWidth = kW;
  s.frameHeight = s.sourceHeight = s.targetHeight = kH;
  s.sourceWidthOffset = 0.5f, s.sourceHeightOffset = 0.3f;
  s.inputGamut = 30;
  s.hdrComp = true;
  s.exposureGain = 1.3f, s.exposureMode = 1;
  s.halationBypass = false;
  s.halationBreadth = 0.125f, s.halationSaturation = 1.0f;
  s.halationCyanRed = 1.0f, s.halationMagentaGreen = 0.15f, s.halationYellowBlue = 0.07f;
  s.halationBlendR = s.halationBlendG = s.halationBlendB = 0.7f;
  s.softClipActive = 1;
  s.cameraHighlightsCeiling = 0.7f, s.cameraHighlightsRecover = 2.5f;
  s.cameraShadowsCeiling = 0.3f, s.cameraShadowsRecover = -0.4f;
  s.vozoBypass = false, s.vozoSoftClipActive = true;
  s.vozoHighlightCeiling = 0.85f, s.vozoHighlightCompress = 1.5f;
  s.vozoShadowFloor = 0.15f, s.vozoShadowExpand = -0.2f;
  return s;
}

void crop(RenderSettings& s) { s.sourceWidth = kRegionW, s.sourceHeight = kRegionH; }

struct Outcome {
  std::vector<float> host, second;
  qv::stage::PinnedFrontResult result;
  std::vector<qv::cpu::LoggedWork> launches;
  long long bytesDown = 0;  // from the device to the host, by the stage
};

Outcome runStage(const RenderSettings& s, int channels, ClipOrder order) {
  DeviceBuffer a(framePixels(channels)), b(std::size_t(kW) * kH * channels, 7.0f);
  const bool whole = s.sourceWidth == kW && s.sourceHeight == kH;
  const int w = whole ? kW : s.sourceWidth, h = whole ? kH : s.sourceHeight;
  qv::PinnedMemory<float> host(std::size_t(w) * h * channels);
  qv::stage::PinnedFront front;
  front.frame = ImageView{a.get(), kW, kH, channels};
  front.second = ImageView{b.get(), kW, kH, channels};
  front.host = ImageView{host.get(), w, h, channels};
  front.order = order;
  Outcome o;
  qv::cpu::resetCounters();
  qv::cpu::recordLaunches(true);
  o.result = qv::stage::pinnedFront(front, s);
  o.launches = qv::cpu::launchLog();
  o.bytesDown = qv::cpu::counters(0).bytesDeviceToHost;
  qv::cpu::recordLaunches(false);
  EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
  o.host.assign(host.get(), host.get() + host.size());
  o.second = b.read();
  return o;
}

// The reference: `steps` composes service kernels on a device copy of the
// frame (with its own second frame) and leaves the whole frame in `out`;
// the region is then taken on the host at the origin the offsets give,
// computed here as trunc(float(frame - region) * offset + 0.499).
using Steps = std::function<void(const ImageView& a, const ImageView& b, float* out, const RenderSettings& s)>;

std::vector<float> reference(const RenderSettings& s, int channels, const Steps& steps) {
  DeviceBuffer a(framePixels(channels)), b(std::size_t(kW) * kH * channels, 7.0f), out(std::size_t(kW) * kH * channels);
  steps(ImageView{a.get(), kW, kH, channels}, ImageView{b.get(), kW, kH, channels}, out.get(), s);
  const std::vector<float> frame = out.read();
  const int x0 = int(float(kW - s.sourceWidth) * s.sourceWidthOffset + 0.499f);
  const int y0 = int(float(kH - s.sourceHeight) * s.sourceHeightOffset + 0.499f);
  std::vector<float> region;
  for (int y = 0; y < s.sourceHeight; ++y)
    for (int x = 0; x < s.sourceWidth; ++x)
      for (int c = 0; c < channels; ++c) region.push_back(frame[(std::size_t(y + y0) * kW + x + x0) * channels + c]);
  return region;
}

// The service kernels the compositions use.
void gain(const ImageView& a, const RenderSettings& s) {
  ASSERT_EQ(qv::colour::exposure_linear_gamma(a.data, kW, kH, s.exposureGain, a.channels), cudaSuccess);
}
void logOffset(const ImageView& a, const RenderSettings& s) {
  ASSERT_EQ(qv::colour::exposure_log(a.data, kW, kH, s.exposureGain, a.channels), cudaSuccess);
}
void halate(const ImageView& a, const ImageView& b, const RenderSettings& s) {
  qv::film::launch_halation(a.data, b.data, 1, a.channels, s);
}
void cameraClip(const ImageView& a, const RenderSettings& s) {
  ASSERT_EQ(qv::colour::highlights_shadows_Kernel(a.data, kW, kH, a.channels, s.inputGamut, s.cameraHighlightsCeiling,
                                                  s.cameraHighlightsRecover, s.cameraShadowsCeiling,
                                                  s.cameraShadowsRecover),
            cudaSuccess);
}
void negativeClip(const ImageView& a, const RenderSettings& s) {
  ASSERT_EQ(qv::colour::highlights_shadows_Kernel(a.data, kW, kH, a.channels, s.inputGamut, s.vozoHighlightCeiling,
                                                  s.vozoHighlightCompress, s.vozoShadowFloor, s.vozoShadowExpand),
            cudaSuccess);
}
// The working space's range compression of the whole frame into `out`.
void compress(const ImageView& a, float* out, const RenderSettings& s) {
  using Compress = cudaError_t (*)(float*, float*, int, int);
  const int space = s.inputGamut == 0 ? 0 : s.inputGamut == 4 ? 1 : s.inputGamut == 5 ? 2 : 3;
  const Compress rgba[] = {qv::colour::RGBA_rec709_compress, qv::colour::RGBA_ACES_AP0_compress,
                           qv::colour::RGBA_ACES_AP1_compress, qv::colour::RGBA_rec2020_compress};
  const Compress rgb[] = {qv::colour::RGB_rec709_compress, qv::colour::RGB_ACES_AP0_compress,
                          qv::colour::RGB_ACES_AP1_compress, qv::colour::RGB_rec2020_compress};
  ASSERT_EQ((a.channels == 4 ? rgba : rgb)[space](a.data, out, kW, kH), cudaSuccess);
}
void toLinear(const ImageView& a, float* out, const RenderSettings& s) {
  ASSERT_EQ((a.channels == 4 ? qv::colour::To_Linear_Kernel_RGBA_in_out : qv::colour::To_Linear_Kernel_RGB_in_out)(
                a.data, out, kW, kH, a.channels, s.inputGamut),
            cudaSuccess);
}
void copy(const ImageView& a, float* out) {
  ASSERT_EQ(cudaMemcpy(out, a.data, a.floats() * sizeof(float), cudaMemcpyDefault), cudaSuccess);
}

struct Case {
  const char* name;
  int channels;
  std::function<void(RenderSettings&)> set;
  Steps steps;
  bool compressed;
  // The form the front end reports: which decode ran, if any.
  Entry form = Entry::Encoded;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    // Whole frame, compression branch.
    {"whole, both soft clips, Rec.709: the camera clip after exposure and halation", 4,
     [](RenderSettings& s) { s.inputGamut = 0; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), cameraClip(a, s), negativeClip(a, s), compress(a, out, s);
     },
     true},
    {"whole, both soft clips, Rec.2020: the camera clip before exposure and halation", 4, [](RenderSettings&) {},
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       cameraClip(a, s), gain(a, s), halate(a, b, s), negativeClip(a, s), compress(a, out, s);
     },
     true},
    {"whole, both soft clips, ACES AP1, RGB", 3, [](RenderSettings& s) { s.inputGamut = 5; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       cameraClip(a, s), gain(a, s), halate(a, b, s), negativeClip(a, s), compress(a, out, s);
     },
     true},
    {"whole, camera clip only: the bypassed negative's stale flag is not read", 4,
     [](RenderSettings& s) { s.vozoBypass = true; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), cameraClip(a, s), compress(a, out, s);
     },
     true},
    {"whole, negative clip only, ACES AP0, log exposure mode still a gain", 4,
     [](RenderSettings& s) { s.softClipActive = 0, s.inputGamut = 4, s.exposureMode = 2; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), negativeClip(a, s), compress(a, out, s);
     },
     true},
    {"whole, no soft clip, RGB", 3, [](RenderSettings& s) { s.softClipActive = 0, s.vozoSoftClipActive = false; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), compress(a, out, s);
     },
     true},
    // Whole frame, general branch.
    {"whole, log input decoded with its camera clip", 4,
     [](RenderSettings& s) { s.inputGamut = 12, s.processLinear = true, s.exposureMode = 2, s.exposureGain = 0.1f; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       logOffset(a, s), halate(a, b, s), cameraClip(a, s), toLinear(a, out, s);
     },
     false, Entry::LinearWithPLogLin},
    {"whole, gamma input decoded, RGB", 3,
     [](RenderSettings& s) { s.inputGamut = 1, s.processLinear = true, s.softClipActive = 0; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), toLinear(a, out, s);
     },
     false, Entry::LinearWithPLogLin},
    // PLogLin: the whole frame's decode takes it to linear light.
    {"whole, PLogLin decoded", 4,
     [](RenderSettings& s) { s.inputGamut = 3, s.processLinear = true, s.softClipActive = 0; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), toLinear(a, out, s);
     },
     false, Entry::LinearWithPLogLin},
    {"whole, linear input without hdrComp: its own linear light", 4,
     [](RenderSettings& s) { s.hdrComp = false, s.processLinear = true; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), cameraClip(a, s), copy(a, out);
     },
     false},
    {"whole, exposure alone: into the host", 3,
     [](RenderSettings& s) { s.hdrComp = false, s.softClipActive = 0, s.halationBypass = true; },
     [](const ImageView& a, const ImageView&, float* out, const RenderSettings& s) { gain(a, s), copy(a, out); },
     false},
    {"whole, log offset alone: into the host", 4,
     [](RenderSettings& s) {
       s.inputGamut = 12, s.exposureMode = 2, s.exposureGain = 0.1f, s.softClipActive = 0, s.halationBypass = true;
     },
     [](const ImageView& a, const ImageView&, float* out, const RenderSettings& s) { logOffset(a, s), copy(a, out); },
     false},
    {"whole, hdrComp on a log input: no compression", 4, [](RenderSettings& s) { s.inputGamut = 12; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), cameraClip(a, s), copy(a, out);
     },
     false},
    // Crop, compression branch: halation first, the gain inside the crop.
    {"crop, both soft clips", 4, crop,
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       halate(a, b, s), gain(a, s), cameraClip(a, s), negativeClip(a, s), compress(a, out, s);
     },
     true},
    {"crop, both soft clips, Rec.709, no gain", 4,
     [](RenderSettings& s) { crop(s), s.inputGamut = 0, s.exposureGain = 0.0f; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       halate(a, b, s), cameraClip(a, s), negativeClip(a, s), compress(a, out, s);
     },
     true},
    {"crop, camera clip only", 4, [](RenderSettings& s) { crop(s), s.vozoBypass = true, s.inputGamut = 5; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       halate(a, b, s), gain(a, s), cameraClip(a, s), compress(a, out, s);
     },
     true},
    {"crop, negative clip only, no gain", 4,
     [](RenderSettings& s) { crop(s), s.softClipActive = 0, s.exposureGain = 0.0f, s.inputGamut = 4; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       halate(a, b, s), negativeClip(a, s), compress(a, out, s);
     },
     true},
    {"crop, no soft clip", 4,
     [](RenderSettings& s) { crop(s), s.softClipActive = 0, s.vozoSoftClipActive = false; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       halate(a, b, s), gain(a, s), compress(a, out, s);
     },
     true},
    // Crop, general branch: exposure, halation, then the crop.
    {"crop, log input decoded with its camera clip", 4,
     [](RenderSettings& s) {
       crop(s), s.inputGamut = 12, s.processLinear = true, s.exposureMode = 2, s.exposureGain = 0.1f;
     },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       logOffset(a, s), halate(a, b, s), cameraClip(a, s), toLinear(a, out, s);
     },
     false, Entry::LinearWithPLogLin},
    {"crop, gamma input decoded", 4,
     [](RenderSettings& s) { crop(s), s.inputGamut = 1, s.processLinear = true, s.softClipActive = 0; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), toLinear(a, out, s);
     },
     false, Entry::Linear},
    // PLogLin: the plain crop leaves its codes, the soft-clip crop decodes it.
    {"crop, PLogLin left as its codes", 4,
     [](RenderSettings& s) { crop(s), s.inputGamut = 3, s.processLinear = true, s.softClipActive = 0; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), copy(a, out);
     },
     false, Entry::Linear},
    {"crop, PLogLin decoded with its camera clip", 4,
     [](RenderSettings& s) { crop(s), s.inputGamut = 3, s.processLinear = true; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), cameraClip(a, s), toLinear(a, out, s);
     },
     false, Entry::LinearWithPLogLin},
    {"crop, camera clip in the input encoding", 4, [](RenderSettings& s) { crop(s), s.hdrComp = false; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), cameraClip(a, s), copy(a, out);
     },
     false},
    {"crop, plain", 4, [](RenderSettings& s) { crop(s), s.hdrComp = false, s.softClipActive = 0; },
     [](const ImageView& a, const ImageView& b, float* out, const RenderSettings& s) {
       gain(a, s), halate(a, b, s), copy(a, out);
     },
     false},
};

class PinnedFrontBranches : public testing::TestWithParam<Case> {};

TEST_P(PinnedFrontBranches, EqualTheServiceKernelsComposed) {
  const Case& c = GetParam();
  RenderSettings s = everyStep();
  s.componentCount = c.channels;
  c.set(s);
  const Outcome o = runStage(s, c.channels, qv::stage::downscaleClipOrder(s));
  const std::vector<float> expected = reference(s, c.channels, c.steps);
  EXPECT_EQ(o.result.compressed, c.compressed);
  EXPECT_TRUE(o.result.writtenByKernel);
  EXPECT_EQ(o.result.form, c.form);
  ASSERT_EQ(o.host.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_NEAR(o.host[i], expected[i], 2e-6f * std::fmax(1.0f, std::fabs(expected[i]))) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, PinnedFrontBranches, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(PinnedFront, TheOrderOfTheCameraClipShowsInTheImage) {
  RenderSettings s = everyStep();
  s.componentCount = 4;
  ASSERT_EQ(qv::stage::downscaleClipOrder(s), ClipOrder::BeforeExposureHalation);
  const Outcome before = runStage(s, 4, ClipOrder::BeforeExposureHalation);
  const Outcome after = runStage(s, 4, ClipOrder::AfterExposureHalation);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < before.host.size(); ++i) differing += std::fabs(before.host[i] - after.host[i]) > 1e-4f;
  EXPECT_GT(differing, before.host.size() / 10);
  s.inputGamut = 0;
  EXPECT_EQ(qv::stage::downscaleClipOrder(s), ClipOrder::AfterExposureHalation);
  s.inputGamut = 30, s.vozoBypass = true;
  EXPECT_EQ(qv::stage::downscaleClipOrder(s), ClipOrder::AfterExposureHalation);
}

bool launched(const Outcome& o, const void* kernel) {
  for (const auto& l : o.launches)
    if (l.kernel == kernel) return true;
  return false;
}
template <typename K>
const void* address(K* kernel) {
  return reinterpret_cast<const void*>(kernel);
}

TEST(PinnedFront, AZeroGainLaunchesNoExposureAndTheCropTakesTheKernelsWithoutGain) {
  struct Row {
    const char* name;
    std::function<void(RenderSettings&)> set;
    const void* withGain;     // launched when the gain is not 0
    const void* withoutGain;  // launched when it is
  };
  const Row rows[] = {
      {"whole, compression", [](RenderSettings&) {}, address(exposure_linear_gamma), nullptr},
      {"whole, general", [](RenderSettings& s) { s.hdrComp = false; }, address(exposure_linear_gamma), nullptr},
      {"crop, general", [](RenderSettings& s) { crop(s), s.hdrComp = false; }, address(exposure_linear_gamma),
       nullptr},
      {"crop, both clips", crop, address(Softclips_CropKernelRGBA_lin_gam), address(Softclips_CropKernelRGBA)},
      {"crop, one clip", [](RenderSettings& s) { crop(s), s.softClipActive = 0; },
       address(Softclips_CropKernelRGBA_compress_rec2020_lin_gam), address(Softclips_CropKernelRGBA_compress_rec2020)},
      {"crop, no clip", [](RenderSettings& s) { crop(s), s.softClipActive = 0, s.vozoSoftClipActive = false; },
       address(CropKernelRGBA_compress_rec2020_lin_gam), address(CropKernelRGBA_compress_rec2020)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RenderSettings s = everyStep();
    s.componentCount = 4;
    r.set(s);
    const Outcome on = runStage(s, 4, ClipOrder::AfterExposureHalation);
    s.exposureGain = 0.0f;
    const Outcome off = runStage(s, 4, ClipOrder::AfterExposureHalation);
    EXPECT_TRUE(launched(on, r.withGain));
    EXPECT_FALSE(launched(off, r.withGain));
    EXPECT_FALSE(launched(off, address(exposure_linear_gamma)));
    EXPECT_FALSE(launched(off, address(exposure_log)));
    if (r.withoutGain) EXPECT_TRUE(launched(off, r.withoutGain));
    if (r.withoutGain) EXPECT_FALSE(launched(on, address(exposure_linear_gamma)));
  }
}

TEST(PinnedFront, HalationBypassedLeavesTheSecondFrameUntouched) {
  const std::function<void(RenderSettings&)> branches[] = {
      [](RenderSettings&) {}, [](RenderSettings& s) { s.hdrComp = false; }, crop,
      [](RenderSettings& s) { crop(s), s.hdrComp = false; }};
  for (const auto& set : branches) {
    RenderSettings s = everyStep();
    s.componentCount = 4;
    set(s);
    const Outcome haloed = runStage(s, 4, ClipOrder::AfterExposureHalation);
    s.halationBypass = true;
    const Outcome bypassed = runStage(s, 4, ClipOrder::AfterExposureHalation);
    std::size_t changed = 0;
    for (float v : haloed.second) changed += v != 7.0f;
    EXPECT_GT(changed, 0u);  // the fixture's halation writes there
    for (float v : bypassed.second) ASSERT_EQ(v, 7.0f);
  }
}

TEST(PinnedFront, ThePlainWholeFrameIsOneExactBlockingCopy) {
  for (int channels : {3, 4}) {
    RenderSettings s = everyStep();
    s.componentCount = channels;
    s.hdrComp = false, s.softClipActive = 0, s.exposureGain = 0.0f, s.halationBypass = true;
    const Outcome o = runStage(s, channels, ClipOrder::AfterExposureHalation);
    EXPECT_FALSE(o.result.compressed);
    EXPECT_FALSE(o.result.writtenByKernel);
    EXPECT_TRUE(o.launches.empty());
    EXPECT_EQ(o.bytesDown, (long long)(kW * kH * channels * sizeof(float)));
    const std::vector<float> in = framePixels(channels);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_TRUE(sameBits(o.host[i], in[i])) << i;
  }
}

TEST(PinnedFront, PicturesThatFitNoVariantAreRefused) {
  DeviceBuffer a(std::size_t(kW) * kH * 4), b(std::size_t(kW) * kH * 4);
  qv::PinnedMemory<float> host(std::size_t(kW) * kH * 4);
  RenderSettings s = everyStep();
  struct Row {
    const char* name;
    int channels, hostW, hostH, hostChannels, sourceW;
  };
  const Row rows[] = {
      {"a crop of 3 channels", 3, kRegionW, kH, 3, kRegionW},
      {"a host picture of other channels", 4, kW, kH, 3, kW},
      {"a host picture larger than the frame", 4, kW + 1, kH, 4, kW},
      {"a host picture that is not the source region", 4, kRegionW, kH, 4, kRegionW + 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    s.sourceWidth = r.sourceW, s.sourceHeight = kH;
    qv::stage::PinnedFront f;
    f.frame = ImageView{a.get(), kW, kH, r.channels};
    f.second = ImageView{b.get(), kW, kH, r.channels};
    f.host = ImageView{host.get(), r.hostW, r.hostH, r.hostChannels};
    EXPECT_THROW(qv::stage::pinnedFront(f, s), std::invalid_argument);
  }
}

}  // namespace
