#pragma once
// Stand-ins for the pipelines whose film look is not rendered yet: they give
// the frame the geometry its pipeline will give it, with no processing.
#include "gpu/common/RenderSettings.h"

namespace qv::placeholder {

// The source region (sourceWidth x sourceHeight at the source offsets) placed
// at the target (targetWidth x targetHeight at the target offsets), each
// target pixel taking the region's nearest pixel; every pixel outside the
// target is 0. Windows are placed as the layout kernels place them.
void placeRegion(const float* source, float* destination, const RenderSettings& settings);

}  // namespace qv::placeholder
