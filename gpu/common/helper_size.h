#pragma once
// The size a launch helper works at, from its size selector: 1 means the
// frame (frameWidth x frameHeight), any other value the target
// (targetWidth x targetHeight). The buffers are addressed with that width
// as their row length.
#include "gpu/common/RenderSettings.h"

namespace qv {

struct HelperSize {
  int width;
  int height;
};

inline HelperSize helperSize(const RenderSettings& settings, int sizeSelector) {
  if (sizeSelector == 1) return {settings.frameWidth, settings.frameHeight};
  return {settings.targetWidth, settings.targetHeight};
}

}  // namespace qv
