#pragma once
// The test chart rendered when no input is given: a continuous grey ramp, a
// stepped grey ramp and a grid of 24 colour patches on a mid grey, as
// display values in [0, 1].
#include <vector>

namespace qv::render {

struct Frame {
  int width = 0;
  int height = 0;
  int channels = 0;           // 3 (RGB) or 4 (RGBA)
  std::vector<float> pixels;  // rows top to bottom, interleaved
  float& at(int x, int y, int c) { return pixels[(std::size_t(y) * width + x) * channels + c]; }
  float at(int x, int y, int c) const { return pixels[(std::size_t(y) * width + x) * channels + c]; }
};

Frame makeChart(int width, int height);

}  // namespace qv::render
