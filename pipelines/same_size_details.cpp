// render_pipeline_same_size_details. The film look is not rendered here yet:
// the frame is copied unchanged.
#include "pipelines/Pipelines.h"

void render_pipeline_same_size_details(const float* source, float* destination, qv::RenderSettings settings,
                                       qv::stage::SharedTables) {
  qv::copyFrame(source, destination, settings);
}
