#pragma once
// The tables every render shares: the 256x256 product table and the six
// pinned grain planes ("Red-P", "Red-N", "Green-P", "Green-N", "Blue-P",
// "Blue-N") of 2^(11 + 2 * grain depth) floats each.
//
// They exist once per process. An instance's construction reuses the current
// product table, and the current planes while they are complete and of the
// length its grain depth asks for; otherwise it allocates new ones, which
// replace the current ones. The current tables are freed when the last
// instance is destroyed and no render holds them any longer, and a replaced
// set as soon as no render holds it: creating and destroying instances never
// leaks them. The current pointers live in gRenderSettings.m_table and
// gGrainPlanes, both under gRenderGuard.
#include <cstddef>
#include <memory>

#include "plugin/SharedRecord.h"

namespace qv {

inline constexpr int kProductTableSide = 256;
inline constexpr std::size_t kProductTableBytes = std::size_t(kProductTableSide) * kProductTableSide;

// Fills `table` (kProductTableBytes): the byte at a * 256 + b is a * b / 255
// rounded to the nearest integer (the quotient is never halfway).
void fillProductTable(unsigned char* table);

// The product table, in pages mapped for it alone: it is made with the first
// instance and freed with the last, which a host that makes an instance for
// every frame (MLT) does at every frame; a block of the C library's heap
// made and freed so would leave a hole that any small block the host kept
// from the frame could land in, and the heap would grow by a table a frame.
class ProductTable {
 public:
  // A filled table, or null when the memory cannot be had.
  static std::shared_ptr<ProductTable> create();
  ~ProductTable();
  ProductTable(const ProductTable&) = delete;
  ProductTable& operator=(const ProductTable&) = delete;
  unsigned char* data() const { return bytes_; }

 private:
  ProductTable() = default;
  unsigned char* bytes_ = nullptr;
};

// Grain table length and index mask for a grain depth (0-7).
inline std::size_t grainTableLength(int grainDepth) { return std::size_t(1) << (11 + 2 * grainDepth); }
inline int grainTableMask(int grainDepth) { return static_cast<int>(grainTableLength(grainDepth) - 1); }

enum GrainPlane { kRedPositive, kRedNegative, kGreenPositive, kGreenNegative, kBluePositive, kBlueNegative };
inline constexpr int kGrainPlaneCount = 6;
// "Red-P", "Red-N", "Green-P", "Green-N", "Blue-P", "Blue-N".
extern const char* const kGrainPlaneNames[kGrainPlaneCount];

// Six pinned host planes of one length, allocated in plane order and released
// together (each with cudaFreeHost).
class GrainPlaneSet {
 public:
  explicit GrainPlaneSet(std::size_t length) : length_(length) {}
  ~GrainPlaneSet();
  GrainPlaneSet(const GrainPlaneSet&) = delete;
  GrainPlaneSet& operator=(const GrainPlaneSet&) = delete;

  // Allocates the planes one after the other and stops at the first that
  // cannot be had: returns its index, or -1 when all six were allocated.
  int allocate();
  std::size_t length() const { return length_; }
  float* plane(int k) const { return planes_[k]; }
  bool complete() const;

 private:
  std::size_t length_;
  float* planes_[kGrainPlaneCount] = {};
};

// The current plane pointers (null where no plane is allocated). Read and
// written under gRenderGuard.
struct GrainPlanes {
  float* plane[kGrainPlaneCount];
};
extern GrainPlanes gGrainPlanes;

// A reference to a product table and a plane set; either may be null.
struct GrainTables {
  std::shared_ptr<ProductTable> table;
  std::shared_ptr<GrainPlaneSet> planes;
};

// What a construction may reuse: the current product table, and the current
// planes when all six are allocated with `length` floats. Takes gRenderGuard.
GrainTables reusableGrainTables(std::size_t length);

// Caller holds gRenderGuard. Counts one more instance using the tables and
// makes the given ones current: a table sets gRenderSettings.m_table, a
// plane set gGrainPlanes. A null member leaves that part as it was. Returns
// the references it replaced, for the caller to drop once the guard is let
// go (the last reference frees them).
GrainTables adoptGrainTables(const GrainTables& tables);

// An instance is gone (takes gRenderGuard). With the last one the current
// tables are let go (freed before the call returns, unless a render still
// holds them) and their pointers cleared, in gGrainPlanes and in the record;
// returns whether it was the last.
bool releaseGrainTables();

// Caller holds gRenderGuard. The current tables, kept alive by the returned
// reference after the guard is released (for a render that uploads the
// planes outside it).
GrainTables currentGrainTables();

}  // namespace qv
