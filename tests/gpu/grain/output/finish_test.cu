// The finish through the grain planes with no grain on them reproduces the
// finish without grain: the grain output helper followed by the matching
// compositing helper gives what the film launch helper gives, for every
// print road and several displays, and with the print stage off for several
// input encodings, on four and three channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gpu/colour/encodings.h"
#include "gpu/colour/transfer.h"
#include "gpu/film/develop_launch.h"
#include "gpu/grain/composite_launch.h"
#include "gpu/grain/output_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/grain/output/helper_fixture.h"

namespace {

using qv::RenderSettings;
using qv::test::DeviceBuffer;
using qv::test::kNaN;
using qv::test::sameBits;
using namespace qv::test::grain_output;

constexpr int kW = 16, kH = 9, kN = kW * kH;

// Colours well inside the display gamuts: a hue circle along x at three
// saturations and three levels along y, as LogC4 codes of AWG4 linear; the
// fourth float an alpha ramp.
std::vector<float> inGamutFrame(int channels) {
  std::vector<float> frame(static_cast<size_t>(kN) * channels);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double h = x / static_cast<double>(kW) * 6.0, s = 0.1 + 0.12 * (y % 3), v = 0.05 * std::pow(3.0, y / 3);
      const int i = y * kW + x;
      for (int c = 0; c < 3; ++c) {
        const double k = std::fmod(5.0 - 2.0 * c + h, 6.0);
        const double linear = v * (1.0 - s * std::max(0.0, std::min({k, 4.0 - k, 1.0})));
        frame[i * channels + c] = qv::colour::logC4Encode(static_cast<float>(linear));
      }
      if (channels == 4) frame[i * 4 + 3] = 0.5f + 0.003f * static_cast<float>(i);
    }
  }
  return frame;
}

RenderSettings finishSettings(int channels) {
  RenderSettings s = helperSettings(kW, kH);
  s.inputGamut = 47;
  s.componentCount = channels;
  return s;
}

// The film launch helper's frame.
std::vector<float> withoutGrain(const RenderSettings& s, int channels, const std::vector<float>& in) {
  DeviceBuffer frame(in), second(in.size());
  qv::film::launch_film_vozo_print(frame.get(), second.get(), 1, channels, s);
  return frame.read();
}

// The grain output helper, then the compositing helper on the untouched
// planes.
std::vector<float> throughPlanes(const RenderSettings& s, int channels, const std::vector<float>& in) {
  DeviceBuffer frame(in), second(in.size()), red(kN), green(kN), blue(kN), alpha(kN);
  const bool print = !s.printBypass;
  if (channels == 4) {
    if (print) {
      qv::grain::launch_film_lab_grain_display(frame.get(), second.get(), red.get(), green.get(), blue.get(),
                                               alpha.get(), 1, channels, s);
      qv::grain::launch_grain_display_only_expand(frame.get(), red.get(), green.get(), blue.get(), alpha.get(), 1,
                                                  s);
    } else {
      qv::grain::launch_film_lab_grain_rangecompress(frame.get(), second.get(), red.get(), green.get(), blue.get(),
                                                     alpha.get(), 1, channels, s);
      qv::grain::launch_grain_vozo_expand(frame.get(), red.get(), green.get(), blue.get(), alpha.get(), 1, s);
    }
  } else {
    if (print) {
      qv::grain::launch_film_lab_grain_display_RGB(frame.get(), second.get(), red.get(), green.get(), blue.get(),
                                                   1, channels, s);
      qv::grain::launch_grain_display_only_expand_RGB(frame.get(), red.get(), green.get(), blue.get(), 1, s);
    } else {
      qv::grain::launch_film_lab_grain_rangecompress_RGB(frame.get(), second.get(), red.get(), green.get(),
                                                         blue.get(), 1, channels, s);
      qv::grain::launch_grain_vozo_expand_RGB(frame.get(), red.get(), green.get(), blue.get(), 1, s);
    }
  }
  return frame.read();
}

// Colour within 1e-4 (relative above 1), alpha bit for bit; returns the
// largest difference seen.
double expectSameFinish(const std::vector<float>& got, const std::vector<float>& want, int channels) {
  EXPECT_EQ(got.size(), want.size());
  double worst = 0.0;
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (channels == 4 && i % 4 == 3) {
      EXPECT_TRUE(sameBits(got[i], want[i])) << "alpha of pixel " << i / 4;
      continue;
    }
    const double d = std::fabs(static_cast<double>(got[i]) - want[i]) / std::max(1.0, std::fabs(static_cast<double>(want[i])));
    worst = std::max(worst, std::isnan(d) ? 1e9 : d);
    EXPECT_LE(d, 1e-4) << "float " << i << ": " << got[i] << " against " << want[i];
  }
  return worst;
}

// Print stage on: every print road and display, grain planes untouched.
TEST(GrainFinish, PrintRoadsEqualTheFinishWithoutGrain) {
  struct Road {
    const char* what;
    void (*set)(RenderSettings&);
  };
  const Road roads[] = {
      {"display only", [](RenderSettings& s) { s.printProfile = 0; }},
      {"print stock", [](RenderSettings& s) { s.printProfile = 2; }},
      {"print stock of the D65 class", [](RenderSettings& s) { s.printProfile = 7; }},
      {"print corrector", [](RenderSettings& s) { s.printHueActive = s.printChromaActive = true; }},
      {"print bleach, with the print curves and gamma set", [](RenderSettings& s) { s.printBleach = true; }},
  };
  for (int channels : {4, 3}) {
    const std::vector<float> frame = inGamutFrame(channels);
    for (const Road& road : roads) {
      for (int display : {0, 3, 6, 8, 13}) {
        SCOPED_TRACE(std::string(road.what) + ", display " + std::to_string(display) + ", channels " +
                     std::to_string(channels));
        RenderSettings s = finishSettings(channels);
        road.set(s);
        s.outputDisplayGamut = display;
        s.displayPeakNits = qv::colour::kDisplayEncodings[display].range == qv::colour::DisplayRange::Hdr ? 1000.0f
                                                                                                        : 100.0f;
        expectSameFinish(throughPlanes(s, channels, frame), withoutGrain(s, channels, frame), channels);
      }
    }
  }
}

// Print stage off: the negative with and without the lab bleach, in several
// input encodings.
TEST(GrainFinish, NegativeRoadsEqualTheNegativeWithoutGrain) {
  for (int channels : {4, 3}) {
    const std::vector<float> frame = inGamutFrame(channels);
    for (bool bleach : {false, true}) {
      for (int input : {0, 1, 13, 47, 48}) {
        SCOPED_TRACE(std::string(bleach ? "lab bleach" : "no bleach") + ", input " + std::to_string(input) +
                     ", channels " + std::to_string(channels));
        RenderSettings s = finishSettings(channels);
        s.printBypass = true;
        s.lableachBypass = bleach;
        s.inputGamut = input;
        // The live refine groups push some colours to an AWG4 luminance at
        // or below 0, which the grain planes hold as black.
        s.refineActive = false;
        expectSameFinish(throughPlanes(s, channels, frame), withoutGrain(s, channels, frame), channels);
      }
    }
  }
}

}  // namespace
