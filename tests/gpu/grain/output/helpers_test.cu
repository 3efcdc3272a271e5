// The grain output launch helpers on the cpu back-end: the kernels they
// choose, the size they work at, what they leave in each buffer for three
// and four channels, what their failures leave, and deferred against eager
// execution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/film/develop_launch.h"
#include "gpu/grain/output_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/output_fixture.h"
#include "tests/gpu/grain/output/helper_fixture.h"

namespace {

using qv::RenderSettings;
using qv::test::DeviceBuffer;
using qv::test::ExecutionMode;
using qv::test::kNaN;
using qv::test::sameBits;
using namespace qv::test::film;
using namespace qv::test::grain_output;

template <typename K>
const void* id(K* kernel) {
  return reinterpret_cast<const void*>(kernel);
}

// The frame conversions and output kernels the launch log holds, in order.
std::vector<const void*> outputKernels(const std::vector<qv::cpu::LoggedWork>& log) {
  const std::vector<const void*> watched = {
      id(&::film_lab_init), id(&::film_lab_init_RGB), id(&::film_lab_init_pfe),
      id(&::lin_grain_rangecompress), id(&::lin_grain_hue_chr_vib_lin_rangecompress), id(&::lin_grain_display),
      id(&::lin_grain_display_hue_chr_vib), id(&::lin_grain_display_bleach),
      id(&::lin_grain_display_custom_rangecompress_display),
      id(&::lin_grain_display_hue_chr_vib_rangecompress_display),
      id(&::lin_grain_display_bleach_rangecompress_display), id(&::lin_grain_display_rangecompress_display)};
  std::vector<const void*> found;
  for (const auto& w : log)
    if (std::find(watched.begin(), watched.end(), w.kernel) != watched.end()) found.push_back(w.kernel);
  return found;
}

bool sameVectors(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameBits(a[i], b[i])) return false;
  return true;
}

// ---- Choices -------------------------------------------------------------------

// The kernels each helper runs, in order, for the bypasses and switches
// (first match wins), and whether the development ran (its 13 rounds).
TEST(GrainOutputHelpers, ChoicesPickTheKernels) {
  using S = RenderSettings&;
  struct Case {
    std::string what;
    std::function<void(S)> set;
    std::vector<const void*> display;        // the print-stage helper, after the frame's conversion
    std::vector<const void*> rangecompress;  // the print-off helper, after film_lab_init
  };
  const void* plainPrint = id(&::lin_grain_display_custom_rangecompress_display);
  const std::vector<Case> cases = {
      {"plain", [](S) {}, {id(&::lin_grain_display), plainPrint}, {id(&::lin_grain_rangecompress)}},
      {"each camera corrector attribute", [](S s) { s.vibranceActive = true; },
       {id(&::lin_grain_display_hue_chr_vib), plainPrint}, {id(&::lin_grain_hue_chr_vib_lin_rangecompress)}},
      {"saturation", [](S s) { s.saturationActive = true; }, {id(&::lin_grain_display_hue_chr_vib), plainPrint},
       {id(&::lin_grain_hue_chr_vib_lin_rangecompress)}},
      {"lab bleach with a camera corrector: the bleach kernel",
       [](S s) { s.lableachBypass = s.hueActive = true; }, {id(&::lin_grain_display_bleach), plainPrint},
       {id(&::lin_grain_hue_chr_vib_lin_rangecompress)}},
      {"lab bleach alone: the planes take the bleach negative's six-colour corrector form",
       [](S s) { s.lableachBypass = true; }, {id(&::lin_grain_display_bleach), plainPrint},
       {id(&::lin_grain_hue_chr_vib_lin_rangecompress)}},
      {"no print profile with the print bleach and a print corrector: display only",
       [](S s) { s.printProfile = 0; s.printBleach = s.printHueActive = true; },
       {id(&::lin_grain_display), id(&::lin_grain_display_rangecompress_display)}, {id(&::lin_grain_rangecompress)}},
      {"print bleach before a print corrector", [](S s) { s.printBleach = s.printChromaActive = true; },
       {id(&::lin_grain_display), id(&::lin_grain_display_bleach_rangecompress_display)},
       {id(&::lin_grain_rangecompress)}},
      {"print corrector", [](S s) { s.printSaturationActive = true; },
       {id(&::lin_grain_display), id(&::lin_grain_display_hue_chr_vib_rangecompress_display)},
       {id(&::lin_grain_rangecompress)}},
      {"print bypass in the record: the print kernel still runs", [](S s) { s.printBypass = true; },
       {id(&::lin_grain_display), plainPrint}, {id(&::lin_grain_rangecompress)}},
      {"negative bypassed: the frame converted; the planes are developed still",
       [](S s) { s.vozoBypass = true; s.printVibranceActive = true; },
       {id(&::film_lab_init_pfe), id(&::lin_grain_display_hue_chr_vib_rangecompress_display)},
       {id(&::lin_grain_rangecompress)}},
  };
  for (const Case& c : cases) {
    for (Helper h : kHelpers) {
      for (int channels : {3, 4}) {
        SCOPED_TRACE(c.what + ", " + helperName(h) + ", channels " + std::to_string(channels));
        RenderSettings s = helperSettings();
        c.set(s);
        qv::cpu::resetCounters();
        qv::cpu::recordLaunches(true);
        runHelper(h, s, channels);
        qv::cpu::recordLaunches(false);
        std::vector<const void*> want;
        const bool bypassed = isDisplay(h) && s.vozoBypass;
        // The development begins with film_lab_init when a plane takes the
        // frame's fourth values, and with film_lab_init_RGB otherwise.
        const bool keepsAlpha = takesAlpha(h) || (h == Helper::DisplayRGB && channels == 4);
        if (!bypassed) want.push_back(keepsAlpha ? id(&::film_lab_init) : id(&::film_lab_init_RGB));
        const auto& tail = isDisplay(h) ? c.display : c.rangecompress;
        want.insert(want.end(), tail.begin(), tail.end());
        const auto& log = qv::cpu::launchLog();
        EXPECT_EQ(outputKernels(log), want);
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const qv::cpu::LoggedWork& w) { return w.kernel == id(&::film_develop_round); }),
                  bypassed ? 0 : qv::film::kDevelopmentRounds);
        EXPECT_EQ(qv::cpu::counters(0).accessViolations, 0);
      }
    }
  }
}

// ---- Size ------------------------------------------------------------------------

// Size selector 2 (and 0, 7) on a frame larger than the target works on the
// target's pixels, rows of its width, and writes nothing beyond them: it
// gives what selector 1 gives on a frame of the target's size.
TEST(GrainOutputHelpers, SizeSelectorOtherThanOneWorksOnTheTarget) {
  const int frameW = 11, frameH = 9, targetW = 7, targetH = 5;
  for (Helper h : kHelpers) {
    for (int selector : {2, 0, 7}) {
      SCOPED_TRACE(helperName(h) + ", selector " + std::to_string(selector));
      RenderSettings s = helperSettings(frameW, frameH);
      s.targetWidth = targetW;
      s.targetHeight = targetH;
      s.filmAreaScale = static_cast<float>(targetW) * 0.00041666667f * static_cast<float>(targetH);
      const std::vector<float> target = helperFrame(targetW, targetH, 4);
      std::vector<float> big(static_cast<size_t>(frameW) * frameH * 4, kNaN);
      std::copy(target.begin(), target.end(), big.begin());
      const Planes two = runHelper(h, s, 4, selector, big, frameW * frameH);
      RenderSettings alone = s;
      alone.frameWidth = targetW;
      alone.frameHeight = targetH;
      const Planes one = runHelper(h, alone, 4, 1, target, targetW * targetH);
      const size_t n = static_cast<size_t>(targetW) * targetH;
      for (size_t i = 0; i < frameW * frameH; ++i) {
        for (int k = 0; k < 4; ++k) {
          const std::vector<float>& big = *two.all()[k];
          if (i < n) ASSERT_TRUE(sameBits(big[i], (*one.all()[k])[i])) << "plane " << k << " at " << i;
          else ASSERT_TRUE(std::isnan(big[i])) << "plane " << k << " written beyond the target at " << i;
        }
      }
      for (size_t i = 0; i < big.size(); ++i) {
        if (i < target.size()) ASSERT_TRUE(sameBits(two.frame[i], one.frame[i])) << "frame at " << i;
        else ASSERT_TRUE(std::isnan(two.frame[i])) << "frame written beyond the target at " << i;
      }
    }
  }
}

// ---- Channels and alpha ------------------------------------------------------------

// Three channels: nothing past a pixel's third float is written and the
// caller's alpha plane is not touched. Four: the caller's alpha plane
// receives the frame's fourth values and the frame keeps them, the RGB
// display twin's included although its own plane starts NaN-filled. The
// planes are the same for every helper of a stage and either channel count.
TEST(GrainOutputHelpers, ChannelsAndAlpha) {
  qv::cpu::fillNewAllocations(0xff);
  const std::vector<float> alpha = fixtureAlpha();
  for (bool bypass : {false, true}) {
    std::vector<float> planes[2];
    for (Helper h : kHelpers) {
      for (int channels : {3, 4}) {
        SCOPED_TRACE(helperName(h) + ", channels " + std::to_string(channels) + (bypass ? ", negative bypassed" : ""));
        RenderSettings s = helperSettings();
        s.vozoBypass = bypass;
        const Planes out = runHelper(h, s, channels);
        std::vector<float>& same = planes[isDisplay(h) ? 1 : 0];
        if (same.empty()) same = out.colourPlanes();
        EXPECT_TRUE(sameVectors(out.colourPlanes(), same));
        for (size_t i = static_cast<size_t>(kPixels) * channels; i < out.frame.size(); ++i)
          ASSERT_TRUE(std::isnan(out.frame[i])) << "frame guard " << i;
        for (const std::vector<float>* plane : out.all())
          for (int i = kPixels; i < 2 * kPixels; ++i) ASSERT_TRUE(std::isnan((*plane)[i])) << "plane guard " << i;
        for (int p = 0; p < kPixels; ++p) {
          if (channels == 3) {
            ASSERT_TRUE(std::isnan(out.alpha[p])) << "alpha plane touched, pixel " << p;
            continue;
          }
          ASSERT_TRUE(sameBits(out.frame[4 * p + 3], alpha[p])) << "the frame's alpha, pixel " << p;
          if (takesAlpha(h)) ASSERT_TRUE(sameBits(out.alpha[p], alpha[p])) << "alpha plane, pixel " << p;
          else ASSERT_TRUE(std::isnan(out.alpha[p]));
        }
      }
    }
  }
  qv::cpu::fillNewAllocations(-1);
}

// ---- Failures -------------------------------------------------------------------------

// The k-th allocation failing (the RGB display twin's own alpha plane, then
// the work buffers, which are one allocation) leaves the helper as std::bad_alloc with
// nothing live, no kernel given a missing buffer and no output kernel
// launched. The development keeps its bath on the device: past its buffers
// it allocates nothing more, so a failure armed there is never reached.
TEST(GrainOutputHelpers, FailuresLeaveAsBadAllocWithNothingLeft) {
  for (Helper h : kHelpers) {
    // Allocations in order: [the twin's alpha plane,] the work buffers
    // (the diffusion scratch among them).
    const int own = h == Helper::DisplayRGB ? 1 : 0;
    for (bool diffusion : {false, true}) {
      const int buffers = own + 1;
      std::vector<std::pair<std::string, long long>> cases;
      for (long long k = 1; k <= buffers; ++k) cases.push_back({"allocation " + std::to_string(k), k});
      for (const auto& [what, failing] : cases) {
        SCOPED_TRACE(helperName(h) + ", " + what + (diffusion ? ", with diffusion" : ""));
        RenderSettings s = helperSettings();
        s.labDiffuseLoMidActive = diffusion;
        s.labDiffuseLoMid = diffusion ? 0.5f : 1.0f;
        HelperBuffers b(s, 4, 1);
        const int live = qv::cpu::liveAllocations();
        qv::cpu::resetCounters();
        qv::cpu::recordLaunches(true);
        qv::cpu::failAllocation(failing);
        EXPECT_THROW(b.launch(h, 1), std::bad_alloc);
        qv::cpu::failAllocation(0);
        qv::cpu::recordLaunches(false);
        EXPECT_EQ(qv::cpu::liveAllocations(), live) << "buffers left behind";
        EXPECT_EQ(qv::cpu::counters(0).accessViolations, 0) << "a kernel was given a missing buffer";
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
        const auto kernels = outputKernels(qv::cpu::launchLog());
        EXPECT_TRUE(kernels.empty() || (kernels.size() == 1 && kernels[0] == id(&::film_lab_init)) ||
                    (kernels.size() == 1 && kernels[0] == id(&::film_lab_init_RGB)))
            << "an output kernel ran";
        if (failing <= buffers) EXPECT_TRUE(qv::cpu::launchLog().empty()) << "work before the buffers exist";
      }
    }
  }
}

// ---- Deferred and eager -------------------------------------------------------------

// Deferred execution leaves every buffer as eager execution does, bit for
// bit, with the diffusion and with the negative bypassed.
TEST(GrainOutputHelpers, DeferredAndEagerAgreeBitForBit) {
  for (Helper h : kHelpers) {
    for (bool bypass : {false, true}) {
      SCOPED_TRACE(helperName(h) + (bypass ? ", negative bypassed" : ""));
      RenderSettings s = helperSettings();
      s.vozoBypass = bypass;
      s.labDiffuseLoMidActive = s.labDiffuseMidHiActive = true;
      s.labDiffuseLoMid = 0.3f;
      s.labDiffuseMidHi = 1.5f;
      Planes eager, deferred;
      {
        ExecutionMode mode(false);
        eager = runHelper(h, s, 4);
      }
      {
        ExecutionMode mode(true);
        deferred = runHelper(h, s, 4);
      }
      EXPECT_TRUE(sameVectors(eager.frame, deferred.frame));
      EXPECT_TRUE(sameVectors(eager.second, deferred.second));
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(sameVectors(*eager.all()[k], *deferred.all()[k])) << "plane " << k;
    }
  }
}

}  // namespace
