// The film launch helper: which stages and kernels run for the bypasses and
// corrector switches, the size it works at, what its failures leave, and
// deferred against eager execution.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "device/cpu/control.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/film/develop_launch.h"
#include "gpu/film/negative_launch.h"
#include "gpu/film/print_launch.h"
#include "tests/gpu/device_buffer.h"

namespace {

using qv::test::DeviceBuffer;
using qv::test::ExecutionMode;
using qv::test::kNaN;
using qv::test::sameBits;

constexpr int kWidth = 8, kHeight = 6, kChannels = 4;

// A record with every field the output kernels read at a working value
// (neutral curves and correctors, Rec.709 display) and the development at
// its defaults, for a LogC4 frame.
qv::RenderSettings filmSettings(int width = kWidth, int height = kHeight) {
  qv::RenderSettings s{};
  s.inputGamut = 47;
  s.frameWidth = s.targetWidth = width;
  s.frameHeight = s.targetHeight = height;
  s.filmAreaScale = static_cast<float>(width) * 0.00041666667f * static_cast<float>(height);
  s.labPullPush = 100.0f;
  s.labDevelop = 1.0f;
  s.labAgitate = 3;
  s.labReplenish = 1.6f;
  s.labSilverRed = s.labSilverGreen = s.labSilverBlue = 1.0f;
  s.labSpectrumBand = 0.5f;
  s.labDiffuseLoMid = 1.0f;
  s.labDiffuseMidHi = 1.0f;
  s.vozoMidGrey = s.printMidGrey = 0.39f;
  s.vozoToePivot = 0.3910069f;
  s.vozoShoulderPivot = 0.4887586f;
  s.vozoFilmicPivot = 1.0f / (0.72f - (0.5f * 0.7f + 0.01f));
  s.vozoFilmicSlope = 0.5f * 50.0f + 1.5f;
  s.vozoDminRed = s.vozoDminGreen = s.vozoDminBlue = 0.1f * 0.125f;
  s.vozoDmaxRed = s.vozoDmaxGreen = s.vozoDmaxBlue = 0.5f * 2.0f;
  s.cameraCast = s.printCast = 6504;
  s.labBleachPivot = 0.5f;
  s.labBleachRed = s.labBleachGreen = s.labBleachBlue = 1.0f;
  s.labBleachNormRed = s.labBleachNormGreen = s.labBleachNormBlue = 1.0f;
  s.printProfile = 1;
  s.printSaturation = 1.0f;
  s.printGammaPivot = 0.5f;
  s.printGammaRed = s.printGammaGreen = s.printGammaBlue = 1.0f;
  s.printGammaNormRed = s.printGammaNormGreen = s.printGammaNormBlue = 1.0f;
  s.printBleachPivot = 0.5f;
  s.printBleachRed = s.printBleachGreen = s.printBleachBlue = 1.0f;
  s.printBleachNormRed = s.printBleachNormGreen = s.printBleachNormBlue = 1.0f;
  s.printCurveShadowPivot = 0.3910069f;
  s.printCurveHighlightPivot = 0.4887586f;
  s.printerLightRed = s.printerLightGreen = s.printerLightBlue = 1.0f;
  s.printFilmicPivot = 1.0f / (0.72f - (0.5f * 0.7f + 0.01f));
  s.printFilmicSlope = 0.5f * 50.0f + 2.0f;
  s.outputDisplayGamut = 0;
  s.displayPeakNits = 100.0f;
  return s;
}

// A LogC4 frame of the given size, four channels.
std::vector<float> filmFrame(int width, int height) {
  std::vector<float> frame(static_cast<size_t>(width) * height * kChannels);
  for (int i = 0; i < width * height; ++i) {
    for (int c = 0; c < 3; ++c) frame[i * 4 + c] = 0.2f + 0.05f * static_cast<float>((i * 3 + c * 7) % 13);
    frame[i * 4 + 3] = 0.75f;
  }
  return frame;
}

struct Output {
  std::vector<float> frame, second;
};

// Runs the helper on copies of the frame and of a second buffer filled with
// secondFill; `failing` (when not 0) arms the failure of that allocation,
// counted from the helper's first.
Output film(const qv::RenderSettings& s, const std::vector<float>& frameIn, int sizeSelector = 1,
            float secondFill = -5.0f, long long failing = 0) {
  DeviceBuffer frame(frameIn), second(frameIn.size(), secondFill);
  qv::cpu::failAllocation(failing);
  qv::film::launch_film_vozo_print(frame.get(), second.get(), sizeSelector, kChannels, s);
  qv::cpu::failAllocation(0);
  return {frame.read(), second.read()};
}

bool sameVectors(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameBits(a[i], b[i])) return false;
  return true;
}

template <typename K>
const void* id(K* kernel) {
  return reinterpret_cast<const void*>(kernel);
}

// The output kernels the launch log holds, in order.
std::vector<const void*> outputKernels(const std::vector<qv::cpu::LoggedWork>& log) {
  const std::vector<const void*> outputs = {
      id(&::film_vozo_cuda_out),          id(&::film_vozo_cuda_out_hue_chr_vib), id(&::film_vozo_cuda_out_bleach),
      id(&::film_print_cuda_out_pfe_display), id(&::film_print_cuda_out_pfe),
      id(&::film_print_cuda_out_hue_chr_vib_pfe), id(&::film_print_cuda_out_bleach_pfe), id(&::film_lab_init_pfe)};
  std::vector<const void*> found;
  for (const auto& w : log)
    if (std::find(outputs.begin(), outputs.end(), w.kernel) != outputs.end()) found.push_back(w.kernel);
  return found;
}

// Bypasses and kernel choices, first match wins: the stages that run, the
// output kernels in order, and whether the development ran (its buffers
// allocated and its 13 rounds launched).
TEST(FilmLaunch, BypassesAndChoicesPickTheStagesAndKernels) {
  struct Case {
    std::string what;
    std::function<void(qv::RenderSettings&)> set;
    std::vector<const void*> kernels;
    bool develops;
  };
  const Case cases[] = {
      {"both bypasses", [](qv::RenderSettings& s) { s.vozoBypass = s.printBypass = true; }, {}, false},
      {"negative bypassed: the frame converted, one print kernel",
       [](qv::RenderSettings& s) { s.vozoBypass = true; }, {id(&::film_lab_init_pfe), id(&::film_print_cuda_out_pfe)},
       false},
      {"print bypassed: one negative kernel", [](qv::RenderSettings& s) { s.printBypass = true; },
       {id(&::film_vozo_cuda_out)}, true},
      {"plain", [](qv::RenderSettings&) {}, {id(&::film_vozo_cuda_out), id(&::film_print_cuda_out_pfe)}, true},
      {"lab bleach with an active corrector: the bleach kernel",
       [](qv::RenderSettings& s) { s.lableachBypass = s.hueActive = s.saturationActive = true; },
       {id(&::film_vozo_cuda_out_bleach), id(&::film_print_cuda_out_pfe)}, true},
      {"each camera corrector attribute", [](qv::RenderSettings& s) { s.vibranceActive = true; },
       {id(&::film_vozo_cuda_out_hue_chr_vib), id(&::film_print_cuda_out_pfe)}, true},
      {"chroma", [](qv::RenderSettings& s) { s.chromaActive = true; },
       {id(&::film_vozo_cuda_out_hue_chr_vib), id(&::film_print_cuda_out_pfe)}, true},
      {"no print profile with the print bleach and a print corrector: display only",
       [](qv::RenderSettings& s) { s.printProfile = 0; s.printBleach = s.printHueActive = true; },
       {id(&::film_vozo_cuda_out), id(&::film_print_cuda_out_pfe_display)}, true},
      {"print bleach before the print corrector",
       [](qv::RenderSettings& s) { s.printBleach = s.printChromaActive = true; },
       {id(&::film_vozo_cuda_out), id(&::film_print_cuda_out_bleach_pfe)}, true},
      {"print corrector", [](qv::RenderSettings& s) { s.printVibranceActive = true; },
       {id(&::film_vozo_cuda_out), id(&::film_print_cuda_out_hue_chr_vib_pfe)}, true},
      {"print saturation", [](qv::RenderSettings& s) { s.printSaturationActive = true; },
       {id(&::film_vozo_cuda_out), id(&::film_print_cuda_out_hue_chr_vib_pfe)}, true},
  };
  const std::vector<float> frame = filmFrame(kWidth, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::RenderSettings s = filmSettings();
    c.set(s);
    qv::cpu::resetCounters();
    qv::cpu::recordLaunches(true);
    Output out;
    EXPECT_NO_THROW(out = film(s, frame, 1, -5.0f, c.develops ? 0 : 1)) << "an allocation was made";
    qv::cpu::recordLaunches(false);
    const auto log = qv::cpu::launchLog();
    EXPECT_EQ(outputKernels(log), c.kernels);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const qv::cpu::LoggedWork& w) { return w.kernel == id(&::film_develop_round); }),
              c.develops ? 13 : 0);
    EXPECT_EQ(qv::cpu::counters(0).accessViolations, 0);
    if (c.kernels.empty()) {
      EXPECT_TRUE(log.empty());
      EXPECT_TRUE(sameVectors(out.frame, frame)) << "frame changed";
      EXPECT_TRUE(sameVectors(out.second, std::vector<float>(frame.size(), -5.0f))) << "second changed";
    } else {
      for (size_t i = 0; i < frame.size(); ++i)
        if (i % 4 != 3) ASSERT_TRUE(sameBits(out.frame[i], out.second[i])) << "both buffers hold the result at " << i;
    }
  }
}

// With the print stage bypassed the negative kernel renders in its
// no-print form (its last argument 1.0): the helper gives what the
// development followed by that kernel with print off gives, not what it
// gives with print on.
TEST(FilmLaunch, PrintBypassTellsTheNegativeKernelNoPrintFollows) {
  qv::RenderSettings s = filmSettings();
  s.printBypass = true;
  const std::vector<float> frame = filmFrame(kWidth, kHeight);
  const Output helper = film(s, frame);
  auto negativeAlone = [&](bool printOff) {
    qv::RenderSettings t = s;
    t.printBypass = printOff;
    DeviceBuffer f(frame), second(frame.size(), -5.0f);
    {
      const qv::film::DevelopmentBuffers buffers(kWidth * kHeight, true, false);
      const qv::film::DevelopmentPlanes p = buffers.planes();
      qv::film::run_film_development(f.get(), second.get(), kWidth, kHeight, kChannels, t, p);
      qv::film::film_vozo_cuda_out(p.exposure, f.get(), second.get(), p.alpha, p.silver, kWidth, kHeight, kChannels,
                                   t);
    }
    return f.read();
  };
  EXPECT_TRUE(sameVectors(helper.frame, negativeAlone(true)));
  EXPECT_FALSE(sameVectors(helper.frame, negativeAlone(false)));
  for (size_t i = 0; i < helper.frame.size(); ++i) {
    if (i % 4 == 3) continue;
    EXPECT_GE(helper.frame[i], 0.0929f) << "a LogC4 density code without print, at " << i;
    EXPECT_LE(helper.frame[i], 1.0f) << i;
  }
}

// Size selector 2 on a frame larger than the target works on the target's
// pixels, rows of the target's width, and touches nothing beyond them
// (NaN-filled guard); it gives what selector 1 gives on a frame of the
// target's size.
TEST(FilmLaunch, SizeSelectorTwoWorksOnTheTarget) {
  const int frameW = 11, frameH = 9, targetW = 7, targetH = 5;
  const std::vector<float> target = filmFrame(targetW, targetH);
  std::vector<float> frame(static_cast<size_t>(frameW) * frameH * kChannels, kNaN);
  std::copy(target.begin(), target.end(), frame.begin());
  for (bool diffusion : {false, true}) {
    SCOPED_TRACE(diffusion ? "with diffusion" : "without diffusion");
    qv::RenderSettings s = filmSettings(frameW, frameH);
    s.targetWidth = targetW;
    s.targetHeight = targetH;
    s.filmAreaScale = static_cast<float>(targetW) * 0.00041666667f * static_cast<float>(targetH);
    s.labDiffuseMidHiActive = diffusion;
    s.labDiffuseMidHi = diffusion ? 1.4f : 1.0f;
    const Output two = film(s, frame, 2, kNaN);
    qv::RenderSettings alone = s;
    alone.frameWidth = targetW;
    alone.frameHeight = targetH;
    const Output one = film(alone, target, 1, kNaN);
    for (size_t i = 0; i < target.size(); ++i) {
      ASSERT_TRUE(sameBits(two.frame[i], one.frame[i])) << i;
      ASSERT_TRUE(sameBits(two.second[i], one.second[i])) << i;
    }
    for (size_t i = target.size(); i < frame.size(); ++i) {
      ASSERT_TRUE(std::isnan(two.frame[i])) << "frame written beyond the target at " << i;
      ASSERT_TRUE(std::isnan(two.second[i])) << "second written beyond the target at " << i;
    }
  }
}

// Failures: the k-th allocation failing (each work buffer in turn) leaves
// the helper as std::bad_alloc with nothing live, no kernel given a missing
// buffer and no output kernel launched.
TEST(FilmLaunch, FailuresLeaveAsBadAllocWithNothingLeft) {
  struct Case {
    std::string what;
    bool diffusion;
    long long failing;
  };
  // The work buffers, the diffusion scratch included, are one allocation.
  const std::vector<Case> cases = {{"work buffers", false, 1}, {"work buffers with the diffusion scratch", true, 1}};
  const std::vector<float> frame = filmFrame(kWidth, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::RenderSettings s = filmSettings();
    s.labDiffuseLoMidActive = c.diffusion;
    s.labDiffuseLoMid = c.diffusion ? 0.5f : 1.0f;
    DeviceBuffer f(frame), second(frame.size(), -5.0f);
    const int live = qv::cpu::liveAllocations();
    qv::cpu::resetCounters();
    qv::cpu::recordLaunches(true);
    qv::cpu::failAllocation(c.failing);
    EXPECT_THROW(qv::film::launch_film_vozo_print(f.get(), second.get(), 1, kChannels, s), std::bad_alloc);
    qv::cpu::failAllocation(0);
    qv::cpu::recordLaunches(false);
    EXPECT_EQ(qv::cpu::liveAllocations(), live) << "buffers left behind";
    EXPECT_EQ(qv::cpu::counters(0).accessViolations, 0) << "a kernel was given a missing buffer";
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    const auto log = qv::cpu::launchLog();
    EXPECT_TRUE(outputKernels(log).empty()) << "an output kernel ran";
    EXPECT_TRUE(log.empty()) << "work before the buffers exist";
  }
}

// What a frame costs the helper: its launches, and synchronisations only
// where it frees its work buffers after the negative kernel; no device sum,
// no wait between the rounds.
TEST(FilmLaunch, TheOnlySynchronisationsAreTheFreesOfTheWorkBuffers) {
  struct Case {
    std::string what;
    bool diffusion;
    long long launches, frees;
  };
  const Case cases[] = {
      {"without diffusion", false, 1 + 13 + 2, 1},
      {"with both diffusions", true, 1 + 13 * (1 + 2 + 2 + 1) + 2, 1},
  };
  const std::vector<float> frame = filmFrame(kWidth, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::RenderSettings s = filmSettings();
    s.labDiffuseLoMidActive = s.labDiffuseMidHiActive = c.diffusion;
    ExecutionMode mode(true);
    DeviceBuffer f(frame), second(frame.size(), -5.0f);
    qv::cpu::resetCounters();
    qv::film::launch_film_vozo_print(f.get(), second.get(), 1, kChannels, s);
    const qv::cpu::DeviceCounters counters = qv::cpu::counters(0);
    EXPECT_EQ(counters.launches, c.launches);
    EXPECT_EQ(counters.deviceSums, 0);
    EXPECT_EQ(counters.allocations, c.frees);
    EXPECT_EQ(counters.synchronisations, c.frees);
  }
}

// Deferred execution gives the same frame and second buffer, bit for bit,
// as eager execution, with the diffusion and the print.
TEST(FilmLaunch, DeferredAndEagerAgreeBitForBit) {
  const std::vector<float> frame = filmFrame(kWidth, kHeight);
  for (bool bypassNegative : {false, true}) {
    qv::RenderSettings s = filmSettings();
    s.vozoBypass = bypassNegative;
    s.labDiffuseLoMidActive = s.labDiffuseMidHiActive = true;
    s.labDiffuseLoMid = 0.3f;
    s.labDiffuseMidHi = 1.5f;
    Output eager, deferred;
    {
      ExecutionMode mode(false);
      eager = film(s, frame);
    }
    {
      ExecutionMode mode(true);
      deferred = film(s, frame);
    }
    EXPECT_TRUE(sameVectors(eager.frame, deferred.frame)) << bypassNegative;
    EXPECT_TRUE(sameVectors(eager.second, deferred.second)) << bypassNegative;
  }
}

}  // namespace
