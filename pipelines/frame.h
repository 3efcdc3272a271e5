#pragma once
// The size of a render's packed frame.
#include <cstddef>

#include "gpu/common/RenderSettings.h"

namespace qv {

// componentCount x frameWidth x frameHeight; 0 for an empty frame.
inline std::size_t frameFloats(const RenderSettings& s) {
  if (s.frameWidth <= 0 || s.frameHeight <= 0 || s.componentCount <= 0) return 0;
  return std::size_t(s.frameWidth) * std::size_t(s.frameHeight) * std::size_t(s.componentCount);
}

}  // namespace qv
