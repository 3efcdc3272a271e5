// The frame geometry, the enhancement and the choice of pipeline as
// functions of the record, and the call of a pipeline with its copy.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "plugin/frame/Dispatch.h"

namespace {

using qv::Enhancement;
using qv::EnhancementControls;
using qv::Pipeline;
using qv::RegionSizes;
using qv::RenderSettings;

TEST(Geometry, ClampsToTheFrameAndSettlesTheResizeMode) {
  // Sizes are listed as source width and height, then target width and height. Clamping comes
  // before the comparison: 2000x3000 to 3000x2500 in a 3840x2160 frame becomes 2000x2160 to
  // 3000x2160, so the heights tie and the smaller source width makes it mode 1. Mode 2 needs just
  // one source dimension above its target, and mode 0 means the clamped sizes are equal.
  struct Case {
    int frameWidth, frameHeight;
    RegionSizes sizes;
    int mode;
    RegionSizes settled;
  };
  const Case cases[] = {
      {1920, 1080, {1280, 720, 1920, 1080}, 1, {1280, 720, 1920, 1080}},
      // Wider but lower: larger in some dimension is a downscale.
      {1920, 1080, {1920, 800, 1280, 1080}, 2, {1920, 800, 1280, 1080}},
      {1920, 1080, {1280, 1080, 1920, 800}, 2, {1280, 1080, 1920, 800}},
      // Equal sizes take the whole frame.
      {3840, 2160, {1920, 1080, 1920, 1080}, 0, {3840, 2160, 3840, 2160}},
      // Clamped from above, each to its own bound.
      {3840, 2160, {5000, 2160, 3000, 2160}, 2, {3840, 2160, 3000, 2160}},
      {3840, 2160, {2000, 3000, 3000, 2500}, 1, {2000, 2160, 3000, 2160}},
      // Different sizes that both exceed the frame become equal.
      {1280, 720, {1920, 1080, 1919, 1080}, 0, {1280, 720, 1280, 720}},
      {0, 0, {1920, 1080, 1920, 1080}, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " " << c.sizes.sourceWidth << "x"
                                    << c.sizes.sourceHeight << " -> " << c.sizes.targetWidth << "x"
                                    << c.sizes.targetHeight);
    RenderSettings rs{};
    // 0.125 is exact in binary, so the plain equality check below is reliable.
    rs.sourceWidthOffset = 0.125f;  // a mode-0 frame keeps the last offsets
    qv::settleGeometry(rs, c.frameWidth, c.frameHeight, c.sizes);
    EXPECT_EQ(rs.frameWidth, c.frameWidth);
    EXPECT_EQ(rs.frameHeight, c.frameHeight);
    EXPECT_EQ(rs.resizeMode, c.mode);
    EXPECT_EQ(rs.sourceWidth, c.settled.sourceWidth);
    EXPECT_EQ(rs.sourceHeight, c.settled.sourceHeight);
    EXPECT_EQ(rs.targetWidth, c.settled.targetWidth);
    EXPECT_EQ(rs.targetHeight, c.settled.targetHeight);
    // Checked for each mode, since settling the geometry must leave the offsets alone;
    // placeWindows is the call that writes them.
    EXPECT_EQ(rs.sourceWidthOffset, 0.125f);
  }
}

TEST(Geometry, OffsetsFollowTheFormats) {
  // A resolution of 1 takes the given offsets, and the other values tried here (0, 5 and 18)
  // centre that side at 0.5. The two sides are decided independently. Source offsets pass through
  // unchanged while target offsets are mirrored: 0.25 becomes 1 - 0.25 = 0.75, and 0.0 becomes
  // 1.0. The 1.0 - 0.3 is taken in double and then narrowed, because the comparison is exact.
  struct Case {
    qv::WindowOffsets offsets;
    float source[2], target[2];
  };
  const Case cases[] = {
      {{0, 0, 0.1, 0.2, 0.25, 0.3}, {0.5f, 0.5f}, {0.5f, 0.5f}},                              // Timeline
      {{1, 1, 0.1, 0.2, 0.25, 0.3}, {0.1f, 0.2f}, {0.75f, float(1.0 - 0.3)}},                // Custom Size
      {{18, 1, 0.1, 0.2, 0.0, 1.0}, {0.5f, 0.5f}, {1.0f, 0.0f}},                             // fixed in
      {{1, 5, 0.0, 1.0, 0.25, 0.3}, {0.0f, 1.0f}, {0.5f, 0.5f}},                             // fixed out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offsets.inResolution << " " << c.offsets.outResolution);
    RenderSettings rs{};
    qv::placeWindows(rs, c.offsets);
    EXPECT_EQ(rs.inResolution, c.offsets.inResolution);
    EXPECT_EQ(rs.outResolution, c.offsets.outResolution);
    EXPECT_EQ(rs.sourceWidthOffset, c.source[0]);
    EXPECT_EQ(rs.sourceHeightOffset, c.source[1]);
    EXPECT_EQ(rs.targetWidthOffset, c.target[0]);
    EXPECT_EQ(rs.targetHeightOffset, c.target[1]);
  }
}

TEST(Enhancement, ModeIsTheChosenEnhancerWhenAnAmountIsSet) {
  // A nonzero second control replaces the first, and the result stands only if at least one amount
  // is nonzero. So {1, 2} with both amounts 0 gives mode 0 and does not fall back to 1. The
  // amounts are tested after narrowing to float: 1e-50 lies below the smallest float and becomes
  // 0, which turns the mode off.
  struct Case {
    EnhancementControls controls;
    Enhancement expected;
  };
  const Case cases[] = {
      {{0, 0, 0.0, 0.0}, {0, 0.0f, 0.0f}},
      {{1, 0, 3.0, 0.0}, {1, 3.0f, 0.0f}},
      {{2, 0, 0.0, 2.5}, {2, 0.0f, 2.5f}},
      // The resize group's enhancer wins even when its amounts are 0.
      {{1, 2, 0.0, 0.0}, {0, 0.0f, 0.0f}},
      {{0, 2, 4.0, 4.0}, {2, 4.0f, 4.0f}},
      {{0, 1, 0.0, 0.0}, {0, 0.0f, 0.0f}},
      // An amount that is 0 once stored counts as 0.
      {{2, 0, 1e-50, 0.0}, {0, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.controls.spatialEnhancement << "/" << c.controls.spatialEnhancer << " "
                                    << c.controls.horizontal << "," << c.controls.vertical);
    const Enhancement e = qv::chooseEnhancement(c.controls);
    EXPECT_EQ(e.mode, c.expected.mode);
    EXPECT_EQ(e.horizontal, c.expected.horizontal);
    EXPECT_EQ(e.vertical, c.expected.vertical);
    // The record keeps the mode in two fields, and both must receive it; the pipeline choice below
    // has a case where they differ.
    RenderSettings rs{};
    qv::applyEnhancement(rs, e);
    EXPECT_EQ(rs.enhanceMode, e.mode);
    EXPECT_EQ(rs.enhanceSelection, e.mode);
  }
}

// A same-size record in which every stage is switched off.
RenderSettings neutralRecord() {
  // Zero initialisation already gives no resize, no enhancement, no exposure gain, no soft clip
  // and no grain channels. The bypass flags work the other way round, since zero there means the
  // stage is on, so each has to be set.
  RenderSettings rs{};
  rs.frameWidth = 4;
  rs.frameHeight = 2;
  rs.componentCount = 4;
  rs.grainBypass = true;
  rs.pitchBypass = true;
  // The neutral pitch gain is 1, not 0. The case that only clears the pitch bypass relies on this
  // to remain a plain copy.
  rs.ensemblePitch = 1.0f;
  rs.vozoBypass = true;
  rs.printBypass = true;
  rs.halationBypass = true;
  return rs;
}

TEST(PipelineChoice, ByResizeModeEnhancementGrainAndStages) {
  // The cases pin an order of precedence. Resizing decides first: a downscale ignores its
  // enhancement, and an upscale changes pipeline only for selection 2, even with enhanceMode at 0.
  // At the same size the enhancement comes next, so textures win although grain is on with three
  // channels. Grain then needs both a cleared bypass and a nonzero channel count. Any other active
  // stage gives SameSize, and with none left the frame is copied.
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. Each edits a fresh neutral
    // record, so no case inherits from the one before.
    void (*change)(RenderSettings&);
    Pipeline expected;
  };
  const Case cases[] = {
      {"every stage off", [](RenderSettings&) {}, Pipeline::Copy},
      {"upscale", [](RenderSettings& r) { r.resizeMode = 1; }, Pipeline::Upscale},
      {"upscale, textures", [](RenderSettings& r) { r.resizeMode = 1, r.enhanceMode = r.enhanceSelection = 1; },
       Pipeline::Upscale},
      {"upscale, details", [](RenderSettings& r) { r.resizeMode = 1, r.enhanceMode = r.enhanceSelection = 2; },
       Pipeline::UpscaleDetails},
      {"upscale, details by selection", [](RenderSettings& r) { r.resizeMode = 1, r.enhanceSelection = 2; },
       Pipeline::UpscaleDetails},
      {"downscale", [](RenderSettings& r) { r.resizeMode = 2, r.enhanceMode = 2, r.enhanceHorizontal = 3; },
       Pipeline::Downscale},
      {"textures",
       [](RenderSettings& r) { r.enhanceMode = r.enhanceSelection = 1, r.enhanceHorizontal = 3, r.grainBypass = 0,
                               r.grainChannelCount = 3; },
       Pipeline::SameSizeTextures},
      {"details", [](RenderSettings& r) { r.enhanceMode = r.enhanceSelection = 2, r.enhanceVertical = 0.5f; },
       Pipeline::SameSizeDetails},
      {"grain", [](RenderSettings& r) { r.grainBypass = 0, r.grainChannelCount = 1; }, Pipeline::SameSizeGrain},
      {"grain on without a channel", [](RenderSettings& r) { r.grainBypass = 0, r.grainChannelCount = 0; },
       Pipeline::Copy},
      {"grain on without a channel, exposure",
       [](RenderSettings& r) { r.grainBypass = 0, r.grainChannelCount = 0, r.exposureGain = 2.0f; },
       Pipeline::SameSize},
      {"channels counted but grain bypassed", [](RenderSettings& r) { r.grainChannelCount = 3; }, Pipeline::Copy},
      {"exposure", [](RenderSettings& r) { r.exposureGain = -0.02f; }, Pipeline::SameSize},
      {"halation", [](RenderSettings& r) { r.halationBypass = 0; }, Pipeline::SameSize},
      {"soft clip", [](RenderSettings& r) { r.softClipActive = 1; }, Pipeline::SameSize},
      {"negative", [](RenderSettings& r) { r.vozoBypass = 0; }, Pipeline::SameSize},
      {"print", [](RenderSettings& r) { r.printBypass = 0; }, Pipeline::SameSize},
      {"pitch", [](RenderSettings& r) { r.pitchBypass = 0, r.ensemblePitch = 1.2f; }, Pipeline::SameSize},
      {"pitch on at gain 1", [](RenderSettings& r) { r.pitchBypass = 0; }, Pipeline::Copy},
      {"pitch gain set but bypassed", [](RenderSettings& r) { r.ensemblePitch = 1.2f; }, Pipeline::Copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSettings rs = neutralRecord();
    c.change(rs);
    // Names are compared so that a failed case can be read in the test output.
    EXPECT_EQ(qv::pipelineName(qv::choosePipeline(rs)), qv::pipelineName(c.expected));
  }
}

class PipelineCall : public ::testing::Test {
 protected:
  // The observer stays installed after a test body ends, and the one in the first test refers to
  // that body's locals. Clearing it here, which also happens after a failed assertion, keeps later
  // calls from reaching destroyed variables.
  void TearDown() override { qv::setPipelineObserver(nullptr); }
  // Two pixels of four floats. The second starts with a negative value, which a copy must keep and
  // a processed frame clamps to 0.
  std::vector<float> source{1.5f, 2.5f, 3.5f, 4.5f, -1.0f, 0.0f, 7.0f, 8.0f};
  // No expected result contains -9, so an element that was never written shows up.
  std::vector<float> destination = std::vector<float>(8, -9.0f);
};

TEST_F(PipelineCall, ThePipelineGetsACopyOfTheRecordAndTheCopyPathCallsNone) {
  RenderSettings rs = neutralRecord();
  // The neutral record's 4 by 2 frame of four components would need 32 floats; 2 by 1 fits the
  // eight in the buffers.
  rs.frameWidth = 2;
  rs.frameHeight = 1;
  std::vector<Pipeline> calls;
  RenderSettings seen{};
  qv::setPipelineObserver([&](Pipeline p, const RenderSettings& copy) {
    calls.push_back(p);
    seen = copy;
  });
  // The copy path must fill the destination without notifying the observer.
  qv::runPipeline(Pipeline::Copy, source.data(), destination.data(), rs, {});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(destination, source);

  rs.exposureGain = 2.0f;
  // The copy above left the source in the destination, so it is reset to make the next check
  // depend on the second call alone.
  destination.assign(8, -9.0f);
  qv::runPipeline(Pipeline::SameSize, source.data(), destination.data(), rs, {});
  ASSERT_EQ(calls, std::vector<Pipeline>{Pipeline::SameSize});
  // A comparison of the whole record's bytes catches a change in any field, without a list to keep
  // up to date.
  EXPECT_EQ(std::memcmp(&seen, &rs, sizeof rs), 0);
  // The gain 2 applied, clamped at 0, alpha kept.
  EXPECT_EQ(destination, (std::vector<float>{3.0f, 5.0f, 7.0f, 4.5f, 0.0f, 0.0f, 14.0f, 8.0f}));
}

TEST_F(PipelineCall, FailuresLeaveAsMemoryOrPipelineFailures) {
  const RenderSettings rs = neutralRecord();
  // The observer runs inside runPipeline, so throwing from it stands in for a failing device. The
  // runtime_error must come out as a PipelineFailure with the same text; any other type escapes
  // the catch and fails the test.
  qv::setPipelineObserver([](Pipeline, const RenderSettings&) { throw std::runtime_error("device lost"); });
  try {
    qv::runPipeline(Pipeline::Downscale, source.data(), destination.data(), rs, {});
    FAIL() << "no failure";
  } catch (const qv::PipelineFailure& e) {
    EXPECT_STREQ(e.what(), "device lost");
  }
  // This replaces the first observer. Running out of memory has to stay std::bad_alloc, so that
  // callers can tell it from a pipeline failure.
  qv::setPipelineObserver([](Pipeline, const RenderSettings&) { throw std::bad_alloc(); });
  EXPECT_THROW(qv::runPipeline(Pipeline::Upscale, source.data(), destination.data(), rs, {}), std::bad_alloc);
}

}  // namespace
