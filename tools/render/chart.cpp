#include "chart.h"

#include <algorithm>
#include <cmath>

namespace qv::render {

namespace {
// Patches: skin tones, sky, foliage and flowers; saturated primaries and
// secondaries; a row of neutrals from white to near black.
const float kPatches[24][3] = {
    {0.45f, 0.32f, 0.26f}, {0.77f, 0.59f, 0.51f}, {0.38f, 0.48f, 0.61f}, {0.34f, 0.42f, 0.26f},
    {0.51f, 0.50f, 0.69f}, {0.40f, 0.74f, 0.67f}, {0.84f, 0.49f, 0.17f}, {0.31f, 0.36f, 0.65f},
    {0.76f, 0.33f, 0.38f}, {0.36f, 0.24f, 0.42f}, {0.62f, 0.73f, 0.25f}, {0.88f, 0.63f, 0.18f},
    {0.20f, 0.24f, 0.59f}, {0.28f, 0.58f, 0.29f}, {0.69f, 0.20f, 0.22f}, {0.93f, 0.78f, 0.13f},
    {0.73f, 0.33f, 0.58f}, {0.00f, 0.52f, 0.65f}, {0.95f, 0.95f, 0.95f}, {0.78f, 0.78f, 0.78f},
    {0.60f, 0.60f, 0.60f}, {0.42f, 0.42f, 0.42f}, {0.25f, 0.25f, 0.25f}, {0.08f, 0.08f, 0.08f},
};
constexpr float kBackground = 0.18f;
}  // namespace

Frame makeChart(int width, int height) {
  Frame f;
  f.width = std::max(width, 1);
  f.height = std::max(height, 1);
  f.channels = 4;
  f.pixels.assign(std::size_t(f.width) * f.height * 4, kBackground);
  const int rampHeight = f.height / 8;
  const int stepsTop = rampHeight, stepsHeight = f.height / 8;
  const int gridTop = stepsTop + stepsHeight + f.height / 24;
  const int margin = f.width / 32;
  const int cellW = std::max(1, (f.width - 2 * margin) / 6);
  const int cellH = std::max(1, (f.height - gridTop - margin) / 4);
  const int gap = std::max(1, std::min(cellW, cellH) / 10);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      float rgb[3] = {kBackground, kBackground, kBackground};
      if (y < rampHeight) {
        const float v = f.width > 1 ? float(x) / float(f.width - 1) : 0.0f;
        rgb[0] = rgb[1] = rgb[2] = v;
      } else if (y < stepsTop + stepsHeight) {
        const float v = std::min(10, x * 11 / f.width) / 10.0f;
        rgb[0] = rgb[1] = rgb[2] = v;
      } else if (y >= gridTop && x >= margin) {
        const int col = (x - margin) / cellW, row = (y - gridTop) / cellH;
        const int inX = (x - margin) % cellW, inY = (y - gridTop) % cellH;
        if (col < 6 && row < 4 && inX >= gap && inY >= gap)
          for (int c = 0; c < 3; ++c) rgb[c] = kPatches[row * 6 + col][c];
      }
      for (int c = 0; c < 3; ++c) f.at(x, y, c) = rgb[c];
      f.at(x, y, 3) = 1.0f;
    }
  return f;
}

}  // namespace qv::render
