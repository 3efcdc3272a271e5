// The camera-side steps on the cpu back-end: which kernels run for which
// record, in which order, at three and four channels; and the working-space
// member of a kernel family as the encodings table gives it.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/colour/exposure.h"
#include "gpu/colour/soft_clip.h"
#include "pipelines/stages/camera.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::RenderSettings;
using qv::test::DeviceBuffer;

// Values across the soft clips' knees, below 0 and above 1.
std::vector<float> pixels(int count, int channels) {
  std::vector<float> v(std::size_t(count) * channels);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = -0.3f + 1.7f * float((i * 29) % 53) / 52.0f;
  return v;
}

float camera(float v, const RenderSettings& s) {
  return qv::colour::softClipChannel(v, s.cameraHighlightsCeiling, s.cameraHighlightsRecover, s.cameraShadowsCeiling,
                                     s.cameraShadowsRecover);
}
float negative(float v, const RenderSettings& s) {
  return qv::colour::softClipChannel(v, s.vozoHighlightCeiling, s.vozoHighlightCompress, s.vozoShadowFloor,
                                     s.vozoShadowExpand);
}

TEST(CameraSteps, EachRunsByItsTestInOrderAndLeavesAlphaAlone) {
  struct Case {
    const char* name;
    std::function<void(RenderSettings&)> set;
    int launches;
    std::function<float(float, const RenderSettings&)> expected;  // of a colour value
  };
  const Case cases[] = {
      {"no gain: no exposure whatever the mode", [](RenderSettings& s) { s.exposureMode = 2; }, 0,
       [](float v, const RenderSettings&) { return v; }},
      {"log offset", [](RenderSettings& s) { s.exposureGain = 0.1f, s.exposureMode = 2; }, 1,
       [](float v, const RenderSettings& s) { return qv::colour::exposureLog(v, s.exposureGain); }},
      {"gain", [](RenderSettings& s) { s.exposureGain = 1.7f, s.exposureMode = 1; }, 1,
       [](float v, const RenderSettings& s) { return qv::colour::exposureLinearGamma(v, s.exposureGain); }},
      {"camera soft clip", [](RenderSettings& s) { s.softClipActive = 1; }, 1, camera},
      {"negative soft clip", [](RenderSettings& s) { s.vozoSoftClipActive = true, s.vozoBypass = false; }, 1,
       negative},
      {"the negative bypassed takes its soft clip along", [](RenderSettings& s) { s.vozoSoftClipActive = true; }, 0,
       [](float v, const RenderSettings&) { return v; }},
      {"camera first, then negative",
       [](RenderSettings& s) { s.softClipActive = 1, s.vozoSoftClipActive = true, s.vozoBypass = false; }, 2,
       [](float v, const RenderSettings& s) { return negative(camera(v, s), s); }},
  };
  const int w = 35, h = 3;
  for (const Case& c : cases) {
    for (int channels : {3, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << channels << " channels");
      RenderSettings s{};
      s.inputGamut = 12;
      s.vozoBypass = true;
      s.cameraHighlightsCeiling = 0.7f, s.cameraHighlightsRecover = 2.5f;
      s.cameraShadowsCeiling = 0.3f, s.cameraShadowsRecover = -0.4f;
      s.vozoHighlightCeiling = 0.85f, s.vozoHighlightCompress = 1.5f;
      s.vozoShadowFloor = 0.15f, s.vozoShadowExpand = -0.2f;
      c.set(s);
      const std::vector<float> in = pixels(w * h, channels);
      DeviceBuffer image(in);
      const qv::stage::ImageView view{image.get(), w, h, channels};
      qv::cpu::recordLaunches(true);
      qv::stage::exposure(view, s);
      qv::stage::softClips(view, s);
      const std::size_t launched = qv::cpu::launchLog().size();
      qv::cpu::recordLaunches(false);
      EXPECT_EQ(launched, std::size_t(c.launches));
      const std::vector<float> out = image.read();
      for (std::size_t i = 0; i < in.size(); ++i) {
        if (channels == 4 && i % 4 == 3) {
          ASSERT_TRUE(qv::test::sameBits(out[i], in[i])) << i;
        } else {
          ASSERT_FLOAT_EQ(out[i], c.expected(in[i], s)) << i;
        }
      }
    }
  }
}

TEST(CameraSteps, TheWorkingSpaceMemberComesFromTheEncodings) {
  const int family[qv::colour::kWorkingSpaceCount] = {709, 10, 11, 2020};
  const struct {
    int inputGamut;
    int member;
  } cases[] = {{0, 709}, {4, 10}, {5, 11}, {30, 2020}};
  RenderSettings s{};
  for (const auto& c : cases) {
    s.inputGamut = c.inputGamut;
    EXPECT_TRUE(qv::stage::linearInput(s)) << c.inputGamut;
    EXPECT_EQ(qv::stage::workingSpaceMember(s, family), c.member) << c.inputGamut;
  }
  int linear = 0;
  for (int g = -1; g <= qv::colour::kInputGamutCount; ++g) {
    s.inputGamut = g;
    if (qv::stage::linearInput(s)) {
      ++linear;
    } else {
      EXPECT_THROW(qv::stage::workingSpaceMember(s, family), std::invalid_argument) << g;
    }
  }
  EXPECT_EQ(linear, qv::colour::kWorkingSpaceCount);
}

}  // namespace
