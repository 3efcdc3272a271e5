// The stand-in of the upscaling pipelines: the source region lands at the
// target, nearest pixel, with zeros around it; the same-size enhancement ones
// copy. (The downscale and same-size grain pipelines render the look:
// tests/plugin/frame/render.)
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pipelines/Pipelines.h"

namespace {

using qv::RenderSettings;

float sourceValue(int x, int y, int c) { return float(100 * y + 10 * x + c) + 0.5f; }

struct Frame {
  int width, height, channels;
  std::vector<float> source, destination;
  Frame(int w, int h, int n) : width(w), height(h), channels(n), source(w * h * n), destination(w * h * n, -1.0f) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < n; ++c) source[(y * w + x) * n + c] = sourceValue(x, y, c);
  }
  RenderSettings settings() const {
    RenderSettings rs{};
    rs.frameWidth = width;
    rs.frameHeight = height;
    rs.componentCount = channels;
    return rs;
  }
  // Every pixel against expected(x, y, c).
  void expect(const std::function<float(int, int, int)>& expected) const {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
          ASSERT_EQ(destination[(y * width + x) * channels + c], expected(x, y, c))
              << "pixel " << x << "," << y << " channel " << c;
  }
};

TEST(Placeholder, UpscalePlacesTheRegionAtTheTarget) {
  using Run = void (*)(const float*, float*, RenderSettings, qv::stage::SharedTables);
  for (Run run : {Run(render_pipeline_upscale), Run(render_pipeline_upscale_details)}) {
    Frame f(8, 6, 3);
    RenderSettings rs = f.settings();
    // A 4x2 region at the left of the top rows (4 and 5), doubled into an 8x4
    // target centred in height (rows 1 to 4).
    rs.resizeMode = 1;
    rs.sourceWidth = 4, rs.sourceHeight = 2, rs.sourceWidthOffset = 0.0f, rs.sourceHeightOffset = 1.0f;
    rs.targetWidth = 8, rs.targetHeight = 4, rs.targetWidthOffset = 0.5f, rs.targetHeightOffset = 0.5f;
    run(f.source.data(), f.destination.data(), rs, {});
    f.expect([](int x, int y, int c) { return y >= 1 && y <= 4 ? sourceValue(x / 2, 4 + (y - 1) / 2, c) : 0.0f; });
  }
}

// The default, grain and Details-only same-size pipelines render the look
// (tests/plugin/frame/render).
TEST(Placeholder, EnhancementSameSizePipelinesCopyTheFrame) {
  using Run = void (*)(const float*, float*, RenderSettings, qv::stage::SharedTables);
  for (Run run : {Run(render_pipeline_same_size_textures)}) {
    Frame f(5, 3, 3);
    run(f.source.data(), f.destination.data(), f.settings(), {});
    EXPECT_EQ(f.destination, f.source);
  }
}

}  // namespace
