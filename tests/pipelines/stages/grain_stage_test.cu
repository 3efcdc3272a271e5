// The grain stage around the engine on virtual GPUs: with grain of no
// effect every road gives the output tail's picture; the launches of each
// road, merge and grain case; three- and four-channel pictures; the target
// size and the padding; the release of the detail image; no allocation left
// after a failure anywhere in the stage; deferred and eager runs alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/exposure_launch.h"
#include "gpu/colour/lab_launch.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/grain/composite_launch.h"
#include "gpu/grain/mean_launch.h"
#include "gpu/grain/render_launch.h"
#include "gpu/grain/setup.h"
#include "pipelines/stages/grain.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/shared_tables.h"
#include "plugin/settings/RenderDefaults.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/grain/grain_fixture.h"

namespace {

using qv::GrainChannel;
using qv::RenderSettings;
using namespace qv::stage;
using qv::test::kNaN;

constexpr int kMask = 2047;

const qv::test::GrainTables& hostTables() {
  static const qv::test::GrainTables t = qv::test::grainTables(kMask, qv::grain::grainFields(0.8, 0.0));
  return t;
}

// Grain of no effect on a channel: the picture weighs 1, a covered sample 0.
void noEffect(RenderSettings& s, GrainChannel c) {
  const qv::grain::GrainFields f = qv::grain::grainFields(0.8, 0.0);
  auto ch = qv::grainChannel(s, c);
  ch.filterSigma = 0.5f;
  ch.iterations = 1;
  ch.hitWeight = 0.0f;
  ch.imageWeight = 1.0f;
  ch.invCellSize = f.invCellSize;
  ch.cellSize = f.cellSize;
  ch.radius = f.radius;
  ch.radiusSquared = f.radiusSquared;
  ch.seed = 7;
}

// Film off: vozo and print; 1 the negative alone, 2 the print alone, 3 both.
RenderSettings record(int input, int film, bool grainLinear, int w, int h, int channels) {
  RenderSettings s{};
  qv::writeConstantDefaults(s, false, grainLinear);  // a film of the effect's own defaults
  s.displayPeakNits = 100.0f;
  s.frameWidth = s.sourceWidth = s.targetWidth = w;
  s.frameHeight = s.sourceHeight = s.targetHeight = h;
  s.targetWidthOffset = 0.5f, s.targetHeightOffset = 0.25f;
  s.componentCount = channels;
  s.inputGamut = input;
  s.vozoBypass = (film & 1) == 0;
  s.printBypass = (film & 2) == 0;
  s.vozoSoftClipActive = true;
  s.vozoHighlightCeiling = 0.6f, s.vozoHighlightCompress = 1.5f;
  s.vozoShadowFloor = 0.1f, s.vozoShadowExpand = 1.2f;
  s.grainLinear = grainLinear;
  s.grainChannelCount = 3;
  s.grainActiveRed = s.grainActiveGreen = s.grainActiveBlue = 1;
  s.gpuCount = 1;
  s.gpuPrimary = 0, s.gpuSecond = 1, s.gpuThird = 2;
  s.grainScaleX = s.grainScaleY = 1.0f;
  s.grainTableMask = kMask;
  for (GrainChannel c : {GrainChannel::Red, GrainChannel::Green, GrainChannel::Blue, GrainChannel::Luma})
    noEffect(s, c);
  const qv::test::GrainTables& t = hostTables();
  float* p = const_cast<float*>(t.p.data());
  float* n = const_cast<float*>(t.n.data());
  s.grainPlanePositiveRed = s.grainPlanePositiveGreen = s.grainPlanePositiveBlue = p;
  s.grainPlaneNegativeRed = s.grainPlaneNegativeGreen = s.grainPlaneNegativeBlue = n;
  return s;
}

int workingWidth(const GrainCase& c, const RenderSettings& s) {
  return c.size == GrainSize::Frame ? s.frameWidth : s.targetWidth;
}
int workingHeight(const GrainCase& c, const RenderSettings& s) {
  return c.size == GrainSize::Frame ? s.frameHeight : s.targetHeight;
}

// A picture of positive luma: code values in (0.35, 0.9) for an encoding (above every black code),
// linear values in (0.05, 1.9) (some above the compression's knee of 0.18).
std::vector<float> picture(int w, int h, bool linear) {
  std::vector<float> v(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const float u = float((i * 37) % 61) / 60.0f;
    v[i] = i % 4 == 3 ? 0.25f + 0.5f * u : (linear ? 0.05f + 1.85f * u : 0.35f + 0.55f * u);
  }
  return v;
}

// The stage as a pipeline calls it: frames A and B at frame size, the
// detail image at the working size, which holds the picture unless the
// pitches ran (then frame A does). Unpadded the merge goes to frame B,
// padded to frame A and the frame is B. Returns the finished picture.
std::vector<float> runStage(const GrainCase& c, const RenderSettings& s, const std::vector<float>& in,
                            int mergeChannels, int pictureChannels = 4) {
  const SharedTables tables = uploadSharedTables(s);
  PrimaryDevice primary(s);
  const int w = workingWidth(c, s), h = workingHeight(c, s);
  const DeviceImage frameA = DeviceImage::frame(s, 4), frameB = DeviceImage::frame(s, 4);
  DeviceImage detail(w, h, pictureChannels);
  float* pic = c.pitchApplied ? frameA.get() : detail.get();
  EXPECT_EQ(cudaMemcpy(pic, in.data(), in.size() * sizeof(float), cudaMemcpyDefault), cudaSuccess);
  GrainFrames f;
  f.picture = ImageView{pic, w, h, pictureChannels};
  f.work = frameB.view(w, h, 4);
  f.merge = c.padded ? frameA.view(w, h, 4) : frameB.view(w, h, mergeChannels);
  if (c.padded) f.frame = frameB.view();
  f.release = &detail;
  const ImageView done = grainStage(c, f, s, tables);
  EXPECT_EQ(detail.get(), nullptr);
  std::vector<float> out(done.floats());
  EXPECT_EQ(cudaMemcpy(out.data(), done.data, out.size() * sizeof(float), cudaMemcpyDefault), cudaSuccess);
  return out;
}

// The output tail without grain on the same picture.
std::vector<float> runTail(const GrainCase& c, const RenderSettings& s, const std::vector<float>& in) {
  PrimaryDevice primary(s);
  const int w = workingWidth(c, s), h = workingHeight(c, s);
  const qv::test::DeviceBuffer pic(in), scratch(in.size()), result(std::size_t(s.frameWidth) * s.frameHeight * 4);
  outputTail(TailCase{c.entry, c.frontCompress, c.padded},
             TailFrames{ImageView{pic.get(), w, h, 4}, ImageView{scratch.get(), w, h, 4},
                        ImageView{result.get(), s.frameWidth, s.frameHeight, 4}},
             s);
  return result.read();
}

::testing::AssertionResult near(const std::vector<float>& a, const std::vector<float>& b, float tolerance) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const float d = std::fabs(a[i] - b[i]);
    if (!(d <= tolerance * std::max(std::fabs(a[i]), std::fabs(b[i])) + 1e-7f))
      return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " against " << b[i];
  }
  return ::testing::AssertionSuccess();
}

// The colour of an RGBA picture, packed as RGB.
std::vector<float> colourOf(const std::vector<float>& rgba) {
  std::vector<float> rgb;
  for (std::size_t i = 0; i < rgba.size(); ++i)
    if (i % 4 != 3) rgb.push_back(rgba[i]);
  return rgb;
}

class GrainStage : public testing::Test {
 protected:
  void SetUp() override { qv::cpu::configureDevices(std::vector<qv::cpu::VirtualDeviceConfig>(3)); }
  void TearDown() override {
    dropKeptTables();
    qv::cpu::setDeferred(false);
    qv::cpu::failAllocation(0);
    qv::cpu::recordLaunches(false);
    EXPECT_EQ(qv::cpu::liveAllocations(), 0);
    qv::cpu::configureDevices({qv::cpu::VirtualDeviceConfig{}});
  }
};

// One fixture per road: the case, the record and the road it must take.
struct RoadFixture {
  const char* road;
  int input;  // 0, 4, 5, 30 linear working spaces; 10 a log encoding
  Entry entry;
  bool frontCompress, pitchApplied;
  int film;  // as record()
  bool grainLinear;
  float tolerance;  // against the tail
};

const RoadFixture kRoads[] = {
    {"compressed", 0, Entry::Encoded, true, false, 0, true, 1e-5f},
    {"compressed", 5, Entry::Linear, true, true, 3, true, 1e-5f},  // grainLinear and the film: still expanded
    {"working space compressed", 4, Entry::Linear, false, true, 0, true, 1e-5f},
    {"LogC4", 30, Entry::Encoded, false, false, 0, false, 1e-4f},
    {"decoded and compressed", 10, Entry::Linear, false, true, 0, true, 1e-5f},
    {"decoded and compressed", 1, Entry::Encoded, false, false, 0, true, 1e-5f},
    {"own encoding", 13, Entry::Linear, false, true, 0, false, 1e-5f},
    {"own encoding", 3, Entry::Linear, false, false, 0, false, 1e-5f},
    {"own encoding", 10, Entry::Encoded, false, false, 0, false, 1e-5f},
    {"film lab, display finish", 10, Entry::Encoded, false, false, 3, true, 1e-4f},
    {"film lab, display finish", 0, Entry::Linear, false, true, 2, true, 1e-4f},
    {"film lab, negative finish", 10, Entry::Linear, false, true, 1, true, 1e-4f},
    {"film lab, negative finish", 4, Entry::Encoded, false, false, 1, true, 1e-4f},
    {"negative, LogC4", 0, Entry::Linear, false, true, 1, false, 1e-4f},
    {"film", 10, Entry::Linear, false, true, 3, false, 1e-5f},
    {"film", 4, Entry::Encoded, false, false, 2, false, 1e-5f},
    // F-Log2: the curve that decoded the linear picture encodes it again.
    {"decoded and compressed", 13, Entry::Linear, false, true, 0, true, 1e-5f},
};

std::string describe(const RoadFixture& r) {
  return std::string(r.road) + ", input " + std::to_string(r.input) + ", film " + std::to_string(r.film);
}

GrainCase caseOf(const RoadFixture& r) {
  GrainCase c;
  c.entry = r.entry;
  c.frontCompress = r.frontCompress;
  c.pitchApplied = r.pitchApplied;
  return c;
}

// Grain of no effect leaves the picture the output tail makes, through every
// road, in colour and in luminance, for RGBA and for RGB.
TEST_F(GrainStage, NoEffectGivesTheOutputTailOnEveryRoad) {
  const int w = 9, h = 5;
  for (const RoadFixture& r : kRoads) {
    const GrainCase c = caseOf(r);
    // A compressed picture is in code-value range too.
    const bool linear = !r.frontCompress && (r.entry == Entry::Linear || r.input == 0 || r.input == 4 ||
                                             r.input == 5 || r.input == 30);
    const std::vector<float> in = picture(w, h, linear);
    for (const int pattern : {0, 2}) {
      SCOPED_TRACE(describe(r) + (pattern ? ", luminance" : ", colour"));
      RenderSettings s = record(r.input, r.film, r.grainLinear, w, h, 4);
      s.dispersionPattern = pattern;
      EXPECT_STREQ(grainRoad(c, s).name, r.road);
      const std::vector<float> tail = runTail(c, s, in);
      const std::vector<float> rgba = runStage(c, s, in, 4);
      EXPECT_TRUE(near(rgba, tail, r.tolerance));
      for (std::size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], tail[i]) << "alpha " << i;
      s.componentCount = 3;
      EXPECT_TRUE(near(runStage(c, s, in, 3), colourOf(rgba), 1e-6f));
    }
  }
}

// A linear picture of every non-linear input goes back to its own encoding
// as the output tail takes it there, before the film and without it.
TEST_F(GrainStage, EveryInputBackInItsEncodingAsWithoutGrain) {
  const int w = 5, h = 3;
  const std::vector<float> in = picture(w, h, true);
  for (int input = 0; input < 49; ++input) {
    if (input == 0 || input == 4 || input == 5 || input == 30) continue;
    for (const int film : {0, 2}) {
      for (const Entry entry : {Entry::Linear, Entry::LinearWithPLogLin}) {
        SCOPED_TRACE("input " + std::to_string(input) + ", film " + std::to_string(film) + ", entry " +
                     std::to_string(int(entry)));
        const RenderSettings s = record(input, film, false, w, h, 4);
        GrainCase c;
        c.entry = entry;
        EXPECT_STREQ(grainRoad(c, s).name, film ? "film" : "own encoding");
        EXPECT_TRUE(near(runStage(c, s, in, 4), runTail(c, s, in), 1e-6f));
      }
    }
  }
}

// ---- Launches ----

// The launch log as "name@device" words; the kernels of a film helper (and
// its device sums) collapse into one word "film".
std::string launches(bool engine = false) {
  static const std::map<const void*, std::string> names = {
#define QV_KERNEL(k) {reinterpret_cast<const void*>(k), #k}
      QV_KERNEL(src_RGBA_Kernel), QV_KERNEL(Linear_to_RGBA_log), QV_KERNEL(Lin_rec709_compress_RGBA),
      QV_KERNEL(Lin_ACES_AP0_compress_RGBA), QV_KERNEL(Lin_ACES_AP1_compress_RGBA),
      QV_KERNEL(Lin_rec2020_compress_RGBA), QV_KERNEL(XYZ_compress_RGBA), QV_KERNEL(To_Log_Kernel),
      QV_KERNEL(To_Log_Kernel_in_out),
      QV_KERNEL(highlights_shadows_Kernel), QV_KERNEL(RGB_RGB_Kernel_Y), QV_KERNEL(render_pixelR),
      QV_KERNEL(render_variance), QV_KERNEL(render_channels), QV_KERNEL(RGBA_expand_src), QV_KERNEL(RGB_expand_src),
      QV_KERNEL(Y_RGBA_expand_src), QV_KERNEL(Y_RGB_expand_src), QV_KERNEL(Log_RGBA_to_Linear_src_Kernel),
      QV_KERNEL(Log_RGB_to_Linear_src_Kernel), QV_KERNEL(Y_Log_RGBA_to_Linear_src_Kernel),
      QV_KERNEL(Y_Log_RGB_to_Linear_src_Kernel), QV_KERNEL(RGB_expand_RGBA), QV_KERNEL(RGB_expand_RGB),
      QV_KERNEL(Y_RGB_expand_RGBA), QV_KERNEL(Y_RGB_expand_RGB), QV_KERNEL(RGBA_src_Kernel),
      QV_KERNEL(RGB_src_Kernel), QV_KERNEL(Y_RGBA_src_Kernel), QV_KERNEL(Y_RGB_src_Kernel),
      QV_KERNEL(Pad2DArrayRGBA), QV_KERNEL(lin_grain_display_only_expand),
      QV_KERNEL(lin_grain_display_only_expand_RGB), QV_KERNEL(lin_grain_display_only_expand_Y),
      QV_KERNEL(lin_grain_display_only_expand_Y_RGB), QV_KERNEL(lin_grain_display_only_expand_print_stock),
      QV_KERNEL(lin_grain_display_only_expand_print_stock_Y), QV_KERNEL(lin_grain_vozo_expand),
      QV_KERNEL(lin_grain_vozo_expand_RGB), QV_KERNEL(lin_grain_vozo_expand_Y), QV_KERNEL(lin_grain_vozo_expand_Y_RGB),
      QV_KERNEL(lin_grain_vozo_bleach_expand), QV_KERNEL(lin_grain_vozo_bleach_expand_Y),
      QV_KERNEL(grain_tone_sums), QV_KERNEL(grain_tone_ratios), QV_KERNEL(grain_tone_keep),
#undef QV_KERNEL
  };
  std::string words;
  bool inFilm = false;
  for (const qv::cpu::LoggedWork& work : qv::cpu::launchLog()) {
    const auto name = names.find(work.kernel);
    std::string word;
    if (name == names.end()) {
      if (inFilm) continue;
      inFilm = true;
      word = "film";
    } else {
      inFilm = false;
      if (!engine && (name->second == "render_pixelR" || name->second == "render_variance")) continue;
      word = name->second;
      if (engine) word += "@" + std::to_string(work.device);
    }
    words += (words.empty() ? "" : " ") + word;
  }
  return words;
}

// The tone means after a merge through a curve (gpu/grain/mean.h).
#define kTone " grain_tone_sums grain_tone_ratios grain_tone_keep"

struct RoadLaunches {
  RoadFixture fixture;
  const char* launches;  // colour grain on one GPU, RGBA: all channels in one render, a plain merge in it
};

// The roads' launches: the front end's compression first; without a film
// stage the seven ways the encoding is chosen; with one, the re-encoding,
// the negative's soft clip and the film before the split. A merge through a
// curve runs twice: before the grain on the picture without grain (the
// tones), after it on the grain, then the tone means.
TEST_F(GrainStage, LaunchesOfEveryRoad) {
  const RoadLaunches cases[] = {
      {{"compressed", 0, Entry::Encoded, true, false, 0, true, 0}, "src_RGBA_Kernel RGBA_expand_src "
       "render_channels RGBA_expand_src" kTone},
      {{"compressed", 30, Entry::Linear, true, true, 3, true, 0}, "film src_RGBA_Kernel RGBA_expand_src "
       "render_channels RGBA_expand_src" kTone},
      {{"compressed", 4, Entry::Encoded, true, false, 1, false, 0}, "film src_RGBA_Kernel RGBA_expand_src "
       "render_channels RGBA_expand_src" kTone},
      {{"working space compressed", 0, Entry::Linear, false, true, 0, true, 0},
       "Lin_rec709_compress_RGBA RGBA_expand_src "
       "render_channels RGBA_expand_src" kTone},
      {{"working space compressed", 4, Entry::Encoded, false, false, 0, true, 0},
       "Lin_ACES_AP0_compress_RGBA RGBA_expand_src "
       "render_channels RGBA_expand_src" kTone},
      {{"working space compressed", 5, Entry::Linear, false, false, 0, true, 0},
       "Lin_ACES_AP1_compress_RGBA RGBA_expand_src "
       "render_channels RGBA_expand_src" kTone},
      {{"working space compressed", 30, Entry::Linear, false, true, 0, true, 0},
       "Lin_rec2020_compress_RGBA RGBA_expand_src "
       "render_channels RGBA_expand_src" kTone},
      {{"LogC4", 5, Entry::Linear, false, true, 0, false, 0}, "Linear_to_RGBA_log Log_RGBA_to_Linear_src_Kernel "
       "render_channels Log_RGBA_to_Linear_src_Kernel" kTone},
      {{"decoded and compressed", 10, Entry::Linear, false, true, 0, true, 0},
       "To_Log_Kernel XYZ_compress_RGBA RGB_expand_RGBA "
       "render_channels RGB_expand_RGBA" kTone},
      {{"decoded and compressed", 10, Entry::Encoded, false, false, 0, true, 0}, "XYZ_compress_RGBA RGB_expand_RGBA "
       "render_channels RGB_expand_RGBA" kTone},
      {{"own encoding", 10, Entry::Linear, false, true, 0, false, 0},
       "To_Log_Kernel src_RGBA_Kernel render_channels"},
      {{"own encoding", 10, Entry::Linear, false, false, 0, false, 0},
       "To_Log_Kernel src_RGBA_Kernel render_channels"},
      {{"own encoding", 10, Entry::Encoded, false, false, 0, false, 0}, "src_RGBA_Kernel render_channels"},
      // Decoded by the curves that decode PLogLin too: encoded into the second picture.
      {{"own encoding", 3, Entry::LinearWithPLogLin, false, false, 0, false, 0},
       "To_Log_Kernel_in_out src_RGBA_Kernel render_channels"},
      {{"decoded and compressed", 10, Entry::LinearWithPLogLin, false, false, 0, true, 0},
       "To_Log_Kernel_in_out XYZ_compress_RGBA RGB_expand_RGBA "
       "render_channels RGB_expand_RGBA" kTone},
      {{"film", 10, Entry::LinearWithPLogLin, false, false, 1, false, 0},
       "To_Log_Kernel_in_out highlights_shadows_Kernel film src_RGBA_Kernel render_channels"},
      {{"film", 10, Entry::Linear, false, true, 1, false, 0},
       "To_Log_Kernel highlights_shadows_Kernel film src_RGBA_Kernel render_channels"},
      {{"film", 10, Entry::Encoded, false, false, 3, false, 0},
       "highlights_shadows_Kernel film src_RGBA_Kernel render_channels"},
      // The print alone: no negative, so no negative soft clip.
      {{"film", 10, Entry::Linear, false, true, 2, false, 0}, "To_Log_Kernel film src_RGBA_Kernel render_channels"},
      {{"film", 0, Entry::Linear, false, true, 3, false, 0},
       "highlights_shadows_Kernel film src_RGBA_Kernel render_channels"},
      // The film lab with grain: the film's finish after the grain.
      {{"film lab, display finish", 10, Entry::Linear, false, true, 3, true, 0},
       "To_Log_Kernel highlights_shadows_Kernel film lin_grain_display_only_expand "
       "render_channels lin_grain_display_only_expand" kTone},
      {{"film lab, display finish", 4, Entry::Encoded, false, false, 2, true, 0}, "film lin_grain_display_only_expand "
       "render_channels lin_grain_display_only_expand" kTone},
      {{"film lab, negative finish", 0, Entry::Linear, false, true, 1, true, 0},
       "highlights_shadows_Kernel film lin_grain_vozo_expand "
       "render_channels lin_grain_vozo_expand" kTone},
      {{"negative, LogC4", 0, Entry::Linear, false, true, 1, false, 0},
       "highlights_shadows_Kernel film Linear_to_RGBA_log Log_RGBA_to_Linear_src_Kernel "
       "render_channels Log_RGBA_to_Linear_src_Kernel" kTone},
  };
  const int w = 6, h = 4;
  for (const RoadLaunches& r : cases) {
    SCOPED_TRACE(describe(r.fixture) + (r.fixture.frontCompress ? ", compressed" : "") +
                 (r.fixture.grainLinear ? ", grainLinear" : ""));
    const GrainCase c = caseOf(r.fixture);
    const RenderSettings s = record(r.fixture.input, r.fixture.film, r.fixture.grainLinear, w, h, 4);
    EXPECT_STREQ(grainRoad(c, s).name, r.fixture.road);
    qv::cpu::recordLaunches(true);
    runStage(c, s, picture(w, h, false), 4);
    EXPECT_EQ(launches(), r.launches);
  }
}

// The twelve grain cases: where the renders go, the luminance preparation,
// and one merge (of the family of the grain) whatever channels carry grain;
// on one GPU one render for every channel, the plain merge in it.
TEST_F(GrainStage, LaunchesOfTheTwelveGrainCases) {
  const struct {
    int pattern, gpus, flags;  // flags: bit 0 red, 1 green, 2 blue
    const char* launches;      // RGBA; RGB takes the RGB merge of the same family
  } cases[] = {
      {2, 1, 7, "src_RGBA_Kernel@0 RGB_RGB_Kernel_Y@0 render_channels@0"},
      {4, 2, 1, "src_RGBA_Kernel@0 RGB_RGB_Kernel_Y@0 render_pixelR@1 render_pixelR@0 Y_RGBA_src_Kernel@0"},
      {2, 3, 7,
       "src_RGBA_Kernel@0 RGB_RGB_Kernel_Y@0 render_pixelR@2 render_pixelR@1 render_pixelR@0 Y_RGBA_src_Kernel@0"},
      {0, 3, 7, "src_RGBA_Kernel@0 render_pixelR@2 render_pixelR@1 render_pixelR@0 RGBA_src_Kernel@0"},
      {1, 2, 7, "src_RGBA_Kernel@0 render_pixelR@1 render_pixelR@1 render_pixelR@0 render_pixelR@0 RGBA_src_Kernel@0"},
      {3, 1, 7, "src_RGBA_Kernel@0 render_channels@0"},
      {0, 1, 5, "src_RGBA_Kernel@0 render_channels@0"},
      {0, 1, 2, "src_RGBA_Kernel@0 render_channels@0"},
      {0, 3, 3, "src_RGBA_Kernel@0 render_pixelR@1 render_pixelR@0 RGBA_src_Kernel@0"},
      {1, 2, 5, "src_RGBA_Kernel@0 render_pixelR@1 render_pixelR@0 RGBA_src_Kernel@0"},
      {3, 3, 6, "src_RGBA_Kernel@0 render_pixelR@1 render_pixelR@0 RGBA_src_Kernel@0"},
      {0, 2, 4, "src_RGBA_Kernel@0 render_pixelR@1 render_pixelR@0 RGBA_src_Kernel@0"},
  };
  const int w = 6, h = 5;
  for (const auto& k : cases)
    for (const int channels : {4, 3}) {
      SCOPED_TRACE("pattern " + std::to_string(k.pattern) + ", " + std::to_string(k.gpus) + " GPUs, flags " +
                   std::to_string(k.flags) + ", " + std::to_string(channels) + " channels");
      RenderSettings s = record(10, 0, false, w, h, channels);
      s.dispersionPattern = k.pattern, s.gpuCount = k.gpus;
      s.grainActiveRed = k.flags & 1, s.grainActiveGreen = (k.flags >> 1) & 1, s.grainActiveBlue = (k.flags >> 2) & 1;
      s.grainChannelCount = s.grainActiveRed + s.grainActiveGreen + s.grainActiveBlue;
      const std::vector<float> in = picture(w, h, false);
      qv::cpu::recordLaunches(true);
      const std::vector<float> out = runStage(GrainCase{}, s, in, channels);
      std::string expected = k.launches;
      const std::size_t merge = expected.find("RGBA_src_Kernel");
      if (channels == 3 && merge != std::string::npos) expected.replace(merge, 15, "RGB_src_Kernel");
      EXPECT_EQ(launches(true), expected);
      // No effect, and a plain merge: the picture comes back.
      EXPECT_TRUE(near(out, channels == 4 ? in : colourOf(in), 1e-6f));
    }
}

// ---- Merges ----

// The range-expanding merges black a pixel of NaN luma and keep its alpha,
// and pass a pixel of luma up to 0.18 unchanged, at or below 0 included (a
// colour of no luma keeps its colour through the planes); the LogC4
// merge decodes a code below 0 on the curve's linear segment. In colour and
// in luminance.
TEST_F(GrainStage, ExpandingAndLogC4MergesAtTheirEdges) {
  const std::vector<float> in = {-0.1f, -0.2f, -0.1f, 0.3f,   // luma below 0
                                 kNaN,  0.1f,  0.1f,  0.6f,   // NaN
                                 0.0f,  0.0f,  0.0f,  1.0f,   // 0
                                 0.1f,  0.12f, 0.15f, 0.9f};  // up to 0.18: unchanged
  const std::vector<float> expanded = {-0.1f, -0.2f, -0.1f, 0.3f, 0, 0, 0, 0.6f, 0, 0, 0, 1.0f, 0.1f, 0.12f, 0.15f, 0.9f};
  const std::vector<float> logIn = {-0.05f, -0.03f, 0.02f, 0.5f};
  for (const int pattern : {0, 4}) {
    SCOPED_TRACE(pattern ? "luminance" : "colour");
    RenderSettings s = record(0, 0, true, 4, 1, 4);
    s.dispersionPattern = pattern;
    GrainCase c;
    c.entry = Entry::Linear;
    EXPECT_TRUE(near(runStage(c, s, in, 4), expanded, 1e-6f));
    c.frontCompress = true;
    EXPECT_TRUE(near(runStage(c, s, in, 4), expanded, 1e-6f));
    RenderSettings log = record(0, 0, false, 1, 1, 4);
    log.dispersionPattern = pattern;
    c.frontCompress = false;
    EXPECT_STREQ(grainRoad(c, log).name, "LogC4");
    EXPECT_TRUE(near(runStage(c, log, logIn, 4), logIn, 1e-5f));
  }
}

// ---- Sizes, layouts and release ----

// Grain at full strength as the set-up makes it from the effect's other
// defaults (size 0.01, granularity 5: 39 samples, softness 2, one radius),
// with tables of its own grain set, for a picture whose larger side is d.
void fullGrain(RenderSettings& s, int d) {
  static const qv::grain::GrainFields fields = qv::grain::grainFields(qv::grain::grainRadius(0.01, d), 0.0);
  static const qv::test::GrainTables tables = qv::test::grainTables(kMask, fields);
  const int iterations = qv::grain::grainIterations(5.0);
  for (GrainChannel c : {GrainChannel::Red, GrainChannel::Green, GrainChannel::Blue, GrainChannel::Luma}) {
    auto ch = qv::grainChannel(s, c);
    ch.filterSigma = 0.8f, ch.iterations = iterations, ch.imageWeight = 0.0f, ch.hitWeight = 1.0f / iterations;
    ch.radius = fields.radius, ch.radiusSquared = fields.radiusSquared;
    ch.cellSize = fields.cellSize, ch.invCellSize = fields.invCellSize;
    ch.seed = 11 + 2 * static_cast<int>(c);
  }
  float* p = const_cast<float*>(tables.p.data());
  float* n = const_cast<float*>(tables.n.data());
  s.grainPlanePositiveRed = s.grainPlanePositiveGreen = s.grainPlanePositiveBlue = p;
  s.grainPlaneNegativeRed = s.grainPlaneNegativeGreen = s.grainPlaneNegativeBlue = n;
}

// A flat linear grey at the target size, padded into the frame, on the LogC4
// road under full grain (which moves the mean of a LogC4-decoded grey by
// about 40 %): the target keeps the grey's mean within 1 %, in colour and in
// luminance (the frame the stage itself makes for the grained picture: none
// is idle here), and the padding stays black.
TEST_F(GrainStage, TargetKeepsTheMeanOfAGreyUnderGrain) {
  const int frameW = 60, frameH = 30, w = 48, h = 24;
  for (const int pattern : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "pattern " << pattern);
    RenderSettings s = record(0, 0, false, frameW, frameH, 4);
    s.targetWidth = s.sourceWidth = w, s.targetHeight = s.sourceHeight = h;
    s.dispersionPattern = pattern;
    fullGrain(s, w);
    GrainCase c;
    c.entry = Entry::Linear;
    c.size = GrainSize::Target;
    c.padded = true;
    ASSERT_STREQ(grainRoad(c, s).name, "LogC4");
    std::vector<float> in(std::size_t(w) * h * 4, 0.18f);
    for (std::size_t i = 3; i < in.size(); i += 4) in[i] = 1.0f;
    const std::vector<float> out = runStage(c, s, in, 4);
    double sum = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i)
      if (i % 4 != 3) sum += out[i];  // the padding adds 0
    EXPECT_NEAR(sum / (3.0 * w * h) / 0.18, 1.0, 0.01);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[out.size() - 2], 0.0f);
    dropKeptTables();
  }
}

// At the target size (selector 2) the prelude, the planes, the film and the
// merge work over the target, which is then placed into the cleared frame;
// also when the target is the frame, unpadded.
TEST_F(GrainStage, TargetSizeAndPadding) {
  // The film finishes after grain write RGBA for an RGB host too: the
  // merge destination says 4 channels, whatever componentCount says.
  const struct {
    int frameW, frameH, w, h;
    int input, film;
    bool grainLinear;
    int pattern, componentCount;
  } cases[] = {
      {70, 5, 40, 3, 10, 0, false, 0, 4}, {70, 5, 40, 3, 4, 0, true, 2, 4},  {70, 5, 40, 3, 10, 3, false, 0, 4},
      {70, 5, 40, 3, 10, 3, true, 0, 3},  {70, 5, 40, 3, 10, 3, true, 4, 3},  {70, 5, 40, 3, 0, 1, true, 2, 3},
      {40, 3, 40, 3, 10, 3, false, 0, 4}, {40, 3, 40, 3, 0, 1, false, 0, 4}, {40, 3, 40, 3, 10, 2, true, 4, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " in " + std::to_string(k.frameW) + "x" +
                 std::to_string(k.frameH) + ", input " + std::to_string(k.input) + ", film " + std::to_string(k.film) +
                 ", pattern " + std::to_string(k.pattern) + ", componentCount " + std::to_string(k.componentCount));
    RenderSettings s = record(k.input, k.film, k.grainLinear, k.frameW, k.frameH, k.componentCount);
    s.targetWidth = s.sourceWidth = k.w, s.targetHeight = s.sourceHeight = k.h;
    s.dispersionPattern = k.pattern;
    GrainCase c;
    c.entry = Entry::Encoded;
    c.size = GrainSize::Target;
    c.padded = k.w != k.frameW || k.h != k.frameH;
    const std::vector<float> in = picture(k.w, k.h, false);
    qv::cpu::recordLaunches(true);
    const std::vector<float> out = runStage(c, s, in, 4);
    EXPECT_TRUE(near(out, runTail(c, s, in), k.grainLinear && k.film ? 1e-4f : 1e-5f));
    // Every per-pixel kernel of the stage, the film's included, ran over the
    // target's grid (the frame's would be 3 x 1 here); the pad reaches the
    // frame through a target-size grid too.
    for (const qv::cpu::LoggedWork& work : qv::cpu::launchLog()) {
      if (!work.kernel || work.block.x != 32 || work.block.y != 32) continue;
      const unsigned across = (k.w + 31) / 32, down = (k.h + 31) / 32;  // or transposed, by the film's blur
      EXPECT_TRUE((work.grid.x == across && work.grid.y == down) || (work.grid.x == down && work.grid.y == across))
          << work.grid.x << " x " << work.grid.y;
    }
    // The pad places the target with a clear and one strided copy, no kernel.
    EXPECT_EQ(launches().find("Pad2DArrayRGBA"), std::string::npos);
  }
}

// RGB: the same colours as RGBA, packed; the alpha plane is made and freed
// for it as well.
TEST_F(GrainStage, RgbPicturesGetTheAlphaPlaneToo) {
  const int w = 6, h = 4;
  for (const RoadFixture& r : {kRoads[0], kRoads[3], kRoads[7]}) {
    SCOPED_TRACE(describe(r));
    const GrainCase c = caseOf(r);
    RenderSettings s = record(r.input, r.film, r.grainLinear, w, h, 4);
    const std::vector<float> in = picture(w, h, false);
    dropKeptTables();
    qv::cpu::resetCounters();
    const std::vector<float> rgba = runStage(c, s, in, 4);
    const long long allocationsRgba = qv::cpu::counters(0).allocations;
    s.componentCount = 3;
    dropKeptTables();
    qv::cpu::resetCounters();
    EXPECT_TRUE(near(runStage(c, s, in, 3), colourOf(rgba), 1e-6f));
    EXPECT_EQ(qv::cpu::counters(0).allocations, allocationsRgba);
  }
}

// The detail image goes right after the split, whether the picture was in
// it or not: on a device whose memory holds the frames, the planes, the
// tables and the engine's copies of the planes it reads and nothing more,
// the render fits (the detail image does not fit beside the copies).
TEST_F(GrainStage, DetailImageReleasedBeforeTheGrain) {
  const int w = 6, h = 4;
  const std::size_t pixelBytes = std::size_t(w) * h * 4;
  const std::size_t tables = 3 * 2 * std::size_t(kMask + 1) * 4;
  // Three planes of 4 rows of 32 bytes, each in a part at the 512-byte
  // texture alignment, and room to align the first.
  const std::size_t engineCopies = 4 * 512;
  ASSERT_GT(engineCopies, 4 * pixelBytes);
  const std::size_t prelude = 2 * 4 * pixelBytes + 4 * pixelBytes + tables + engineCopies;
  for (const bool pitchApplied : {false, true})
    for (const std::size_t memory : {prelude, prelude - 1}) {
      SCOPED_TRACE(std::string(pitchApplied ? "picture in frame A" : "picture in the detail image") +
                   (memory == prelude ? "" : ", a byte short"));
      qv::cpu::VirtualDeviceConfig device;
      device.totalGlobalMem = memory;
      qv::cpu::configureDevices({device});
      const RenderSettings s = record(10, 0, false, w, h, 4);
      GrainCase c;
      c.entry = Entry::Encoded;
      c.pitchApplied = pitchApplied;
      const std::vector<float> in = picture(w, h, false);
      if (memory == prelude)
        EXPECT_TRUE(near(runStage(c, s, in, 4), in, 0.0f));
      else
        EXPECT_THROW(runStage(c, s, in, 4), std::bad_alloc);
      dropKeptTables();
      EXPECT_EQ(qv::cpu::liveAllocations(), 0);
    }
}

// A failure at any allocation of the stage, the film helpers' own and their
// device sums included, leaves nothing allocated once the pipeline's owners
// are gone, on every road.
TEST_F(GrainStage, NothingLeftAfterAFailureAnywhere) {
  const int w = 5, h = 3;
  const RoadFixture roads[] = {kRoads[1], kRoads[2], kRoads[3], kRoads[5], kRoads[9], kRoads[11], kRoads[13], kRoads[14]};
  for (const RoadFixture& r : roads) {
    const GrainCase c = caseOf(r);
    const RenderSettings s = record(r.input, r.film, r.grainLinear, w, h, 4);
    const std::vector<float> in = picture(w, h, false);
    int failures = 0;
    for (long long k = 1;; ++k) {
      SCOPED_TRACE(describe(r) + ", allocation " + std::to_string(k));
      qv::cpu::failAllocation(k);
      bool failed = false;
      try {
        runStage(c, s, in, 4);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      qv::cpu::failAllocation(0);
      cudaGetLastError();
      dropKeptTables();
      EXPECT_EQ(qv::cpu::liveAllocations(), 0);
      if (!failed) break;
      ++failures;
      ASSERT_LT(k, 500);
    }
    // The film helpers allocate, and their development sums.
    EXPECT_GT(failures, r.film ? 8 : 4) << describe(r);
  }
}

// Grain with effect over three GPUs, staged and peer: deferred runs give the
// eager images.
TEST_F(GrainStage, DeferredRunsGiveTheEagerPictures) {
  const int w = 7, h = 6;
  for (const RoadFixture& r : {kRoads[1], kRoads[4], kRoads[9], kRoads[11], kRoads[13], kRoads[14]})
    for (const int pattern : {0, 2}) {
      SCOPED_TRACE(describe(r) + ", pattern " + std::to_string(pattern));
      RenderSettings s = record(r.input, r.film, r.grainLinear, w, h, 4);
      s.dispersionPattern = pattern, s.gpuCount = 3;
      for (GrainChannel ch : {GrainChannel::Red, GrainChannel::Green, GrainChannel::Blue, GrainChannel::Luma}) {
        auto f = qv::grainChannel(s, ch);
        f.iterations = 4, f.hitWeight = 0.05f, f.imageWeight = 0.8f;
      }
      const GrainCase c = caseOf(r);
      const std::vector<float> in = picture(w, h, false);
      std::vector<float> eager;
      for (const bool deferred : {false, true}) {
        qv::cpu::configureDevices(std::vector<qv::cpu::VirtualDeviceConfig>(3), {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}});
        qv::test::ExecutionMode mode(deferred);
        const std::vector<float> out = runStage(c, s, in, 4);
        if (!deferred) {
          eager = out;
          EXPECT_NE(out, runTail(c, s, in));  // the grain shows
        } else {
          for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(qv::test::sameBits(out[i], eager[i])) << i;
        }
        dropKeptTables();
      }
    }
}

// An RGB host's picture that was never widened goes through every road in
// its three-channel forms and gives the colour of the four-channel picture.
TEST_F(GrainStage, ThreeChannelPicturesGiveTheColourOfFour) {
  const int w = 9, h = 5;
  for (const RoadFixture& r : kRoads) {
    if (r.pitchApplied) continue;  // the sharpening's picture has four channels
    const bool linear = !r.frontCompress && (r.input == 0 || r.input == 4 || r.input == 5 || r.input == 30);
    const std::vector<float> in = picture(w, h, linear);
    for (const int pattern : {0, 2}) {
      SCOPED_TRACE(describe(r) + (pattern ? ", luminance" : ", colour"));
      RenderSettings s = record(r.input, r.film, r.grainLinear, w, h, 3);
      s.dispersionPattern = pattern;
      const std::vector<float> four = runStage(caseOf(r), s, in, 3);
      const std::vector<float> three = runStage(caseOf(r), s, colourOf(in), 3, 3);
      ASSERT_EQ(three.size(), four.size());
      for (std::size_t i = 0; i < three.size(); ++i) ASSERT_TRUE(qv::test::sameBits(three[i], four[i])) << i;
    }
  }
}

// A picture in L*a*b* (the sharpening's result) comes back the way the
// output tail brings it, compressed or not: with grain of no effect the two
// agree on the roads of a log and of a linear input, with the film and
// without, for RGBA and RGB.
TEST_F(GrainStage, LabPictureComesBackAsTheTailBringsIt) {
  const int w = 9, h = 5;
  const struct {
    int input;
    bool frontCompress;
    int film;
    bool grainLinear;
    float tolerance;
  } cases[] = {
      {10, false, 0, false, 1e-5f}, {10, false, 3, true, 1e-4f}, {10, false, 1, false, 1e-5f},
      {0, false, 0, false, 1e-4f},  {0, false, 0, true, 1e-5f},  {30, false, 2, true, 1e-4f},
      {0, true, 0, false, 1e-4f},   {5, true, 3, false, 1e-4f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "input " << k.input << ", film " << k.film
                                    << (k.frontCompress ? ", compressed" : "") << (k.grainLinear ? ", linear grain" : ""));
    RenderSettings s = record(k.input, k.film, k.grainLinear, w, h, 4);
    // The picture in L*a*b* as the front end makes it.
    const bool linear = k.input != 10;
    qv::test::DeviceBuffer lab(picture(w, h, linear)), acc(std::size_t(w) * h * 4);
    {
      PrimaryDevice primary(s);
      const cudaError_t status =
          !linear ? qv::colour::ColorSpace_LAB(lab.get(), acc.get(), w, h, 4, k.input)
          : k.frontCompress
              ? (k.input == 0 ? qv::colour::Lin_rec709_compress_LAB : qv::colour::Lin_ACES_AP1_compress_LAB)(
                    lab.get(), acc.get(), w, h, 4)
              : (k.input == 0 ? qv::colour::rec709_LAB : qv::colour::rec2020_LAB)(lab.get(), acc.get(), w, h, 4);
      ASSERT_EQ(status, cudaSuccess);
    }
    const std::vector<float> in = lab.read();
    GrainCase c;
    c.entry = Entry::Lab;
    c.frontCompress = k.frontCompress;
    c.pitchApplied = true;
    const std::vector<float> tail = runTail(c, s, in);
    const std::vector<float> rgba = runStage(c, s, in, 4);
    EXPECT_TRUE(near(rgba, tail, k.tolerance));
    s.componentCount = 3;
    EXPECT_TRUE(near(runStage(c, s, in, 3), colourOf(rgba), 1e-6f));
  }
}

// Without grain (bypassed, or no channel) the stage is the output tail:
// the same picture, no plane made, and the detail image released.
TEST_F(GrainStage, WithoutGrainTheStageIsTheTail) {
  const int frameW = 9, frameH = 5;
  for (const bool bypass : {true, false})
    for (const RoadFixture& r : {kRoads[1], kRoads[8], kRoads[12]})
      for (const bool padded : {false, true}) {
        SCOPED_TRACE(describe(r) + (bypass ? ", bypassed" : ", no channel") + (padded ? ", padded" : ""));
        RenderSettings s = record(r.input, r.film, r.grainLinear, frameW, frameH, 4);
        if (bypass)
          s.grainBypass = true;
        else
          s.grainChannelCount = 0;
        GrainCase c = caseOf(r);
        c.size = GrainSize::Target;
        c.padded = padded;
        if (padded) s.targetWidth = 6, s.targetHeight = 2;
        const std::vector<float> in = picture(s.targetWidth, s.targetHeight, false);
        qv::cpu::resetCounters();
        const std::vector<float> tail = runTail(c, s, in);
        const long long tailAllocations = qv::cpu::counters(0).allocations;
        runStage(c, s, in, 4);  // the grain tables the harness uploads are kept from here on
        qv::cpu::resetCounters();
        const std::vector<float> out = runStage(c, s, in, 4);
        EXPECT_EQ(qv::cpu::counters(0).allocations, tailAllocations);  // three images each, and the film's
        ASSERT_EQ(out.size(), tail.size());
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(qv::test::sameBits(out[i], tail[i])) << i;
      }
}

// Buffers that do not fit the case are refused before anything is made.
TEST_F(GrainStage, RefusesBuffersThatDoNotFit) {
  RenderSettings s = record(10, 0, false, 8, 4, 4);
  s.targetWidth = 5, s.targetHeight = 3;
  const SharedTables tables = uploadSharedTables(s);
  const qv::test::DeviceBuffer a(8 * 4 * 4), b(8 * 4 * 4);
  const ImageView frameA{a.get(), 8, 4, 4}, frameB{b.get(), 8, 4, 4};
  const ImageView targetA{a.get(), 5, 3, 4}, targetB{b.get(), 5, 3, 4};
  GrainCase frame, target, lab;
  target.size = GrainSize::Target, target.padded = true;
  lab.entry = Entry::Lab;
  const struct {
    const char* what;
    GrainCase c;
    GrainFrames f;
  } cases[] = {
      {"a picture of another size", frame, {targetA, frameB, frameB, {}, nullptr}},
      {"a merge of 2 channels", frame, {frameA, frameB, ImageView{b.get(), 8, 4, 2}, {}, nullptr}},
      {"a target unpadded", GrainCase{Entry::Encoded, false, false, GrainSize::Target, false},
       {targetA, targetB, targetB, {}, nullptr}},
      {"the frame is the merge", target, {targetA, targetB, targetB, frameB, nullptr}},
      {"RGB merged into a padded frame", target, {targetA, targetB, ImageView{a.get(), 5, 3, 3}, frameB, nullptr}},
      {"a frame of the target's size", target, {targetA, targetB, targetA, targetB, nullptr}},
      {"a picture in L*a*b* of another size", lab, {targetA, frameB, frameB, {}, nullptr}},
      {"a picture of 3 channels merged into 4", frame, {ImageView{a.get(), 8, 4, 3}, frameB, frameB, {}, nullptr}},
      {"a picture of 3 channels in L*a*b*", lab,
       {ImageView{a.get(), 8, 4, 3}, frameB, ImageView{b.get(), 8, 4, 3}, {}, nullptr}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const int live = qv::cpu::liveAllocations();
    EXPECT_THROW(grainStage(k.c, k.f, s, tables), std::invalid_argument);
    EXPECT_EQ(qv::cpu::liveAllocations(), live);
  }
}

}  // namespace
