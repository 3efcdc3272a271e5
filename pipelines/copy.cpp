#include <cstring>

#include "pipelines/Pipelines.h"
#include "pipelines/frame.h"

namespace qv {

void copyFrame(const float* source, float* destination, const RenderSettings& settings) {
  const std::size_t n = frameFloats(settings);
  // memmove: a host may hand both images the same memory.
  if (n) std::memmove(destination, source, n * sizeof(float));
}

}  // namespace qv
