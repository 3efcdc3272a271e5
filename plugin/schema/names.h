#pragma once
// The name of every group and parameter as a constant (name::ClearHalation is
// "ClearHalation"), from the parameter table, for code that recognises a
// parameter by its name: a misspelt name does not compile.

namespace qv::schema::name {

#define QV_NAME(N) inline constexpr char N[] = #N;
#define QV_GROUP(N, L, O, H) QV_NAME(N)
#define QV_DOUBLE(N, L, D, Lo, Hi, V, H) QV_NAME(N)
#define QV_DOUBLE_AS(N, M, V) QV_NAME(N)
#define QV_INT(N, L, D, Lo, Hi, V, H) QV_NAME(N)
#define QV_CHOICE(N, L, D, Opt, V, H) QV_NAME(N)
#define QV_RGB(N, L, R, G, B, Lo, Hi, V, H) QV_NAME(N)
#define QV_BOOLEAN(N, L, D, V, H) QV_NAME(N)
#define QV_PUSH(N, L, H) QV_NAME(N)
#include "plugin/schema/params.def"
#undef QV_NAME

}  // namespace qv::schema::name
