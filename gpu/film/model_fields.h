#pragma once
// The film model's kernel parameters (model_fields.def) checked at compile
// time against the render record and FilmModelSettings, and their packing
// into a settings struct (see output_fields.h):
//
//   QV_FILM_PACK   `film.role = field;` into a local
//                  qv::film::FilmModelSettings named `film`
#include <type_traits>
#include <utility>

#include "gpu/common/RenderSettings.h"
#include "gpu/common/kernel_fields.h"
#include "gpu/film/model.h"
#include "gpu/film/model_fields.def"

#define QV_FILM_PACK(Type, role, field) film.role = field;

namespace qv::film::model_fields_check {

#define QV_FILM_RUNS(X)                                                                     \
  QV_NEGATIVE_CURVE(X) QV_NEGATIVE_CURVES_ACTIVE(X) QV_NEGATIVE_DENSITY(X)                  \
  QV_NEGATIVE_DENSITY_BLEACH(X) QV_LAB_BLEACH_EXPONENTS(X) QV_LAB_BLEACH_NORMS(X)           \
  QV_CAMERA_CAST(X) QV_PRINT_CURVE(X) QV_PRINT_CURVES_ACTIVE(X) QV_PRINT_MID_GREY(X)        \
  QV_PRINT_BLEACH_EXPONENTS(X) QV_PRINT_BLEACH_NORMS(X) QV_PRINT_CAST(X)

// Every record field named exists and fits its parameter's type.
QV_FILM_RUNS(QV_FIELD_CHECK)

// Every role exists with the parameter's type.
#define QV_FILM_ROLE_CHECK(Type, role, field)                                                   \
  static_assert(std::is_same_v<Type, std::remove_reference_t<decltype(std::declval<FilmModelSettings&>().role)>>, \
                "FilmModelSettings::" #role " is not a " #Type);
QV_FILM_RUNS(QV_FILM_ROLE_CHECK)
#undef QV_FILM_ROLE_CHECK
#undef QV_FILM_RUNS

// The runs' lengths in the kernels' parameter lists.
static_assert(0 QV_NEGATIVE_CURVE(QV_FIELD_COUNT) == 19 - 9 + 1, "negative curve, positions 9-19");
static_assert(0 QV_PRINT_CURVE(QV_FIELD_COUNT) == 16 - 6 + 1, "print curve, positions 6-16");
static_assert(0 QV_NEGATIVE_DENSITY(QV_FIELD_COUNT) == 325 - 317 + 1, "density, positions 317-325");
static_assert(0 QV_NEGATIVE_DENSITY_BLEACH(QV_FIELD_COUNT) == 364 - 356 + 1, "bleach density, positions 356-364");
static_assert(0 QV_LAB_BLEACH_EXPONENTS(QV_FIELD_COUNT) == 23 - 20 + 1, "bleach exponents, positions 20-23");
static_assert(0 QV_PRINT_BLEACH_EXPONENTS(QV_FIELD_COUNT) + 0 QV_PRINT_BLEACH_NORMS(QV_FIELD_COUNT) == 31 - 25 + 1,
              "print bleach, positions 25-31");
static_assert(0 QV_CAMERA_CAST(QV_FIELD_COUNT) == 329 - 326 + 1, "camera cast, positions 326-329");
static_assert(0 QV_PRINT_CAST(QV_FIELD_COUNT) == 221 - 218 + 1, "print cast, positions 218-221");

}  // namespace qv::film::model_fields_check
