#pragma once
// The instance's parameter handles: one member for every parameter that holds
// a value, named m_ followed by the parameter's name and typed for its kind,
// declared and fetched from the same table that the descriptors are built
// from, so that no parameter can be described under one name or kind and
// fetched under another. Push buttons, groups and the page get no member.
//
// Api supplies the handle types DoubleParam, IntParam, ChoiceParam, RGBParam
// and BooleanParam (the support library's parameter classes in the plug-in).
#include <cstddef>

namespace qv::schema {

template <class Api>
struct ParamHandles {
#define QV_DOUBLE(N, L, D, Lo, Hi, V, H) typename Api::DoubleParam* m_##N = nullptr;
#define QV_DOUBLE_AS(N, M, V) typename Api::DoubleParam* m_##N = nullptr;
#define QV_INT(N, L, D, Lo, Hi, V, H) typename Api::IntParam* m_##N = nullptr;
#define QV_CHOICE(N, L, D, Opt, V, H) typename Api::ChoiceParam* m_##N = nullptr;
#define QV_RGB(N, L, R, G, B, Lo, Hi, V, H) typename Api::RGBParam* m_##N = nullptr;
#define QV_BOOLEAN(N, L, D, V, H) typename Api::BooleanParam* m_##N = nullptr;
#include "plugin/schema/params.def"

  // Fetches every handle by name through `source` (its fetchDoubleParam,
  // fetchIntParam, fetchChoiceParam, fetchRGBParam and fetchBooleanParam), in
  // definition order, calling afterFetch(name) after each one.
  template <class Source, class AfterFetch>
  void fetchParams(Source& source, AfterFetch&& afterFetch) {
#define QV_FETCH(N, how) \
  m_##N = source.how(#N); \
  afterFetch(#N);
#define QV_DOUBLE(N, L, D, Lo, Hi, V, H) QV_FETCH(N, fetchDoubleParam)
#define QV_DOUBLE_AS(N, M, V) QV_FETCH(N, fetchDoubleParam)
#define QV_INT(N, L, D, Lo, Hi, V, H) QV_FETCH(N, fetchIntParam)
#define QV_CHOICE(N, L, D, Opt, V, H) QV_FETCH(N, fetchChoiceParam)
#define QV_RGB(N, L, R, G, B, Lo, Hi, V, H) QV_FETCH(N, fetchRGBParam)
#define QV_BOOLEAN(N, L, D, V, H) QV_FETCH(N, fetchBooleanParam)
#include "plugin/schema/params.def"
#undef QV_FETCH
  }

  template <class Source>
  void fetchParams(Source& source) {
    fetchParams(source, [](const char*) {});
  }
};

}  // namespace qv::schema
