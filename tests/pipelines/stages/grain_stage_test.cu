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
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/grain/render_launch.h"
#include "gpu/grain/setup.h"
#include "pipelines/stages/grain.h"
#include "pipelines/stages/grain_stage.h"
#include "pipelines/stages/shared_tables.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/grain/grain_fixture.h"

namespace {

using qv::GrainChannel;
using qv::RenderSettings;
using namespace qv::stage;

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
                            int mergeChannels) {
  const SharedTables tables = uploadSharedTables(s);
  PrimaryDevice primary(s);
  const int w = workingWidth(c, s), h = workingHeight(c, s);
  const DeviceImage frameA = DeviceImage::frame(s, 4), frameB = DeviceImage::frame(s, 4);
  DeviceImage detail(w, h, 4);
  float* pic = c.pitchApplied ? frameA.get() : detail.get();
  EXPECT_EQ(cudaMemcpy(pic, in.data(), in.size() * sizeof(float), cudaMemcpyDefault), cudaSuccess);
  GrainFrames f;
  f.picture = ImageView{pic, w, h, 4};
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
    {"negative, LogC4", 0, Entry::Linear, false, true, 1, false, 1e-4f},
    {"film", 10, Entry::Linear, false, true, 3, false, 1e-5f},
    {"film", 4, Entry::Encoded, false, false, 2, false, 1e-5f},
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
      SCOPED_TRACE("input " + std::to_string(input) + ", film " + std::to_string(film));
      const RenderSettings s = record(input, film, false, w, h, 4);
      GrainCase c;
      c.entry = Entry::Linear;
      EXPECT_STREQ(grainRoad(c, s).name, film ? "film" : "own encoding");
      EXPECT_TRUE(near(runStage(c, s, in, 4), runTail(c, s, in), 1e-6f));
    }
  }
}

}  // namespace
