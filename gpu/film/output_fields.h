#pragma once
// The entry kinds of the film output kernels' parameter lists.
//
// A kernel's parameters after its first are one X-macro list of four kinds of
// entries (negative_launch.h, print_launch.h), expanded by every user with
// the macros for its purpose:
//
//   B(Type, name)                  a buffer or size the caller passes
//   X(Type, role, field)           a RenderSettings field of the kernel's own,
//                                  put into its settings struct at `role`
//   F(Type, role, field)           a film model field (model_fields.def), put
//                                  into the FilmModelSettings at `role`
//   C(Type, role, field)           a corrector field (corrector_fields.def),
//                                  put into the corrector's settings at `role`
//   L(Type, role, name, value)     a constant the launch helpers pass
//
// X, F and C entries use the macros of gpu/common/kernel_fields.h
// (QV_FIELD_PARAM, QV_FIELD_NAME, QV_FIELD_ARG, QV_FIELD_COUNT,
// QV_FIELD_CHECK), QV_FILM_PACK and QV_CORRECTOR_PACK; the others are below.
// Where a list is packed (in the negative and print launch functions, on the
// host; in the grain output kernels, in each thread) the kernel's own
// settings struct is a local named `stage`, the film model's `film`, the
// corrector's `corrector`.
#include <type_traits>
#include <utility>

#include "gpu/common/kernel_fields.h"

#define QV_BUFFER_PARAM(Type, name) , Type name
#define QV_BUFFER_NAME(Type, name) , name
#define QV_BUFFER_COUNT(Type, name) +1
#define QV_BUFFER_SKIP(Type, name)

#define QV_LITERAL_PARAM(Type, role, name, value) , Type name
#define QV_LITERAL_NAME(Type, role, name, value) , name
#define QV_LITERAL_VALUE(Type, role, name, value) , static_cast<Type>(value)
#define QV_LITERAL_COUNT(Type, role, name, value) +1
#define QV_LITERAL_PACK(Type, role, name, value) stage.role = name;

#define QV_STAGE_PACK(Type, role, field) stage.role = field;
#define QV_FIELD_SKIP(Type, role, field)

// A static_assert that the stage's settings struct `Settings` (a type alias
// in scope) has `role` with the parameter's type.
#define QV_STAGE_ROLE_CHECK(Type, role, field)                                                              \
  static_assert(                                                                                            \
      std::is_same_v<Type, std::remove_cv_t<std::remove_reference_t<decltype(std::declval<Settings&>().role)>>>, \
      "stage settings ." #role " is not a " #Type);
#define QV_LITERAL_ROLE_CHECK(Type, role, name, value) QV_STAGE_ROLE_CHECK(Type, role, name)

// Names of the parameters, as strings (tests compare them with the
// documented positions).
#define QV_BUFFER_STRING(Type, name) , #name
#define QV_FIELD_STRING(Type, role, field) , #field
#define QV_LITERAL_STRING(Type, role, name, value) , #name

// The packed settings parameter of a film output kernel (NegativeLaunch,
// PrintLaunch): on the GPU read in place from the launch's parameter memory,
// never copied into each thread's local memory; on the cpu back-end a const
// reference to the launch's one copy (device/cpu/launch.h), not a copy of a
// kilobyte or two for every thread the launch calls.
#if defined(QUORVELIN_DEVICE_CPU)
#define QV_PACKED_SETTINGS(Type, name) const Type& name
#elif defined(__CUDACC__)
#define QV_PACKED_SETTINGS(Type, name) const __grid_constant__ Type name
#else
#define QV_PACKED_SETTINGS(Type, name) const Type name
#endif

namespace qv {

// The number of parameters of a kernel.
template <typename... P>
constexpr int kernelParameterCount(void (*)(P...)) {
  return static_cast<int>(sizeof...(P));
}

}  // namespace qv
