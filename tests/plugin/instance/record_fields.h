#pragma once
// The render record's fields as a list (name, place, size, kind), read from
// the same field list the record is declared from, and a sentinel fill for
// tests that check which fields a writer touched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/common/RenderSettings.h"

namespace qv::test {

enum class FieldKind { Flag, Int32, Real, Pointer };

struct RecordField {
  const char* name;
  std::size_t offset;
  std::size_t size;
  FieldKind kind;
};

inline const std::vector<RecordField>& recordFields() {
  static const std::vector<RecordField> fields = {
#define QV_FLAG(n) {#n, offsetof(RenderSettings, n), sizeof(bool), FieldKind::Flag},
#define QV_INT32(n) {#n, offsetof(RenderSettings, n), sizeof(std::int32_t), FieldKind::Int32},
#define QV_REAL(n) {#n, offsetof(RenderSettings, n), sizeof(float), FieldKind::Real},
#define QV_POINTER(T, n) {#n, offsetof(RenderSettings, n), sizeof(T*), FieldKind::Pointer},
#include "gpu/common/RenderSettings.def"
  };
  return fields;
}

inline constexpr unsigned char kSentinel = 0xA5;

inline void fillWithSentinel(RenderSettings& rs) { std::memset(&rs, kSentinel, sizeof rs); }

inline bool holdsSentinel(const RenderSettings& rs, const RecordField& f) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&rs) + f.offset;
  for (std::size_t i = 0; i < f.size; ++i)
    if (bytes[i] != kSentinel) return false;
  return true;
}

// A written field's value as a double (flags 0 or 1; pointers as addresses).
inline double fieldValue(const RenderSettings& rs, const RecordField& f) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(&rs) + f.offset;
  switch (f.kind) {
    case FieldKind::Flag: {
      unsigned char b;
      std::memcpy(&b, at, 1);
      return b;
    }
    case FieldKind::Int32: {
      std::int32_t i;
      std::memcpy(&i, at, 4);
      return i;
    }
    case FieldKind::Real: {
      float r;
      std::memcpy(&r, at, 4);
      return r;
    }
    case FieldKind::Pointer: {
      std::uintptr_t p;
      std::memcpy(&p, at, sizeof p);
      return static_cast<double>(p);
    }
  }
  return 0.0;
}

inline const RecordField* findField(const std::string& name) {
  for (const RecordField& f : recordFields())
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace qv::test
