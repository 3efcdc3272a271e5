#pragma once
// The grain output launch helpers over small frames: a record with the
// development at working values and every output setting live, a frame of
// log codes with the output fixture's alpha, and a run of any helper that
// reads back every buffer it was given.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gpu/common/RenderSettings.h"
#include "gpu/grain/output_launch.h"
#include "tests/gpu/device_buffer.h"
#include "tests/gpu/film/output_fixture.h"

namespace qv::test::grain_output {

using qv::test::film::kPixels;
using qv::test::film::kSize;

// The live output settings (tests/gpu/film/output_fixture.h) on a frame of
// width x height, with the development at working values.
inline RenderSettings helperSettings(int width = kSize, int height = kSize) {
  RenderSettings s = qv::test::film::liveSettings();
  s.frameWidth = s.targetWidth = width;
  s.frameHeight = s.targetHeight = height;
  s.componentCount = 4;
  s.filmAreaScale = static_cast<float>(width) * 0.00041666667f * static_cast<float>(height);
  s.labPullPush = 100.0f;
  s.labDevelop = 1.0f;
  s.labAgitate = 3;
  s.labReplenish = 1.6f;
  s.labSilverRed = 0.9f, s.labSilverGreen = 1.0f, s.labSilverBlue = 1.1f;
  s.labSpectrumBand = 0.5f;
  s.labDiffuseLoMid = 1.0f;
  s.labDiffuseMidHi = 1.0f;
  s.printBypass = false;
  // The kernel choices at their plain kernels.
  s.saturationActive = s.hueActive = s.chromaActive = s.vibranceActive = false;
  s.printSaturationActive = s.printHueActive = s.printChromaActive = s.printVibranceActive = false;
  s.lableachBypass = s.printBleach = false;
  return s;
}

// Log codes (the record's input is ARRI LogC3) of `channels` floats a pixel;
// the fourth is the output fixture's alpha on its 8 x 8 frame, else a ramp.
inline std::vector<float> helperFrame(int width, int height, int channels) {
  const std::vector<float> alpha = qv::test::film::fixtureAlpha();
  const int n = width * height;
  std::vector<float> frame(static_cast<size_t>(n) * channels);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) frame[i * channels + c] = 0.15f + 0.05f * static_cast<float>((i * 3 + c * 7) % 13);
    if (channels == 4) frame[i * 4 + 3] = n == kPixels ? alpha[i] : 0.25f + 0.01f * static_cast<float>(i);
  }
  return frame;
}

enum class Helper { Rangecompress, RangecompressRGB, Display, DisplayRGB };
inline constexpr std::array<Helper, 4> kHelpers = {Helper::Rangecompress, Helper::RangecompressRGB, Helper::Display,
                                                   Helper::DisplayRGB};

inline std::string helperName(Helper h) {
  switch (h) {
    case Helper::Rangecompress: return "launch_film_lab_grain_rangecompress";
    case Helper::RangecompressRGB: return "launch_film_lab_grain_rangecompress_RGB";
    case Helper::Display: return "launch_film_lab_grain_display";
    default: return "launch_film_lab_grain_display_RGB";
  }
}
// Whether the helper takes the caller's alpha plane.
inline bool takesAlpha(Helper h) { return h == Helper::Rangecompress || h == Helper::Display; }
inline bool isDisplay(Helper h) { return h == Helper::Display || h == Helper::DisplayRGB; }

// What a helper leaves in the buffers it was given.
struct Planes {
  std::vector<float> frame, second, red, green, blue, alpha;
  std::array<const std::vector<float>*, 4> all() const { return {&red, &green, &blue, &alpha}; }
  // The three colour planes, interleaved, without their guards.
  std::vector<float> colourPlanes(int pixels = kPixels) const {
    std::vector<float> v;
    for (int p = 0; p < pixels; ++p) v.insert(v.end(), {red[p], green[p], blue[p]});
    return v;
  }
};

// The buffers of one helper run: the frame (with a NaN guard of kPixels
// floats), a NaN-filled second buffer of its size, and NaN-filled planes of
// 2 x planePixels floats.
struct HelperBuffers {
  RenderSettings settings;
  int channels;
  DeviceBuffer frame, second, red, green, blue, alpha;
  HelperBuffers(const RenderSettings& s, int channelCount, int, std::vector<float> frameIn = {},
                int planePixels = kPixels)
      : settings(s),
        channels(channelCount),
        frame(withGuard(frameIn.empty() ? helperFrame(kSize, kSize, channelCount) : frameIn)),
        second(frame.size()),
        red(2 * planePixels),
        green(2 * planePixels),
        blue(2 * planePixels),
        alpha(2 * planePixels) {}

  static std::vector<float> withGuard(std::vector<float> v) {
    v.resize(v.size() + kPixels, kNaN);
    return v;
  }

  void launch(Helper h, int sizeSelector) {
    switch (h) {
      case Helper::Rangecompress:
        qv::grain::launch_film_lab_grain_rangecompress(frame.get(), second.get(), red.get(), green.get(), blue.get(),
                                                       alpha.get(), sizeSelector, channels, settings);
        break;
      case Helper::RangecompressRGB:
        qv::grain::launch_film_lab_grain_rangecompress_RGB(frame.get(), second.get(), red.get(), green.get(),
                                                           blue.get(), sizeSelector, channels, settings);
        break;
      case Helper::Display:
        qv::grain::launch_film_lab_grain_display(frame.get(), second.get(), red.get(), green.get(), blue.get(),
                                                 alpha.get(), sizeSelector, channels, settings);
        break;
      case Helper::DisplayRGB:
        qv::grain::launch_film_lab_grain_display_RGB(frame.get(), second.get(), red.get(), green.get(), blue.get(),
                                                     sizeSelector, channels, settings);
        break;
    }
  }

  Planes read() const { return {frame.read(), second.read(), red.read(), green.read(), blue.read(), alpha.read()}; }
};

inline Planes runHelper(Helper h, const RenderSettings& s, int channels, int sizeSelector = 1,
                        const std::vector<float>& frameIn = {}, int planePixels = kPixels) {
  HelperBuffers b(s, channels, sizeSelector, frameIn, planePixels);
  b.launch(h, sizeSelector);
  return b.read();
}

}  // namespace qv::test::grain_output
