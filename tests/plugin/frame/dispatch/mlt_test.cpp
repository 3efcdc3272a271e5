// The plug-in as MLT drives it (a new instance for every frame, the
// parameters set before the render, no change action, images stored top
// down), with the plug-in linked in: the region sizes follow the resolution
// choices alone, and the pipeline receives the record that a host running
// the format reactions gives it, with the same image written back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ofx/host/mlt.h"
#include "plugin/frame/PackedFrame.h"
#include "tests/plugin/instance/record_fields.h"
#include "tests/plugin/linked_plugin.h"

namespace {

using qv::Pipeline;
using qv::RenderSettings;
using qv::host::HostImage;
using qv::host::MltFilter;
using qv::test::LinkedPlugin;
using qv::test::PipelineCall;

float sourceValue(int x, int y, int c) { return float(c + 1) * 0.001f * float(x) + 0.002f * float(y); }

// The fields in which two records differ, pointers aside (the shared tables
// are allocated anew when no instance is left).
std::vector<std::string> differingFields(const RenderSettings& a, const RenderSettings& b) {
  std::vector<std::string> names;
  for (const qv::test::RecordField& f : qv::test::recordFields()) {
    if (f.kind == qv::test::FieldKind::Pointer) continue;
    if (std::memcmp(reinterpret_cast<const char*>(&a) + f.offset, reinterpret_cast<const char*>(&b) + f.offset,
                    f.size) != 0)
      names.push_back(f.name);
  }
  return names;
}

TEST(MltHost, RegionSizesFollowTheChoicesWithoutReactions) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> properties;  // as MLT sets them
    std::map<std::string, double> edits;            // the same, as user edits in a host with change actions
    std::map<std::string, double> reactionWrites;   // what the format reaction writes there
    Pipeline expected;
    int sizes[4];  // source width, height, target width, height
  };
  const Case cases[] = {
      {"a smaller target",
       {{"OutResolution", "HD 720p 1280x720"}},
       {{"OutResolution", 23}},
       {{"TargetWidth", 1280}, {"TargetHeight", 720}, {"TargetWidthOffset", 0.5}, {"TargetHeightOffset", 0.5}},
       Pipeline::Downscale,
       {1920, 1080, 1280, 720}},
      {"a smaller region, with exposure",
       {{"InResolution", "NTSC 640x480"}, {"Exposure", "0.1"}},
       {{"InResolution", 32}, {"Exposure", 0.1}},
       {{"SourceWidth", 640}, {"SourceHeight", 480}, {"SourceWidthOffset", 0.5}, {"SourceHeightOffset", 0.5}},
       Pipeline::Upscale,
       {640, 480, 1920, 1080}},
  };
  const OfxRectI frame{0, 0, 1920, 1080};
  LinkedPlugin plugin{qv::host::mltHostOptions()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MltFilter mlt(plugin.plugin(), frame);
    for (const auto& [name, value] : c.properties) mlt.set(name, value);

    std::vector<MltFilter::Frame> frames;
    std::size_t allocations = 0;
    for (int t = 0; t < 3; ++t) {
      frames.push_back(mlt.render(double(t), sourceValue));
      ASSERT_EQ(frames.back().status, kOfxStatOK);
      ASSERT_LT(frames.back().output->rowBytes(), 0);
      if (t == 0) allocations = qv::packedBufferAllocations();
    }
    // Later frames repack into the buffers of the instances before them.
    EXPECT_EQ(qv::packedBufferAllocations(), allocations);
    EXPECT_EQ(plugin.host().liveImages(), 0);
    const std::vector<PipelineCall> calls = plugin.takeCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const PipelineCall& call : calls) {
      EXPECT_STREQ(qv::pipelineName(call.pipeline), qv::pipelineName(c.expected));
      const RenderSettings& rs = call.settings;
      EXPECT_EQ(rs.frameWidth, 1920);
      EXPECT_EQ(rs.frameHeight, 1080);
      EXPECT_EQ(rs.sourceWidth, c.sizes[0]);
      EXPECT_EQ(rs.sourceHeight, c.sizes[1]);
      EXPECT_EQ(rs.targetWidth, c.sizes[2]);
      EXPECT_EQ(rs.targetHeight, c.sizes[3]);
      EXPECT_EQ(rs.sourceWidthOffset, 0.5f);
      EXPECT_EQ(rs.targetWidthOffset, 0.5f);
      EXPECT_TRUE(differingFields(rs, calls[0].settings).empty());
    }

    // A host with change actions: one instance, packed images, the user's
    // edits and the reaction's writes.
    auto instance = plugin.instance();
    for (const auto& [name, value] : c.edits) {
      const OfxStatus status = instance->userEdit(name, {value});
      ASSERT_TRUE(status == kOfxStatOK || status == kOfxStatReplyDefault) << qv::host::statusName(status);
    }
    for (const auto& [name, value] : c.reactionWrites) instance->param(name).setStatic({value});
    auto source = std::make_shared<HostImage>(frame);
    source->fill(sourceValue);
    auto output = std::make_shared<HostImage>(frame);
    instance->clip("Source")->setImage(source);
    instance->clip("Source")->setConnected(true);
    instance->clip("Output")->setImage(output);
    ASSERT_EQ(instance->render(frame), kOfxStatOK);
    const std::vector<PipelineCall> ordinary = plugin.takeCalls();
    ASSERT_EQ(ordinary.size(), 1u);
    EXPECT_EQ(ordinary[0].pipeline, c.expected);
    EXPECT_EQ(differingFields(ordinary[0].settings, calls[0].settings), std::vector<std::string>{});

    // The same frame written back into the top-down image.
    const MltFilter::Frame& last = frames.back();
    for (int y = frame.y1; y < frame.y2; ++y)
      ASSERT_EQ(std::memcmp(&last.output->at(0, y, 0), &output->at(0, y, 0), 1920 * 4 * sizeof(float)), 0) << y;
  }
}

}  // namespace
