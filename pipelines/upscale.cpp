// render_pipeline_upscale. The film look is not rendered here yet:
// the source region is placed at the target
// (nearest pixel, zero around it).
#include "pipelines/Pipelines.h"
#include "pipelines/placeholder.h"

void render_pipeline_upscale(const float* source, float* destination, qv::RenderSettings settings,
                             qv::stage::SharedTables) {
  qv::placeholder::placeRegion(source, destination, settings);
}
