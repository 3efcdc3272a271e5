// The stand-ins of the same-size enhancement pipelines copy the frame. (The
// downscale, upscale, upscale details and same-size grain pipelines render the
// look: tests/plugin/frame/render.)
#include <gtest/gtest.h>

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
};

// The default same-size pipeline renders the look (tests/plugin/frame/render).
TEST(Placeholder, EnhancementSameSizePipelinesCopyTheFrame) {
  using Run = void (*)(const float*, float*, RenderSettings, qv::stage::SharedTables);
  for (Run run : {Run(render_pipeline_same_size_details)}) {
    Frame f(5, 3, 3);
    run(f.source.data(), f.destination.data(), f.settings(), {});
    EXPECT_EQ(f.destination, f.source);
  }
}

}  // namespace
