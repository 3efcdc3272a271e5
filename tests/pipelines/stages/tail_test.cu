// The output tail and the padding on the cpu back-end: the padding's origin
// and border on a frame that held garbage, and every combination of where
// the tail starts against the service kernels composed one after another in
// separate buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/exposure_launch.h"
#include "gpu/colour/lab_launch.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/film/develop_launch.h"
#include "pipelines/stages/tail.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::RenderSettings;
using qv::stage::Entry;
using qv::stage::ImageView;
using qv::test::DeviceBuffer;
using qv::test::sameBits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float sourceValue(std::size_t i) { return 0.05f + 1.9f * float((i * 37) % 61) / 60.0f; }

TEST(Padding, OriginsBordersAndPictureOnAFrameThatHeldNaN) {
  struct Case {
    int frameW, frameH, w, h;
    float offX, offY;
    int column, row;
  };
  const Case cases[] = {
      {1920, 2, 1280, 1, 0.5f, 0.0f, 320, 0},   // centred
      {1920, 2, 1279, 1, 0.5f, 1.0f, 320, 1},   // odd room: the half rounds down, 321 columns after
      {40, 9, 13, 4, 0.0f, 1.0f, 0, 5},         // against the first column and the last row
      {40, 9, 13, 4, 1.0f, 0.0f, 27, 0},        // against the last column
      {40, 9, 13, 4, -0.5f, 1.5f, 0, 5},        // out of range: clamped into the frame
      {40, 9, 40, 4, 0.5f, 0.5f, 0, 2},         // as wide as the frame: rows only
  };
  for (const Case& c : cases)
    for (bool deferred : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.frameW << "x" << c.frameH
                                      << (deferred ? ", deferred" : ""));
      const qv::test::ExecutionMode mode(deferred);
      RenderSettings s{};
      s.frameWidth = c.frameW, s.frameHeight = c.frameH;
      s.targetWidth = c.w, s.targetHeight = c.h;
      s.targetWidthOffset = c.offX, s.targetHeightOffset = c.offY;
      std::vector<float> picture(std::size_t(c.w) * c.h * 4);
      for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = sourceValue(i);
      const DeviceBuffer source(picture);
      const DeviceBuffer frame(std::size_t(c.frameW) * c.frameH * 4, kNaN);
      qv::cpu::resetCounters();
      qv::stage::padIntoFrame(ImageView{source.get(), c.w, c.h, 4}, ImageView{frame.get(), c.frameW, c.frameH, 4}, s);
      EXPECT_EQ(qv::cpu::counters(0).launches, 0);  // a clear and a strided copy
      const std::vector<float> out = frame.read();
      for (int y = 0; y < c.frameH; ++y)
        for (int x = 0; x < c.frameW; ++x)
          for (int k = 0; k < 4; ++k) {
            const int px = x - c.column, py = y - c.row;
            const bool inside = px >= 0 && px < c.w && py >= 0 && py < c.h;
            const float expected = inside ? picture[(std::size_t(py) * c.w + px) * 4 + k] : 0.0f;
            ASSERT_TRUE(sameBits(out[(std::size_t(y) * c.frameW + x) * 4 + k], expected)) << x << "," << y << " " << k;
          }
    }
}

// The tail's record: film on or off, the negative soft clip active (it must
// run only where the tail is allowed to run it).
RenderSettings tailRecord(int input, bool film, int frameW, int frameH, int w, int h) {
  RenderSettings s{};
  s.frameWidth = frameW, s.frameHeight = frameH;
  s.targetWidth = s.sourceWidth = w, s.targetHeight = s.sourceHeight = h;
  s.targetWidthOffset = 0.5f, s.targetHeightOffset = 0.25f;
  s.componentCount = 4;
  s.inputGamut = input;
  s.vozoBypass = !film;
  s.printBypass = !film;
  s.vozoSoftClipActive = true;
  s.vozoHighlightCeiling = 0.6f, s.vozoHighlightCompress = 1.5f;
  s.vozoShadowFloor = 0.1f, s.vozoShadowExpand = 1.2f;
  s.outputDisplayGamut = 0;
  return s;
}

// The tail's work done the plain way: each service kernel in turn on a
// buffer of its own, the padding on the host.
std::vector<float> composed(const std::vector<float>& picture, Entry entry, bool compressed, const RenderSettings& s,
                            int w, int h) {
  const bool linear = s.inputGamut == 0 || s.inputGamut == 4 || s.inputGamut == 5 || s.inputGamut == 30;
  const bool film = !s.vozoBypass || !s.printBypass;
  DeviceBuffer a(picture), b(picture.size());
  if (entry == Entry::Lab) {
    if (!linear) EXPECT_EQ(qv::colour::LAB_Colorspace(a.get(), w, h, 4, s.inputGamut), cudaSuccess);
    else EXPECT_EQ(qv::colour::LAB_Lin_rec709(a.get(), w, h, 4), cudaSuccess);  // the tests' linear input is 0
  }
  if (entry == Entry::Linear && !linear)
    EXPECT_EQ(qv::colour::To_Log_Kernel(a.get(), w, h, 4, s.inputGamut), cudaSuccess);
  if (entry == Entry::LinearWithPLogLin && !linear) {
    EXPECT_EQ(qv::colour::To_Log_Kernel_in_out(a.get(), b.get(), w, h, 4, s.inputGamut), cudaSuccess);
    a.write(b.read());
  }
  if (!compressed && !s.vozoBypass && s.vozoSoftClipActive)
    EXPECT_EQ(qv::colour::highlights_shadows_Kernel(a.get(), w, h, 4, s.inputGamut, s.vozoHighlightCeiling,
                                                    s.vozoHighlightCompress, s.vozoShadowFloor, s.vozoShadowExpand),
              cudaSuccess);
  if (film) qv::film::launch_film_vozo_print(a.get(), b.get(), w == s.frameWidth && h == s.frameHeight ? 1 : 2, 4, s);
  if (compressed) {
    EXPECT_EQ(qv::colour::RGBA_rec709_expand_sRGB(a.get(), b.get(), w, h), cudaSuccess);
    a.write(b.read());
  }
  const std::vector<float> done = a.read();
  if (w == s.frameWidth && h == s.frameHeight) return done;
  std::vector<float> frame(std::size_t(s.frameWidth) * s.frameHeight * 4, 0.0f);
  const int column = qv::colour::windowOrigin(s.frameWidth, w, s.targetWidthOffset);
  const int row = qv::colour::windowOrigin(s.frameHeight, h, s.targetHeightOffset);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 4; ++x)
      frame[(std::size_t(y + row) * s.frameWidth + column) * 4 + x] = done[std::size_t(y) * w * 4 + x];
  return frame;
}

TEST(OutputTail, EveryStartAgainstTheKernelsComposed) {
  const int frameW = 11, frameH = 6;
  struct Start {
    int input;
    Entry entry;
    bool compressed;
  };
  // Inputs: 0 linear Rec.709 (a working space), 10 a log encoding, 3
  // PLogLin (which some decodes to linear light leave as it is: after those
  // its encode must leave it too, never encoding it a second time; after the
  // others it is encoded again).
  const Start starts[] = {
      {0, Entry::Lab, false},     {0, Entry::Lab, true},     {10, Entry::Lab, false},
      {0, Entry::Linear, false},  {0, Entry::Linear, true},  {10, Entry::Linear, false},
      {3, Entry::Linear, false},  {0, Entry::Encoded, false}, {0, Entry::Encoded, true},
      {10, Entry::Encoded, false}, {3, Entry::LinearWithPLogLin, false}, {10, Entry::LinearWithPLogLin, false},
      {0, Entry::LinearWithPLogLin, true},
  };
  for (const Start& start : starts)
    for (bool film : {false, true})
      for (bool padded : {false, true}) {
        const int w = padded ? 7 : frameW, h = padded ? 3 : frameH;
        // Same-size pipelines reach the tail from L*a*b* unpadded only.
        if (padded && start.entry == Entry::Lab) continue;
        SCOPED_TRACE(testing::Message() << "input " << start.input << " entry " << int(start.entry) << " compressed "
                                        << start.compressed << " film " << film << " padded " << padded);
        const RenderSettings s = tailRecord(start.input, film, frameW, frameH, w, h);
        std::vector<float> picture(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < picture.size(); ++i)
          picture[i] = start.entry == Entry::Lab ? (i % 4 == 0 ? 0.1f + 0.8f * sourceValue(i) / 2.0f
                                                               : 0.4f + 0.1f * sourceValue(i))
                                                 : sourceValue(i);
        const std::vector<float> expected = composed(picture, start.entry, start.compressed, s, w, h);

        // Each arrangement of the buffers the pipelines use: the result apart,
        // and (unpadded) the result shared with the picture or the scratch.
        const int arrangements = padded ? 1 : 3;
        for (int arrangement = 0; arrangement < arrangements; ++arrangement) {
          SCOPED_TRACE(arrangement);
          DeviceBuffer pictureBuffer(picture), scratch(picture.size()), apart(std::size_t(frameW) * frameH * 4);
          const ImageView pic{pictureBuffer.get(), w, h, 4}, scr{scratch.get(), w, h, 4};
          const ImageView result = arrangement == 0 ? ImageView{apart.get(), frameW, frameH, 4}
                                   : arrangement == 1 ? pic : scr;
          qv::stage::outputTail({start.entry, start.compressed, padded}, {pic, scr, result}, s);
          std::vector<float> out(std::size_t(frameW) * frameH * 4);
          ASSERT_EQ(cudaMemcpy(out.data(), result.data, out.size() * 4, cudaMemcpyDefault), cudaSuccess);
          for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(sameBits(out[i], expected[i])) << i;
          const bool passes = start.input == 0 || (start.input == 3 && start.entry == Entry::Linear);
          if (!film && !start.compressed && passes && start.entry != Entry::Lab && !padded)
            for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(sameBits(out[i], picture[i])) << i;
        }
        EXPECT_EQ(qv::cpu::liveAllocations(), 0);
      }
}

TEST(OutputTail, CompressionPairsWithExpansionAndTakesNoSecondSoftClip) {
  for (bool film : {false, true})
    for (Entry entry : {Entry::Lab, Entry::Linear, Entry::LinearWithPLogLin, Entry::Encoded}) {
      const RenderSettings s = tailRecord(0, film, 4, 4, 4, 4);
      const qv::stage::TailPlan compressed = qv::stage::tailPlan({entry, true, false}, s);
      EXPECT_TRUE(compressed.expand || compressed.fromLabExpanding);
      EXPECT_FALSE(compressed.negativeSoftClip);
      const qv::stage::TailPlan plain = qv::stage::tailPlan({entry, false, false}, s);
      EXPECT_FALSE(plain.expand || plain.fromLabExpanding);
      EXPECT_EQ(plain.negativeSoftClip, film);
    }
}

}  // namespace
