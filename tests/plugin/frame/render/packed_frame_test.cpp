// Images a host does not hand packed (rows stored top down, padded rows,
// other bounds) through a pipeline that reads them, with the plug-in linked
// in: the frame the pipeline works on and the image written back, frame
// after frame of one instance while its packed buffers are reused and
// grown; how many buffers the process allocates; two instances repacking at
// once.
#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "plugin/frame/PackedFrame.h"
#include "tests/plugin/linked_plugin.h"

namespace {

using qv::host::HostImage;
using qv::host::Instance;
using qv::test::LinkedPlugin;

enum class Rows { Packed, Padded, TopDown, TopDownPadded };

std::shared_ptr<HostImage> image(OfxRectI bounds, const char* components, Rows rows) {
  const int channels = std::string(components) == kOfxImageComponentRGBA ? 4 : 3;
  const int packed = (bounds.x2 - bounds.x1) * channels * int(sizeof(float));
  int rowBytes = 0;
  switch (rows) {
    case Rows::Packed: break;
    case Rows::Padded: rowBytes = packed + 12; break;
    case Rows::TopDown: rowBytes = -packed; break;
    case Rows::TopDownPadded: rowBytes = -(packed + 20); break;
  }
  return std::make_shared<HostImage>(bounds, components, kOfxBitDepthFloat, rowBytes);
}

float sourceValue(int x, int y, int c, int frame) { return float(1000 * c + 10 * y + x) + 0.25f * float(frame + 1); }

// The exposure of 0.1 on the linear default input: a gain of 2, clamped.
float exposed(float v, int c) { return c == 3 ? v : std::fmin(std::fmax(2.0f * v, 0.0f), 469.8f); }

bool covers(const OfxRectI& b, int x, int y) { return x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2; }

class PackedFrames : public ::testing::Test {
 protected:
  // Renders frame `index` of `instance` and checks the output: where the
  // source covers the frame, the source, exposed when the instance is one
  // of renderingInstance() with its exposure of 0.1 (the same-size pipeline with exposure on: colour
  // doubled and clamped at 469.8, alpha kept); 0 elsewhere.
  void renderAndCheck(Instance& instance, int index, OfxRectI frame, const char* components, OfxRectI sourceBounds,
                      Rows sourceRows, Rows outputRows) {
    auto source = image(sourceBounds, components, sourceRows);
    source->fill([index](int x, int y, int c) { return sourceValue(x, y, c, index); });
    auto output = image(frame, components, outputRows);
    output->fill([](int, int, int) { return -7.0f; });
    instance.clip("Source")->setImage(source);
    instance.clip("Source")->setConnected(true);
    instance.clip("Output")->setImage(output);
    ASSERT_EQ(instance.render(frame), kOfxStatOK);
    const bool exposure = instance.param("Exposure").staticValue() == std::vector<double>{0.1};
    for (int y = frame.y1; y < frame.y2; ++y)
      for (int x = frame.x1; x < frame.x2; ++x)
        for (int c = 0; c < output->componentCount(); ++c)
          ASSERT_EQ(output->at(x, y, c), !covers(sourceBounds, x, y) ? 0.0f
                                             : exposure    ? exposed(sourceValue(x, y, c, index), c)
                                                           : sourceValue(x, y, c, index))
              << x << "," << y << "," << c;
  }
  std::unique_ptr<Instance> renderingInstance() {
    auto instance = plugin_.instance();
    instance->param("Exposure").setStatic({0.1});
    return instance;
  }

  LinkedPlugin plugin_;
};

// One instance, frame after frame: each frame reads only what its own
// source holds (a part the source does not cover is 0, never what an
// earlier frame left in the buffer), whatever the layouts and sizes.
TEST_F(PackedFrames, EveryLayoutReachesThePipelineAndIsWrittenBack) {
  struct Case {
    const char* name;
    OfxRectI frame;
    const char* components;
    OfxRectI sourceBounds;
    Rows sourceRows, outputRows;
  };
  const OfxRectI frame{0, 0, 48, 20};
  const Case cases[] = {
      {"top down", frame, kOfxImageComponentRGBA, frame, Rows::TopDown, Rows::TopDown},
      {"top down, a source covering part", frame, kOfxImageComponentRGBA, {10, 5, 30, 15}, Rows::TopDown,
       Rows::TopDown},
      {"smaller, RGB, padded source into packed output", {-3, 2, 13, 10}, kOfxImageComponentRGB, {-3, 2, 13, 10},
       Rows::Padded, Rows::Packed},
      {"packed source into padded top-down output", frame, kOfxImageComponentRGBA, frame, Rows::Packed,
       Rows::TopDownPadded},
      {"larger, a source beyond the frame", {0, 0, 64, 40}, kOfxImageComponentRGBA, {-8, 30, 70, 50},
       Rows::TopDownPadded, Rows::Padded},
      {"back to the first", frame, kOfxImageComponentRGBA, frame, Rows::TopDown, Rows::TopDown},
  };
  auto instance = renderingInstance();
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderAndCheck(*instance, index++, c.frame, c.components, c.sourceBounds, c.sourceRows, c.outputRows);
    const std::vector<qv::test::PipelineCall> calls = plugin_.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pipeline, qv::Pipeline::SameSize);
    EXPECT_EQ(calls[0].settings.frameWidth, c.frame.x2 - c.frame.x1);
    EXPECT_EQ(calls[0].settings.frameHeight, c.frame.y2 - c.frame.y1);
  }
  EXPECT_EQ(plugin_.host().liveImages(), 0);
}

// Buffers are allocated when an instance first needs them and when a frame
// outgrows them, never for a frame of a size already had; a frame passed
// unchanged needs none; an instance that follows one that is gone takes
// over its buffers while another instance lives, and the last instance to
// go frees them all.
TEST_F(PackedFrames, FramesOfASteadySizeAllocateNoBuffer) {
  qv::releaseSparePackedBuffers();
  const OfxRectI hd{0, 0, 192, 108}, larger{0, 0, 256, 144};
  auto rgba = kOfxImageComponentRGBA;
  std::size_t before = qv::packedBufferAllocations();
  {
    auto instance = renderingInstance();
    renderAndCheck(*instance, 0, hd, rgba, hd, Rows::TopDown, Rows::TopDown);
    EXPECT_EQ(qv::packedBufferAllocations() - before, 2u);  // the source's and the output's
    before = qv::packedBufferAllocations();
    for (int i = 1; i < 6; ++i) renderAndCheck(*instance, i, hd, rgba, hd, Rows::TopDown, Rows::TopDown);
    EXPECT_EQ(qv::packedBufferAllocations(), before);
    renderAndCheck(*instance, 6, larger, rgba, larger, Rows::TopDown, Rows::TopDown);
    EXPECT_EQ(qv::packedBufferAllocations() - before, 2u);
    before = qv::packedBufferAllocations();
    renderAndCheck(*instance, 7, hd, rgba, hd, Rows::TopDown, Rows::TopDown);
    EXPECT_EQ(qv::packedBufferAllocations(), before);
  }
  // The last instance went: its buffers with it.
  auto neutral = plugin_.instance();
  {
    auto instance = renderingInstance();
    renderAndCheck(*instance, 8, larger, rgba, larger, Rows::TopDown, Rows::TopDown);
    EXPECT_EQ(qv::packedBufferAllocations() - before, 2u);
    before = qv::packedBufferAllocations();
  }
  // A new instance for every frame while another lives, as MLT makes them
  // with frame threading.
  for (int i = 0; i < 4; ++i) {
    auto instance = renderingInstance();
    renderAndCheck(*instance, i, larger, rgba, larger, Rows::TopDown, Rows::TopDown);
  }
  EXPECT_EQ(qv::packedBufferAllocations(), before);

  renderAndCheck(*neutral, 0, larger, rgba, {5, 5, 200, 100}, Rows::TopDownPadded, Rows::TopDown);
  EXPECT_EQ(plugin_.takeCalls().size(), 13u);  // the frames rendered above; none for the copy
  EXPECT_EQ(qv::packedBufferAllocations(), before);
}

// A frame passed unchanged goes straight from image to image, in one block
// where both images hold their rows back to back in the same order, row by
// row otherwise; no buffer is needed.
TEST_F(PackedFrames, FramesPassedUnchangedAreCopiedStraight) {
  struct Case {
    const char* name;
    Rows sourceRows, outputRows;
  };
  const Case cases[] = {
      {"both top down", Rows::TopDown, Rows::TopDown},
      {"top down into bottom up", Rows::TopDown, Rows::Packed},
      {"bottom up into top down", Rows::Packed, Rows::TopDown},
      {"both top down, padded", Rows::TopDownPadded, Rows::TopDownPadded},
      {"padded into top down", Rows::Padded, Rows::TopDown},
  };
  qv::releaseSparePackedBuffers();
  const std::size_t before = qv::packedBufferAllocations();
  auto instance = plugin_.instance();
  const OfxRectI frame{-2, 3, 46, 30};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB})
      renderAndCheck(*instance, index++, frame, components, frame, c.sourceRows, c.outputRows);
  }
  EXPECT_TRUE(plugin_.takeCalls().empty());
  EXPECT_EQ(qv::packedBufferAllocations(), before);
}

// Two instances repack at once on two threads, each into its own buffers:
// every frame of each comes back whole. The frames hold as many floats
// each, so that buffers shared by mistake would be overwritten, not grown.
TEST_F(PackedFrames, TwoInstancesRepackAtOnce) {
  auto first = renderingInstance();
  auto second = renderingInstance();
  std::atomic<int> failures{0};
  auto run = [&failures](Instance& instance, OfxRectI frame, int seed) {
    auto source = image(frame, kOfxImageComponentRGBA, Rows::TopDown);
    source->fill([=](int x, int y, int c) { return sourceValue(x, y, c, seed); });
    auto output = image(frame, kOfxImageComponentRGBA, Rows::TopDownPadded);
    instance.clip("Source")->setImage(source);
    instance.clip("Source")->setConnected(true);
    instance.clip("Output")->setImage(output);
    for (int i = 0; i < 40 && failures.load() == 0; ++i) {
      output->fill([](int, int, int) { return -7.0f; });
      if (instance.render(frame) != kOfxStatOK) ++failures;
      bool whole = true;
      for (int y = frame.y1; y < frame.y2 && whole; ++y)
        for (int x = frame.x1; x < frame.x2 && whole; ++x)
          for (int c = 0; c < 4; ++c) whole = whole && output->at(x, y, c) == exposed(source->at(x, y, c), c);
      if (!whole) ++failures;
    }
  };
  std::thread a(run, std::ref(*first), OfxRectI{0, 0, 512, 288}, 0);
  std::thread b(run, std::ref(*second), OfxRectI{0, 0, 288, 512}, 100);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
