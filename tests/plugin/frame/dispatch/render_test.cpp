// Renders through the test host with the plug-in linked in, watching which
// pipeline each render calls and with which record: the choice by frame,
// region, target, enhancement and grain; the window offsets; sizes clamped
// (from above to the frame, from below to their minimum) without touching
// their parameters; the copy when the GPU is not ready;
// values taken at the frame's time; failures of a pipeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/linked_plugin.h"

namespace {

using qv::Pipeline;
using qv::RenderSettings;
using qv::host::HostImage;
using qv::host::Instance;
using qv::host::ParamCall;
using qv::test::LinkedPlugin;
using qv::test::PipelineCall;
using Values = std::map<std::string, double>;

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { instance_ = plugin_.instance(); }

  static float sourceValue(int x, int y, int c) { return float(1000 * c + 10 * y + x) + 0.25f; }

  // Source and output images of the frame; the source's values are distinct
  // per pixel and channel, with a NaN, an infinity and a negative zero that
  // a bit-exact copy keeps.
  void images(OfxRectI frame, const char* components = kOfxImageComponentRGB) {
    source_ = std::make_shared<HostImage>(frame, components);
    source_->fill(sourceValue);
    source_->at(frame.x1, frame.y1, 0) = std::numeric_limits<float>::quiet_NaN();
    source_->at(frame.x1, frame.y1, 1) = std::numeric_limits<float>::infinity();
    source_->at(frame.x1, frame.y1, 2) = -0.0f;
    output_ = std::make_shared<HostImage>(frame, components);
    output_->fill([](int, int, int) { return -7.0f; });
    instance_->clip("Source")->setImage(source_);
    instance_->clip("Source")->setConnected(true);
    instance_->clip("Output")->setImage(output_);
    frame_ = frame;
  }
  void set(Instance& instance, const Values& values) {
    for (const auto& [name, value] : values) instance.param(name).setStatic({value});
  }
  OfxStatus render(double time = 0.0) { return instance_->render(frame_, time); }
  // Both regions sized by the size parameters.
  const Values kCustomSizes = {{"InResolution", 1}, {"OutResolution", 1}};
  bool outputIsSource() const {
    const std::size_t bytes = std::size_t(frame_.x2 - frame_.x1) * (frame_.y2 - frame_.y1) *
                              source_->pixelBytes();
    return std::memcmp(source_->data(), output_->data(), bytes) == 0;
  }
  // Every float of the output written (none left at the fill -7).
  bool outputWritten() const {
    for (int y = frame_.y1; y < frame_.y2; ++y)
      for (int x = frame_.x1; x < frame_.x2; ++x)
        for (int c = 0; c < output_->componentCount(); ++c)
          if (output_->at(x, y, c) == -7.0f) return false;
    return true;
  }
  // The record of the one pipeline call of the last render, which must be
  // `expected`; none, after checking that the source was copied, when
  // `expected` is Copy (or when the calls are not as expected).
  std::optional<RenderSettings> recordOfCall(Pipeline expected) {
    const std::vector<PipelineCall> calls = plugin_.takeCalls();
    if (expected == Pipeline::Copy) {
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(outputIsSource());
      return std::nullopt;
    }
    EXPECT_EQ(calls.size(), 1u);
    if (calls.size() != 1) return std::nullopt;
    EXPECT_STREQ(qv::pipelineName(calls[0].pipeline), qv::pipelineName(expected));
    return calls[0].settings;
  }
  std::set<std::string> parametersRead() const {
    std::set<std::string> names;
    for (const ParamCall& c : instance_->paramLog())
      if (c.kind == ParamCall::Get || c.kind == ParamCall::GetAtTime) names.insert(c.param);
    return names;
  }

  LinkedPlugin plugin_;
  std::unique_ptr<Instance> instance_;
  std::shared_ptr<HostImage> source_, output_;
  OfxRectI frame_{0, 0, 0, 0};
};

TEST_F(Dispatch, OnePipelineByFrameRegionTargetEnhancementAndGrain) {
  struct Case {
    const char* name;
    OfxRectI frame;
    Values values;  // sizes and switches
    Pipeline expected;
    int resizeMode;
    int sizes[4];  // in the record: source width, height, target width, height
    int enhanceMode;
  };
  const OfxRectI hd{0, 0, 1920, 1080};
  const OfxRectI wide{100, -4, 3940, 4};  // 3840 x 8
  const Values equal = {{"SourceWidth", 1920}, {"SourceHeight", 1080}, {"TargetWidth", 1920}, {"TargetHeight", 1080}};
  auto with = [&](Values more) {
    Values v = equal;
    for (const auto& [k, x] : more) v[k] = x;
    return v;
  };
  const Case cases[] = {
      {"upscale", hd, {{"SourceWidth", 1280}, {"SourceHeight", 720}}, Pipeline::Upscale, 1, {1280, 720, 1920, 1080}, 0},
      {"upscale, details only",
       hd, {{"SourceWidth", 1280}, {"SourceHeight", 720}, {"SpatialEnhancement", 2}},
       Pipeline::UpscaleDetails, 1, {1280, 720, 1920, 1080}, 2},
      {"upscale, textures and details",
       hd, {{"SourceWidth", 1280}, {"SourceHeight", 720}, {"SpatialEnhancement", 1}},
       Pipeline::Upscale, 1, {1280, 720, 1920, 1080}, 1},
      {"downscale, although lower",
       hd, {{"SourceWidth", 1920}, {"SourceHeight", 800}, {"TargetWidth", 1280}, {"TargetHeight", 1080}},
       Pipeline::Downscale, 2, {1920, 800, 1280, 1080}, 0},
      {"same size in a wider frame", wide, with({{"Exposure", 0.1}}), Pipeline::SameSize, 0, {3840, 8, 3840, 8}, 0},
      {"every stage neutral", wide, equal, Pipeline::Copy, 0, {}, 0},
      {"grain", wide, with({{"GrainBypass", 0}}), Pipeline::SameSizeGrain, 0, {3840, 8, 3840, 8}, 0},
      {"grain on at size 0", wide, with({{"GrainBypass", 0}, {"SizeRGB", 0}}), Pipeline::Copy, 0, {}, 0},
      // A colour pattern whose channels all have size 0: grain is switched
      // on but renders nothing.
      {"grain on without a channel", wide,
       with({{"GrainBypass", 0}, {"SizeRed", 0}, {"SizeGreen", 0}, {"SizeBlue", 0}}), Pipeline::Copy, 0, {}, 0},
      {"grain on without a channel, exposure", wide,
       with({{"GrainBypass", 0}, {"SizeRed", 0}, {"SizeGreen", 0}, {"SizeBlue", 0}, {"Exposure", 0.1}}),
       Pipeline::SameSize, 0, {3840, 8, 3840, 8}, 0},
      {"textures and details", wide, with({{"SpatialEnhancement", 1}}), Pipeline::SameSizeTextures, 0,
       {3840, 8, 3840, 8}, 1},
      {"details only, from the grain group", wide, with({{"SpatialEnhancer", 2}}), Pipeline::SameSizeDetails, 0,
       {3840, 8, 3840, 8}, 2},
      {"the resize group's enhancer at 0 wins over the grain group's",
       wide, with({{"SpatialEnhancement", 1}, {"HorizontalEnhancer", 0}, {"VerticalEnhancer", 0}, {"SpatialEnhancer", 2}}),
       Pipeline::Copy, 0, {}, 0},
      {"pitch on at ensemble 3.0", wide, with({{"PitchBypass", 0}}), Pipeline::Copy, 0, {}, 0},
      {"pitch on at ensemble 3.001", wide, with({{"PitchBypass", 0}, {"EnsemblePitch", 3.001}}),
       Pipeline::SameSize, 0, {3840, 8, 3840, 8}, 0},
      {"soft clip at a neutral ceiling and floor", wide, with({{"SoftClips", 1}}), Pipeline::Copy, 0, {}, 0},
      {"soft clip", wide, with({{"SoftClips", 1}, {"CameraHighlightsCeiling", 0.9}}), Pipeline::SameSize, 0,
       {3840, 8, 3840, 8}, 0},
      {"negative", wide, with({{"VozoBypass", 0}}), Pipeline::SameSize, 0, {3840, 8, 3840, 8}, 0},
      {"print", wide, with({{"PrintDisplayBypass", 0}}), Pipeline::SameSize, 0, {3840, 8, 3840, 8}, 0},
      {"halation", wide, with({{"HalationBypass", 0}}), Pipeline::SameSize, 0, {3840, 8, 3840, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instance_ = plugin_.instance();
    images(c.frame);
    set(*instance_, kCustomSizes);
    set(*instance_, c.values);
    ASSERT_EQ(render(), kOfxStatOK);
    const std::optional<RenderSettings> record = recordOfCall(c.expected);
    if (!record) continue;
    const RenderSettings& rs = *record;
    EXPECT_EQ(rs.frameWidth, c.frame.x2 - c.frame.x1);
    EXPECT_EQ(rs.frameHeight, c.frame.y2 - c.frame.y1);
    EXPECT_EQ(rs.componentCount, 3);
    EXPECT_EQ(rs.gpuReady, 1);
    EXPECT_EQ(rs.resizeMode, c.resizeMode);
    EXPECT_EQ(rs.sourceWidth, c.sizes[0]);
    EXPECT_EQ(rs.sourceHeight, c.sizes[1]);
    EXPECT_EQ(rs.targetWidth, c.sizes[2]);
    EXPECT_EQ(rs.targetHeight, c.sizes[3]);
    EXPECT_EQ(rs.enhanceMode, c.enhanceMode);
    EXPECT_EQ(rs.enhanceSelection, c.enhanceMode);
    if (c.resizeMode == 0) EXPECT_TRUE(outputWritten());
  }
}

TEST_F(Dispatch, ANeutralFrameIsCopiedAfterReadingOnlyTheFrameParameters) {
  images({0, 0, 16, 8}, kOfxImageComponentRGBA);
  instance_->clearParamLog();
  ASSERT_EQ(render(3.0), kOfxStatOK);
  EXPECT_TRUE(outputIsSource());
  EXPECT_TRUE(plugin_.takeCalls().empty());
  // Both regions are the timeline's (the defaults): the frame's size, no
  // size parameter read.
  const std::set<std::string> expected = {
      "InResolution",   "OutResolution",      "SpatialEnhancement", "SpatialEnhancer", "VozoBypass",
      "PrintDisplayBypass", "HalationBypass", "GrainBypass",        "PitchBypass",     "EnsemblePitch",
      "Exposure",       "SoftClips"};
  EXPECT_EQ(parametersRead(), expected);
  for (const ParamCall& c : instance_->paramLog()) {
    EXPECT_EQ(c.kind, ParamCall::GetAtTime) << c.param;
    EXPECT_EQ(c.time, 3.0) << c.param;
  }
}

TEST_F(Dispatch, WindowOffsetsFollowEachResolutionChoice) {
  struct Case {
    Values values;
    int resizeMode;
    float source[2], target[2];
  };
  // A 64 x 32 frame; the custom sizes are 32 x 16 for the source, 64 x 32 for
  // the target unless a case says otherwise.
  const Case cases[] = {
      // The timeline's region is the frame, larger than the custom target.
      {{{"InResolution", 0}, {"OutResolution", 1}, {"SourceWidthOffset", 0.2}, {"TargetWidth", 32},
        {"TargetHeight", 16}, {"TargetWidthOffset", 0.25}, {"TargetHeightOffset", 0.4}},
       2, {0.5f, 0.5f}, {0.75f, 0.6f}},
      {{{"InResolution", 1}, {"OutResolution", 1}, {"SourceWidthOffset", 0.2}, {"SourceHeightOffset", 0.9},
        {"TargetWidthOffset", 0.25}, {"TargetHeightOffset", 0.4}},
       1, {0.2f, 0.9f}, {0.75f, 0.6f}},
      // A fixed format (320 x 240, clamped to the frame) is centred whatever
      // the offsets hold.
      {{{"InResolution", 35}, {"OutResolution", 1}, {"SourceWidthOffset", 0.2}, {"TargetWidth", 32},
        {"TargetWidthOffset", 0.0}},
       2, {0.5f, 0.5f}, {1.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.values.at("InResolution") << " " << c.values.at("OutResolution"));
    instance_ = plugin_.instance();
    images({0, 0, 64, 32});
    set(*instance_, {{"SourceWidth", 32}, {"SourceHeight", 16}, {"TargetWidth", 64}, {"TargetHeight", 32}});
    set(*instance_, c.values);
    ASSERT_EQ(render(), kOfxStatOK);
    const std::vector<PipelineCall> calls = plugin_.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    const RenderSettings& rs = calls[0].settings;
    EXPECT_EQ(rs.resizeMode, c.resizeMode);
    EXPECT_EQ(rs.inResolution, int(c.values.at("InResolution")));
    EXPECT_EQ(rs.outResolution, int(c.values.at("OutResolution")));
    EXPECT_EQ(rs.sourceWidthOffset, c.source[0]);
    EXPECT_EQ(rs.sourceHeightOffset, c.source[1]);
    EXPECT_EQ(rs.targetWidthOffset, c.target[0]);
    EXPECT_EQ(rs.targetHeightOffset, c.target[1]);
  }
}

// Each region's size comes from its resolution choice: the frame for
// "Timeline", the format table for a fixed format, the size parameters for
// "Custom Size" (and for an index outside the options); only the last two
// read the size parameters.
TEST_F(Dispatch, RegionSizesFollowTheResolutionChoices) {
  struct Case {
    const char* name;
    int in, out;
    Pipeline expected;
    int sizes[4];  // in the record: source width, height, target width, height
  };
  const Case cases[] = {
      {"WEB into the timeline", 35, 0, Pipeline::Upscale, {320, 240, 720, 576}},
      {"the timeline into NTSC 640x480", 0, 32, Pipeline::Downscale, {720, 576, 640, 480}},
      {"a custom size into NTSC 640x480", 1, 32, Pipeline::Upscale, {500, 300, 640, 480}},
      {"8K clamped to the frame against the timeline", 20, 0, Pipeline::Copy, {}},
      {"two formats of one size", 25, 27, Pipeline::Copy, {}},
      {"an index outside the options", 36, 0, Pipeline::Upscale, {500, 300, 720, 576}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instance_ = plugin_.instance();
    images({0, 0, 720, 576});
    set(*instance_, {{"InResolution", c.in}, {"OutResolution", c.out}, {"SourceWidth", 500},
                     {"SourceHeight", 300}, {"TargetWidth", 240}, {"TargetHeight", 120}});
    instance_->clearParamLog();
    ASSERT_EQ(render(), kOfxStatOK);
    const std::set<std::string> read = parametersRead();
    EXPECT_EQ(read.count("SourceWidth"), c.in == 1 || c.in == 36 ? 1u : 0u);
    EXPECT_EQ(read.count("TargetWidth"), 0u);
    const std::optional<RenderSettings> record = recordOfCall(c.expected);
    if (!record) continue;
    const RenderSettings& rs = *record;
    EXPECT_EQ(rs.sourceWidth, c.sizes[0]);
    EXPECT_EQ(rs.sourceHeight, c.sizes[1]);
    EXPECT_EQ(rs.targetWidth, c.sizes[2]);
    EXPECT_EQ(rs.targetHeight, c.sizes[3]);
  }
}

TEST_F(Dispatch, SizesAreClampedInTheRecordAndTheParametersKeepTheirValues) {
  images({0, 0, 64, 32});
  set(*instance_, kCustomSizes);
  set(*instance_, {{"SourceWidth", 100}, {"SourceHeight", 16}, {"TargetWidth", 48}, {"TargetHeight", 5000}});
  instance_->clearParamLog();
  ASSERT_EQ(render(), kOfxStatOK);
  const std::vector<PipelineCall> calls = plugin_.takeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pipeline, Pipeline::Downscale);
  EXPECT_EQ(calls[0].settings.sourceWidth, 64);
  EXPECT_EQ(calls[0].settings.targetHeight, 32);
  for (const ParamCall& c : instance_->paramLog())
    EXPECT_TRUE(c.kind == ParamCall::Get || c.kind == ParamCall::GetAtTime) << c.param;
  EXPECT_EQ(instance_->param("SourceWidth").staticValue(), std::vector<double>{100});
  EXPECT_EQ(instance_->param("TargetHeight").staticValue(), std::vector<double>{5000});
}

// A size parameter below its declared minimum (10), as a host that does not
// clamp or an expression hands it over, is taken at the minimum: the render
// succeeds with no message, where a negative size asked the device for
// petabytes ("Not enough memory") and 0 for an empty region.
TEST_F(Dispatch, SizesBelowTheirMinimumAreTakenAtIt) {
  struct Case {
    const char* name;
    Values values;
    Pipeline expected;
    int sizes[4];  // in the record
  };
  const Case cases[] = {
      {"a negative source width", {{"SourceWidth", -5}}, Pipeline::Upscale, {10, 16, 48, 32}},
      {"a source of 0 x 0", {{"SourceWidth", 0}, {"SourceHeight", 0}}, Pipeline::Upscale, {10, 10, 48, 32}},
      {"the most negative target", {{"TargetWidth", -2147483647 - 1}, {"TargetHeight", -1}}, Pipeline::Downscale,
       {32, 16, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instance_ = plugin_.instance();
    images({0, 0, 64, 32});
    set(*instance_, kCustomSizes);
    set(*instance_, {{"SourceWidth", 32}, {"SourceHeight", 16}, {"TargetWidth", 48}, {"TargetHeight", 32}});
    set(*instance_, c.values);
    plugin_.host().clearMessages();
    ASSERT_EQ(render(), kOfxStatOK);
    EXPECT_TRUE(plugin_.host().messages().empty());
    EXPECT_TRUE(outputWritten());
    const std::optional<RenderSettings> record = recordOfCall(c.expected);
    if (!record) continue;
    EXPECT_EQ(record->sourceWidth, c.sizes[0]);
    EXPECT_EQ(record->sourceHeight, c.sizes[1]);
    EXPECT_EQ(record->targetWidth, c.sizes[2]);
    EXPECT_EQ(record->targetHeight, c.sizes[3]);
  }
}

TEST_F(Dispatch, WithTheGpuNotReadyTheSourceIsCopiedAndNothingRead) {
  images({-3, 2, 45, 33}, kOfxImageComponentRGBA);
  set(*instance_, {{"SourceWidth", 5000}, {"Exposure", 0.5}, {"GrainBypass", 0}});
  LinkedPlugin::setGpuReady(false);
  instance_->clearParamLog();
  ASSERT_EQ(render(), kOfxStatOK);
  LinkedPlugin::setGpuReady(true);
  EXPECT_TRUE(outputIsSource());
  EXPECT_TRUE(plugin_.takeCalls().empty());
  EXPECT_TRUE(instance_->paramLog().empty());
}

TEST_F(Dispatch, AnimatedParametersAreTakenAtTheFramesTime) {
  images({0, 0, 64, 32});
  // Exposure rises from 0 at frame 0 to 0.5 at frame 10; the region narrows
  // from the whole frame to half of it.
  instance_->param("Exposure").setKey(0.0, {0.0});
  instance_->param("Exposure").setKey(10.0, {0.5});
  instance_->param("SourceWidth").setKey(0.0, {64});
  instance_->param("SourceWidth").setKey(10.0, {32});
  set(*instance_, kCustomSizes);
  set(*instance_, {{"SourceHeight", 32}, {"TargetWidth", 64}, {"TargetHeight", 32}});
  plugin_.host().currentTime = 0.0;

  ASSERT_EQ(render(10.0), kOfxStatOK);
  std::vector<PipelineCall> calls = plugin_.takeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pipeline, Pipeline::Upscale);
  EXPECT_EQ(calls[0].settings.sourceWidth, 32);
  EXPECT_EQ(calls[0].settings.exposureGain, 32.0f);  // a linear input: exp2(0.5 * 10)

  ASSERT_EQ(render(0.0), kOfxStatOK);
  EXPECT_TRUE(plugin_.takeCalls().empty());  // the whole frame, no exposure: a copy
  EXPECT_TRUE(outputIsSource());
}

TEST_F(Dispatch, APipelineFailureIsReportedAndTheNextRenderRuns) {
  struct Case {
    std::function<void()> fail;
    OfxStatus status;
    const char* message;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("device lost"); }, kOfxStatFailed,
       "Quorvelin : This frame could not be rendered : device lost"},
      {[] { throw std::bad_alloc(); }, kOfxStatErrMemory, "Quorvelin : Not enough memory to render this frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    instance_ = plugin_.instance();
    images({0, 0, 16, 8});
    set(*instance_, {{"Exposure", 0.1}});
    qv::setPipelineObserver([&](Pipeline, const RenderSettings&) { c.fail(); });
    EXPECT_EQ(render(), c.status);
    EXPECT_EQ(instance_->persistentMessage.type, "OfxMessageError");
    EXPECT_EQ(instance_->persistentMessage.text, c.message);
    EXPECT_EQ(plugin_.host().liveImages(), 0);
    qv::setPipelineObserver(nullptr);
    EXPECT_EQ(render(), kOfxStatOK);  // the render guard was let go
    EXPECT_TRUE(outputWritten());
  }
}

// Two instances render at once on two threads, each often: every pipeline
// call carries its own instance's frame and exposure.
TEST_F(Dispatch, ConcurrentRendersOfTwoInstancesEachGetTheirOwnRecord) {
  auto other = plugin_.instance();
  auto imagesFor = [](Instance& instance, OfxRectI frame) {
    auto src = std::make_shared<HostImage>(frame, kOfxImageComponentRGBA);
    src->fill(sourceValue);
    instance.clip("Source")->setImage(src);
    instance.clip("Source")->setConnected(true);
    instance.clip("Output")->setImage(std::make_shared<HostImage>(frame, kOfxImageComponentRGBA));
  };
  imagesFor(*instance_, {0, 0, 16, 8});
  imagesFor(*other, {0, 0, 8, 16});
  set(*instance_, {{"Exposure", 0.1}});
  set(*other, {{"Exposure", 0.2}});
  std::atomic<int> failures{0};
  auto run = [&failures](Instance& instance, OfxRectI frame) {
    for (int i = 0; i < 50; ++i)
      if (instance.render(frame) != kOfxStatOK) ++failures;
  };
  std::thread a(run, std::ref(*instance_), OfxRectI{0, 0, 16, 8});
  std::thread b(run, std::ref(*other), OfxRectI{0, 0, 8, 16});
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  const std::vector<PipelineCall> calls = plugin_.takeCalls();
  ASSERT_EQ(calls.size(), 100u);
  for (const PipelineCall& c : calls) {
    const float expected = c.settings.frameWidth == 16 ? float(std::exp2(1.0)) : float(std::exp2(2.0));
    ASSERT_EQ(c.settings.exposureGain, expected);
  }
}

}  // namespace
