#pragma once
// The render record: every value a render needs from the parameters, the
// frame and the GPU set-up, as plain scalars in the form the GPU stages take
// them. The fields are listed, in order, in plugin/RenderSettings.def.
//
// The process holds one record, gRenderSettings, shared by every instance.
// Instance construction gives it its defaults and GPU fields, the render entry
// its channel count, renderImages most of the rest at every render, and the
// parameter reactions the resolution indices, sizes, grain depth and GPU
// selection. A field that a writer leaves alone keeps its earlier value, so
// consumers test a stage's activity fields before the fields they govern.
//
// A render hands its pipeline a copy of the record, by value; the pipeline
// gives each launch helper a further copy, and kernels receive single fields.
// Nothing keeps a pointer to the shared record.
#include <cstdint>
#include <mutex>
#include <type_traits>

namespace qv {

struct RenderSettings {
#define QV_FLAG(name) bool name;
#define QV_INT32(name) std::int32_t name;
#define QV_REAL(name) float name;
#define QV_POINTER(Type, name) Type* name;
#include "plugin/RenderSettings.def"
};

// Copied by value into every pipeline and launch helper, and zero-filled at
// load: it must stay a plain aggregate of scalars.
static_assert(std::is_trivially_copyable<RenderSettings>::value, "RenderSettings is copied as plain bytes");
static_assert(std::is_trivially_default_constructible<RenderSettings>::value,
              "RenderSettings is zero-filled at load, with no constructor");
static_assert(std::is_standard_layout<RenderSettings>::value, "RenderSettings is a plain record");
static_assert(sizeof(bool) == 1 && sizeof(float) == 4, "flags take one byte, reals four");

// The process-wide record, all zero (pointers null) when the library loads.
extern RenderSettings gRenderSettings;

// The render guard: one process-wide lock, not re-entrant, over
// gRenderSettings, the grain planes and the product table. A render holds it
// while it fills the shared record and planes and takes its copy; construction
// while it writes the record and replaces the tables; a parameter reaction
// around its few field writes. No host call (parameter reads and writes,
// messages, image fetches) is made while it is held.
extern std::mutex gRenderGuard;

}  // namespace qv
