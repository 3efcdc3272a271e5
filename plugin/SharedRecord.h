#pragma once
// The process holds one render record, gRenderSettings, shared by every
// instance. Instance construction gives it its defaults and GPU fields, the
// render entry its channel count, renderImages most of the rest at every
// render, and the parameter reactions the resolution indices, sizes, grain
// depth and GPU selection. A field that a writer leaves alone keeps its
// earlier value, so consumers test a stage's activity fields before the fields
// they govern.
#include <mutex>

#include "gpu/common/RenderSettings.h"

namespace qv {

// The process-wide record, all zero (pointers null) when the library loads.
extern RenderSettings gRenderSettings;

// The render guard: one process-wide lock, not re-entrant, over
// gRenderSettings, the grain planes and the product table. A render holds it
// while it fills the shared record and planes, takes its copy and has the
// tables its pipeline needs copied to the devices (not while the pipeline
// runs); construction while it writes the record and replaces the tables; a
// parameter reaction around its few field writes. No host call (parameter reads and writes,
// messages, image fetches) is made while it is held.
extern std::mutex gRenderGuard;

}  // namespace qv
