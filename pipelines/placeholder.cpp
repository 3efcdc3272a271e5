#include "pipelines/placeholder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gpu/colour/layout_launch.h"
#include "pipelines/frame.h"

namespace qv::placeholder {

void placeRegion(const float* source, float* destination, const RenderSettings& s) {
  const std::size_t n = frameFloats(s);
  if (!n) return;
  std::fill(destination, destination + n, 0.0f);
  const int fw = s.frameWidth, fh = s.frameHeight, channels = s.componentCount;
  const int sw = std::min(s.sourceWidth, fw), sh = std::min(s.sourceHeight, fh);
  const int tw = std::min(s.targetWidth, fw), th = std::min(s.targetHeight, fh);
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
  const int sx0 = colour::windowOrigin(fw, sw, s.sourceWidthOffset);
  const int sy0 = colour::windowOrigin(fh, sh, s.sourceHeightOffset);
  const int tx0 = colour::windowOrigin(fw, tw, s.targetWidthOffset);
  const int ty0 = colour::windowOrigin(fh, th, s.targetHeightOffset);
  for (int ty = 0; ty < th; ++ty) {
    const int sy = sy0 + std::min(sh - 1, int((std::int64_t(ty) * 2 + 1) * sh / (std::int64_t(th) * 2)));
    for (int tx = 0; tx < tw; ++tx) {
      const int sx = sx0 + std::min(sw - 1, int((std::int64_t(tx) * 2 + 1) * sw / (std::int64_t(tw) * 2)));
      const float* from = source + (std::size_t(sy) * fw + sx) * channels;
      float* to = destination + (std::size_t(ty0 + ty) * fw + (tx0 + tx)) * channels;
      std::copy(from, from + channels, to);
    }
  }
}

}  // namespace qv::placeholder
