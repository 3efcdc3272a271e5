#pragma once
// The corrector's kernel parameters (corrector_fields.def) checked at compile
// time against the render record and the corrector's settings, and the
// packing of those parameters into a settings struct (see output_fields.h).
//
//   QV_CORRECTOR_PACK   `corrector.role = field;` into a local
//                       qv::film::CorrectorSettings<Groups> named `corrector`
//
// The other entry macros (parameters, forwarding, arguments from the record)
// are those of gpu/common/kernel_fields.h.
#include <type_traits>
#include <utility>

#include "gpu/common/RenderSettings.h"
#include "gpu/common/kernel_fields.h"
#include "gpu/film/corrector.h"
#include "gpu/film/corrector_fields.def"

#define QV_CORRECTOR_PACK(Type, role, field) corrector.role = field;

namespace qv::film::corrector_fields_check {

// Every record field named exists and fits its parameter's type.
QV_CAMERA_CORRECTOR_SIX(QV_FIELD_CHECK)
QV_PRINT_CORRECTOR_SIX(QV_FIELD_CHECK)
QV_CAMERA_CORRECTOR_ATTRIBUTES(QV_FIELD_CHECK)
QV_PRINT_CORRECTOR_ATTRIBUTES(QV_FIELD_CHECK)

// Every role exists with the parameter's type.
#define QV_CORRECTOR_ROLE_CHECK(Type, role, field)                                              \
  static_assert(std::is_same_v<Type, decltype(std::declval<Settings&>().role)>,                \
                "CorrectorSettings::" #role " is not a " #Type);
namespace camera {
using Settings = CorrectorSettings<kCameraRefineGroups>;
QV_CAMERA_CORRECTOR_SIX(QV_CORRECTOR_ROLE_CHECK)
}  // namespace camera
namespace print {
using Settings = CorrectorSettings<kPrintRefineGroups>;
QV_PRINT_CORRECTOR_SIX(QV_CORRECTOR_ROLE_CHECK)
}  // namespace print
#undef QV_CORRECTOR_ROLE_CHECK

// The block sizes of the kernels' parameter lists.
#define QV_ONE_GROUP(X) QV_CORRECTOR_REFINE_GROUP(X, 0, refineTwo)
static_assert(0 QV_ONE_GROUP(QV_FIELD_COUNT) == 23, "a refine group is 23 parameters");
#undef QV_ONE_GROUP
static_assert(0 QV_CAMERA_CORRECTOR_ATTRIBUTES(QV_FIELD_COUNT) == 40, "four attributes of 10");
static_assert(0 QV_CAMERA_CORRECTOR_ATTRIBUTES_SIX(QV_FIELD_COUNT) == 72, "four attributes of 18");
static_assert(0 QV_PRINT_CORRECTOR_ATTRIBUTES(QV_FIELD_COUNT) == 40, "four attributes of 10");
static_assert(0 QV_PRINT_CORRECTOR_ATTRIBUTES_SIX(QV_FIELD_COUNT) == 72, "four attributes of 18");
static_assert(0 QV_CAMERA_REFINE(QV_FIELD_COUNT) == 1 + kCameraRefineGroups * 23, "switch and groups Two to Twelve");
static_assert(0 QV_PRINT_REFINE(QV_FIELD_COUNT) == 1 + kPrintRefineGroups * 23, "switch and groups Two to Seven");
// The runs as they sit in the kernels: negative positions 23-316 and 23-348,
// print positions 28-206 and 28-238.
static_assert(0 QV_CAMERA_CORRECTOR(QV_FIELD_COUNT) == 316 - 23 + 1, "camera corrector run");
static_assert(0 QV_CAMERA_CORRECTOR_SIX(QV_FIELD_COUNT) == 348 - 23 + 1, "camera six-colour corrector run");
static_assert(0 QV_PRINT_CORRECTOR(QV_FIELD_COUNT) == 206 - 28 + 1, "print corrector run");
static_assert(0 QV_PRINT_CORRECTOR_SIX(QV_FIELD_COUNT) == 238 - 28 + 1, "print six-colour corrector run");

}  // namespace qv::film::corrector_fields_check
