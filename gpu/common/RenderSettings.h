#pragma once
// The render record: every value a render needs from the parameters, the
// frame and the GPU set-up, as plain scalars in the form the GPU stages take
// them. The fields are listed, in order, in gpu/common/RenderSettings.def.
//
// The type lives beside the kernels so that launch helpers and pipelines take
// it by value without reaching into the plug-in. The process-wide record that
// renders and reactions fill, and its guard, are the plug-in's
// (plugin/SharedRecord.h); nothing below the plug-in sees them.
//
// A render hands its pipeline a copy of the record, by value; the pipeline
// gives each launch helper a further copy, and kernels receive single fields.
// Nothing keeps a pointer to the shared record.
#include <cstdint>
#include <type_traits>

namespace qv {

struct RenderSettings {
#define QV_FLAG(name) bool name;
#define QV_INT32(name) std::int32_t name;
#define QV_REAL(name) float name;
#define QV_POINTER(Type, name) Type* name;
#include "gpu/common/RenderSettings.def"
};

// Copied by value into every pipeline and launch helper, and zero-filled at
// load: it must stay a plain aggregate of scalars.
static_assert(std::is_trivially_copyable<RenderSettings>::value, "RenderSettings is copied as plain bytes");
static_assert(std::is_trivially_default_constructible<RenderSettings>::value,
              "RenderSettings is zero-filled at load, with no constructor");
static_assert(std::is_standard_layout<RenderSettings>::value, "RenderSettings is a plain record");
static_assert(sizeof(bool) == 1 && sizeof(float) == 4, "flags take one byte, reals four");

}  // namespace qv
