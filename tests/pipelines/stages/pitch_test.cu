// The six-pitch stage on the cpu back-end: its sigmas for frames at their own
// size and resampled, the blur those sigmas reach, the launches of each
// choice of gains and entry, and the linear entry and exit returning the
// input for every input encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/encodings.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/film/blur_launch.h"
#include "gpu/film/pitch_launch.h"
#include "pipelines/stages/pitch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/blur/reference_gaussian.h"

namespace {

using qv::RenderSettings;
using qv::film::kPitchBands;
using qv::test::DeviceBuffer;
using qv::test::sameBits;

RenderSettings sharpening(int w, int h, const float (&gains)[kPitchBands]) {
  RenderSettings s{};
  s.frameWidth = s.sourceWidth = s.targetWidth = w;
  s.frameHeight = s.sourceHeight = s.targetHeight = h;
  s.componentCount = 4;
  s.pitchBypass = false;
  s.ensemblePitch = 1.2f;
  s.sopranoPitch = gains[0], s.mezzoSopranoPitch = gains[1], s.altoPitch = gains[2];
  s.tenorPitch = gains[3], s.baritonePitch = gains[4], s.bassPitch = gains[5];
  return s;
}

// The stage's frames over test buffers of a w x h picture: the picture, the
// bands, and the blur plane, which with `exit` given also receives the
// linear exit after the linear entry.
qv::stage::PitchFrames framesOf(const DeviceBuffer& image, const DeviceBuffer& bands, const DeviceBuffer& plane, int w,
                                int h, const qv::stage::ImageView* exit = nullptr) {
  qv::stage::PitchFrames f;
  f.image = qv::stage::ImageView{image.get(), w, h, 4};
  f.bands = qv::stage::ImageView{bands.get(), w, h, 4};
  f.scratch = plane.get();
  f.linearEntry = exit != nullptr;
  f.linearExit = exit;
  return f;
}

RenderSettings resampling(int sw, int sh, int tw, int th, int mode) {
  RenderSettings s{};
  s.resizeMode = mode;
  s.sourceWidth = sw, s.sourceHeight = sh, s.targetWidth = tw, s.targetHeight = th;
  return s;
}

// ---- Sigmas -------------------------------------------------------------------------

TEST(PitchSigmas, TheFirstFollowsTheRatioOfTheLongerTargetSideAndEachLaterOneDoubles) {
  struct Case {
    const char* name;
    RenderSettings s;
    float first;
  };
  const Case cases[] = {
      {"960x540 up to 1920x1080", resampling(960, 540, 1920, 1080, 1), 0.8f},
      {"portrait 540x960 up to 1080x1920", resampling(540, 960, 1080, 1920, 1), 0.8f},
      // The width ratio (2.16) and the height ratio (2) differ: a portrait
      // target takes the heights, a square one the widths.
      {"portrait, ratios apart", resampling(500, 960, 1080, 1920, 1), 0.8f},
      {"square target", resampling(500, 800, 1000, 1000, 1), 0.8f},
      {"1920x1080 down to 1280x720", resampling(1920, 1080, 1280, 720, 2), (1280.0f / 1920.0f) * 0.4f},
      {"same size", resampling(1920, 1080, 1920, 1080, 0), 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float sigmas[kPitchBands];
    qv::stage::pitchSigmas(c.s, sigmas);
    EXPECT_TRUE(sameBits(sigmas[0], c.first)) << sigmas[0];
    for (int k = 1; k < kPitchBands; ++k) EXPECT_TRUE(sameBits(sigmas[k], std::ldexp(c.first, k))) << k;
  }
  float up[kPitchBands], same[kPitchBands];
  qv::stage::pitchSigmas(resampling(960, 540, 1920, 1080, 1), up);
  EXPECT_EQ(std::vector<float>(up, up + kPitchBands), (std::vector<float>{0.8f, 1.6f, 3.2f, 6.4f, 12.8f, 25.6f}));
  // At the frame's own size the stage runs exactly the cascade of its kernels.
  qv::stage::pitchSigmas(resampling(1920, 1080, 1920, 1080, 0), same);
  for (int k = 0; k < kPitchBands; ++k) EXPECT_TRUE(sameBits(same[k], qv::film::kPitchSigmas[k])) << k;
}

// A soprano gain of 0 with the others neutral removes the finest band:
// L' = L - (L - level 1) = the blur of L at the first sigma. The double
// reference shows which sigma reached the blur.
TEST(PitchSigmas, SopranoZeroAloneLeavesTheBlurOfLAtTheFirstSigma) {
  const int w = 37, h = 23;
  const float gains[kPitchBands] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  for (const float first : {0.4f, 0.8f}) {
    SCOPED_TRACE(first);
    RenderSettings s = sharpening(w, h, gains);
    if (first != 0.4f) {  // an upscale by 2
      s.resizeMode = 1;
      s.sourceWidth = w / 2 + 1;
      s.targetWidth = 2 * s.sourceWidth;
      s.frameWidth = s.targetWidth;
    }
    const int fw = s.frameWidth;
    std::vector<float> lab(std::size_t(fw) * h * 4);
    std::vector<double> luminance(std::size_t(fw) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < fw; ++x) {
        const int p = y * fw + x;
        luminance[p] = 0.5 + 0.35 * std::sin(0.9 * x + 0.4 * y) * std::cos(0.5 * y);
        lab[p * 4] = static_cast<float>(luminance[p]);
        lab[p * 4 + 1] = 0.45f, lab[p * 4 + 2] = 0.55f, lab[p * 4 + 3] = 1.0f;
      }
    std::vector<float> bands(lab.size(), qv::test::kNaN);
    for (std::size_t p = 0; p < luminance.size(); ++p) bands[p * 4] = 0.0f;
    DeviceBuffer dlab(lab), dbands(bands), scratch(std::size_t(fw) * h);
    ASSERT_TRUE(qv::stage::pitch(framesOf(dlab, dbands, scratch, fw, h), s));
    const std::vector<float> out = dbands.read();
    const std::vector<double> blurred = reference::blurPlane(luminance, fw, h, first);
    const std::vector<double> other = reference::blurPlane(luminance, fw, h, first == 0.4f ? 0.8 : 0.4);
    double error = 0.0, apart = 0.0;
    for (std::size_t p = 0; p < luminance.size(); ++p) {
      error = std::max(error, std::abs(out[p * 4] - blurred[p]));
      apart = std::max(apart, std::abs(other[p] - blurred[p]));
    }
    EXPECT_LT(error, 2e-6);
    EXPECT_GT(apart, 1e-2);  // the two sigmas are told apart
  }
}

// ---- Launches ------------------------------------------------------------------------

template <typename... P>
const void* k(void (*kernel)(P...)) {
  return reinterpret_cast<const void*>(kernel);
}

// The kernels of pitches 1 to `count` and the merge: each pitch's blur is a
// column pass and a row pass that takes its band.
std::vector<const void*> bandLaunches(int count) {
  std::vector<const void*> out;
  for (int pitch = 1; pitch <= count; ++pitch)
    for (const void* kernel : {k(iir_gaussian_columns), k(pitch_blur_rows)}) out.push_back(kernel);
  out.push_back(k(pitch_accumulate));
  return out;
}

struct LaunchCase {
  const char* name;
  float gains[kPitchBands];
  float ensemble;
  bool bypass;
  int pitches;  // -1: the stage does not run
};
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

TEST(PitchLaunches, EachPitchRunsOnlyWhileALaterGainIsNotNeutral) {
  const LaunchCase cases[] = {
      {"soprano alone", {1.5f, 1, 1, 1, 1, 1}, 1.2f, false, 1},
      {"alto alone", {1, 1, 0.7f, 1, 1, 1}, 1.2f, false, 3},
      {"bass alone", {1, 1, 1, 1, 1, 1.3f}, 1.2f, false, 6},
      {"all neutral", {1, 1, 1, 1, 1, 1}, 1.2f, false, 1},
      {"a NaN gain runs", {1, 1, 1, 1, std::nanf(""), 1}, 1.2f, false, 5},
      {"ensemble exactly 1.0", {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f}, 1.0f, false, -1},
      {"bypassed", {1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f}, 1.2f, true, -1},
  };
  // Wider than a row block and not a multiple of 32 in either direction.
  const int w = 1030, h = 33;
  DeviceBuffer lab(std::size_t(w) * h * 4, 0.5f), bands(std::size_t(w) * h * 4, 0.0f), scratch(std::size_t(w) * h);
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSettings s = sharpening(w, h, c.gains);
    s.ensemblePitch = c.ensemble;
    s.pitchBypass = c.bypass;
    qv::cpu::recordLaunches(true);
    EXPECT_EQ(qv::stage::pitch(framesOf(lab, bands, scratch, w, h), s), c.pitches >= 0);
    const std::vector<qv::cpu::LoggedWork> log = qv::cpu::launchLog();
    qv::cpu::recordLaunches(false);
    std::vector<const void*> kernels;
    for (const qv::cpu::LoggedWork& work : log) kernels.push_back(work.kernel);
    EXPECT_EQ(kernels, c.pitches >= 0 ? bandLaunches(c.pitches) : std::vector<const void*>{});
    for (const qv::cpu::LoggedWork& work : log) {
      const dim3 g = work.grid, b = work.block;
      if (work.kernel == k(pitch_accumulate)) {
        EXPECT_TRUE(g.x == 2 && g.y == unsigned(h) && b.x == 1024 && b.y == 1) << g.x << " " << g.y;
      }
    }
    if (c.pitches >= 0) {  // the blur: runs of 16 columns, then of 4 rows, a thread each, 16 threads a block
      EXPECT_TRUE(log[0].grid.x == 5u && log[0].grid.y == 1u && log[0].block.x == 16u && log[0].block.y == 1u);
      EXPECT_TRUE(log[1].grid.x == 1u && log[1].grid.y == 1u && log[1].block.x == 16u && log[1].block.y == 1u);
    }
  }
}

TEST(PitchLaunches, TheLinearEntryDecodesOnlyWhatIsNotLinearYet) {
  struct Case {
    const char* name;
    int inputGamut;
    bool processLinear;
    std::vector<const void*> entry;
  };
  const Case cases[] = {
      {"N-Log", 10, false, {k(Clip_min_max), k(To_Linear_Kernel_RGBA), k(ColorSpace_Linear_LAB)}},
      {"N-Log already linear", 10, true, {k(ColorSpace_Linear_LAB)}},
      {"LogC3", 11, false, {k(To_Linear_Kernel_RGBA), k(ColorSpace_Linear_LAB)}},
      {"linear Rec.2020", 30, false, {k(ColorSpace_Linear_LAB)}},
  };
  const int w = 40, h = 8;
  const float gains[kPitchBands] = {1.5f, 1, 1, 1, 1, 1};
  DeviceBuffer image(std::size_t(w) * h * 4, 0.4f), bands(std::size_t(w) * h * 4, 0.0f), out(std::size_t(w) * h * 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSettings s = sharpening(w, h, gains);
    s.inputGamut = c.inputGamut;
    s.processLinear = c.processLinear;
    const qv::stage::ImageView exit{out.get(), w, h, 4};
    qv::cpu::recordLaunches(true);
    ASSERT_TRUE(qv::stage::pitch(framesOf(image, bands, out, w, h, &exit), s));
    const std::vector<qv::cpu::LoggedWork> log = qv::cpu::launchLog();
    qv::cpu::recordLaunches(false);
    std::vector<const void*> expected = c.entry;
    for (const void* band : bandLaunches(1)) expected.push_back(band);
    expected.push_back(k(LAB_Linear_Colorspace_in_out));
    std::vector<const void*> kernels;
    for (const qv::cpu::LoggedWork& work : log) kernels.push_back(work.kernel);
    EXPECT_EQ(kernels, expected);
  }
}

// ---- Linear entry and exit -----------------------------------------------------------

struct RoundTrip {
  std::vector<float> linear;   // what the entry should see: the input decoded (or as given when linear)
  std::vector<float> exit;     // the stage's linear exit
  std::vector<float> encoded;  // the exit encoded back with the curve generation the entry decoded with
};

std::vector<float> decoded(int inputGamut, const std::vector<float>& pixels) {
  DeviceBuffer d(pixels);
  EXPECT_EQ(qv::colour::To_Linear_Kernel_RGBA(d.get(), static_cast<int>(pixels.size() / 4), 1, 4, inputGamut),
            cudaSuccess);
  return d.read();
}

// The stage with neutral gains on one row of pixels, entered and left
// linearly.
RoundTrip roundTrip(int inputGamut, bool processLinear, const std::vector<float>& pixels) {
  const int w = static_cast<int>(pixels.size() / 4), h = 1;
  const float gains[kPitchBands] = {1, 1, 1, 1, 1, 1};
  RenderSettings s = sharpening(w, h, gains);
  s.inputGamut = inputGamut;
  s.processLinear = processLinear;
  DeviceBuffer image(pixels), bands(pixels.size(), 0.0f), out(pixels.size());
  const qv::stage::ImageView exit{out.get(), w, h, 4};
  EXPECT_TRUE(qv::stage::pitch(framesOf(image, bands, out, w, h, &exit), s));
  RoundTrip r;
  const bool decodes = !processLinear && qv::colour::inputClassOf(inputGamut) != qv::colour::InputClass::Linear;
  r.linear = decodes ? decoded(inputGamut, pixels) : pixels;
  r.exit = out.read();
  if (decodes) EXPECT_EQ(qv::colour::To_Log_Kernel(out.get(), w, h, 4, inputGamut), cudaSuccess);
  r.encoded = out.read();
  return r;
}

// Code values well inside every encoding's range, a grey and colours, with
// distinct alphas.
std::vector<float> codeValues() {
  std::vector<float> v;
  const float rgb[][3] = {{0.3f, 0.3f, 0.3f}, {0.5f, 0.5f, 0.5f}, {0.62f, 0.41f, 0.35f},
                          {0.33f, 0.52f, 0.47f}, {0.45f, 0.38f, 0.6f}, {0.7f, 0.66f, 0.58f}};
  float alpha = 0.0f;
  for (const auto& c : rgb) {
    v.insert(v.end(), {c[0], c[1], c[2], alpha});
    alpha += 0.2f;
  }
  return v;
}

// |out - in| within `tolerance` of |in|, or of 1e-3 for values nearer 0.
bool withinRelative(float out, float in, double tolerance) {
  return std::abs(double(out) - double(in)) <= tolerance * std::max(std::abs(double(in)), 1e-3);
}

// With neutral gains the stage's linear exit is the linear picture its entry
// saw, alpha bit for bit, and encoded back with the entry's curve generation
// it is the input. Where the tables themselves do not invert, the test says
// why and checks what does hold.
TEST(PitchLinearEntryAndExit, NeutralGainsReturnTheInputForEveryEncoding) {
  struct Exception {
    int option;
    double tolerance;    // in linear light and in code values
    bool codesInvert;    // the option's decode and encode are inverses
    const char* reason;
  };
  const Exception exceptions[] = {
      {8, 1e-4, false, "ACESproxy codes are clamped to the legal range and quantised"},
      {26, 1e-3, true, "D-Gamut's inverse is the published four-decimal matrix"},
  };
  const std::vector<float> pixels = codeValues();
  for (int g = 0; g < qv::colour::kInputGamutCount; ++g) {
    SCOPED_TRACE(testing::Message() << g << " " << qv::colour::kInputEncodings[g].label);
    double tolerance = 1e-4;
    bool codesInvert = true;
    for (const Exception& e : exceptions)
      if (e.option == g) tolerance = e.tolerance, codesInvert = e.codesInvert;
    const RoundTrip r = roundTrip(g, false, pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (i % 4 == 3) {
        ASSERT_TRUE(sameBits(r.encoded[i], pixels[i])) << "alpha of pixel " << i / 4;
        continue;
      }
      EXPECT_TRUE(withinRelative(r.exit[i], r.linear[i], tolerance))
          << i << ": " << r.exit[i] << " for " << r.linear[i];
      if (codesInvert) {
        EXPECT_TRUE(withinRelative(r.encoded[i], pixels[i], tolerance))
            << i << ": " << r.encoded[i] << " for " << pixels[i];
      }
    }
  }
}

// N-Log code values outside [0, 1] are clamped before they are decoded; a
// frame the front end already made linear is neither clamped nor decoded.
TEST(PitchLinearEntryAndExit, NLogIsClampedUnlessTheFrameIsLinearAlready) {
  const std::vector<float> pixels = {1.3f, -0.2f, 0.5f, 1.0f, -0.4f, 1.6f, 0.4f, 0.5f};
  const std::vector<float> clamped = {1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.4f, 0.5f};
  const RoundTrip coded = roundTrip(10, false, pixels);
  const std::vector<float> expected = decoded(10, clamped);
  for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(coded.exit[i], expected[i], 1e-4) << i;
  const RoundTrip linear = roundTrip(10, true, pixels);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    EXPECT_TRUE(withinRelative(linear.exit[i], pixels[i], 1e-4)) << i << ": " << linear.exit[i];
}

}  // namespace
