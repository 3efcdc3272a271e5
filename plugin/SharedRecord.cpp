#include "plugin/SharedRecord.h"

namespace qv {

// Static storage: zero-initialised before any constructor runs.
RenderSettings gRenderSettings;
// std::mutex has a constexpr constructor: constant-initialised, usable from
// any static constructor.
std::mutex gRenderGuard;

}  // namespace qv
