#pragma once
// Kernel parameter lists made from render-record fields.
//
// A film kernel takes every setting as a scalar parameter, a copy of one
// RenderSettings field. A run of such parameters is described once, as an
// X-macro list of entries
//
//   X(Type, role, field)
//     Type   the kernel parameter's type: bool, int or float
//     role   where the kernel puts the value: a member path of the settings
//            struct of the device maths that reads it (e.g. hue.zones.mode)
//     field  the RenderSettings member the value is copied from; it is also
//            the kernel parameter's name
//
// and every user expands the same list with one of the entry macros below,
// so that the kernel's parameters, its launch function, the launch helper's
// arguments and the packing inside the kernel never drift apart:
//
//   QV_FIELD_PARAM   `, Type field`     parameter declarations (after at
//                                       least one fixed parameter)
//   QV_FIELD_NAME    `, field`          forwarding the parameters by name
//   QV_FIELD_ADDRESS `, &field`         an argument array of parameter
//                                       addresses, as cudaLaunchKernel takes
//   QV_FIELD_ARG     `, static_cast<Type>(settings.field)`
//                                       arguments from a record copy named
//                                       `settings`
//   QV_FIELD_COUNT   `+ 1`              the number of entries: 0 LIST(...)
//   QV_FIELD_CHECK   a static_assert that the record has the field and that
//                    its type fits the parameter (fitsKernelParameter)
#include <type_traits>

#include "gpu/common/RenderSettings.h"

namespace qv {

// Whether a record field of type Field may be passed to a parameter of type
// Kernel: the same type, or a flag passed as a number (1 or 0), as some
// kernels take printRefineActive as an int and printBypass as a float.
template <typename Kernel, typename Field>
constexpr bool fitsKernelParameter() {
  if constexpr (std::is_same_v<Kernel, Field>) {
    return true;
  } else {
    return std::is_same_v<Field, bool> && (std::is_same_v<Kernel, int> || std::is_same_v<Kernel, float>);
  }
}
static_assert(std::is_same_v<int, std::int32_t>, "int parameters carry the record's 32-bit ints");

}  // namespace qv

#define QV_FIELD_PARAM(Type, role, field) , Type field
#define QV_FIELD_NAME(Type, role, field) , field
#define QV_FIELD_ADDRESS(Type, role, field) , &field
#define QV_FIELD_ARG(Type, role, field) , static_cast<Type>(settings.field)
#define QV_FIELD_COUNT(Type, role, field) +1
#define QV_FIELD_CHECK(Type, role, field)                                                        \
  static_assert(::qv::fitsKernelParameter<Type, decltype(::qv::RenderSettings::field)>(),        \
                "RenderSettings::" #field " does not fit a " #Type " kernel parameter");
