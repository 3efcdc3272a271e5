#pragma once
// CPU Lanczos resize (3 lobes) of 32-bit float images with 3 or 4
// interleaved channels. `Resize` holds the resize specification and resizes
// the whole image as one tile on the calling thread; `ResizeTBB` owns a
// memory pool for the tiles' work buffers and spreads the tiles over TBB
// worker threads.
//
// Calling order: create a ResizeTBB; write the sizes, size records, row steps
// and channel count; init(src, dst); resize(src, dst); delete.
//
// The specification may live in the caller's memory (m_callerSpec, of
// specificationBytes() bytes), kept from frame to frame: init then builds it
// there, or uses it as it is when the caller says it already holds the
// specification of these sizes (m_callerSpecBuilt), and allocates nothing.
//
// Failures leave as exceptions: std::runtime_error "Can't create pool" from
// the constructor, std::bad_alloc when the specification or a tile's work
// buffer cannot be allocated, std::runtime_error when the Lanczos layer
// rejects the sizes or steps. The object still owns whatever it allocated and
// frees it when deleted.
#include <cstddef>
#include <cstdint>

#include <tbb/blocked_range2d.h>
#include <tbb/scalable_allocator.h>

#include "lanczos/ipp.h"

class Resize {
 public:
  Resize();
  virtual ~Resize();
  Resize(const Resize&) = delete;
  Resize& operator=(const Resize&) = delete;

  // Builds the specification for the current sizes. Always 0.
  virtual std::int32_t init(const Ipp32f* src, Ipp32f* dst);
  // Resizes src into dst (the images given to init). Always 0.
  virtual std::int32_t resize(const Ipp32f* src, Ipp32f* dst);

  // Resizes one destination tile at (x, y) of width x height pixels (0 stands
  // for the whole destination width or height). A null buffer makes the call
  // allocate a work buffer of its own. Always 0.
  std::int32_t resizeTile(const Ipp32f* src, Ipp32f* dst, std::int64_t x, std::int64_t y, std::int64_t width,
                          std::int64_t height, IppiBorderType border, Ipp8u* buffer);

  std::uint32_t m_numThreads;  // 0: the calling thread's arena concurrency, taken at init
  std::int32_t m_numLobes;
  std::int32_t m_interpolation;
  std::int32_t m_srcWidth;
  std::int32_t m_srcHeight;
  std::int32_t m_dstWidth;
  std::int32_t m_dstHeight;
  IppiSize m_srcSize;
  IppiSize m_dstSize;
  std::int32_t m_srcStep;  // bytes per row
  std::int32_t m_dstStep;
  std::uint8_t m_channels;  // 4, or 3 (any other value counts as 3)
  Ipp8u* m_spec;            // the specification: the object's own or the caller's
  Ipp8u* m_initBuffer;
  Ipp8u* m_callerSpec;      // null: init allocates the specification
  bool m_callerSpecBuilt;   // m_callerSpec already holds the specification of these sizes

  // Bytes of the specification of a resize from `src` to `dst` (any
  // alignment: the layer aligns it within them).
  static std::size_t specificationBytes(IppiSize src, IppiSize dst);

 protected:
  int channels() const { return m_channels == 4 ? 4 : 3; }
  void releaseSpecification();
};

class ResizeTBB : public Resize {
 public:
  // The parallel loop's body: one call per tile.
  struct ResizeTBBTask {
    ResizeTBB* owner;
    const Ipp32f* src;
    Ipp32f* dst;
    void operator()(const tbb::blocked_range2d<unsigned, unsigned>& tile) const;
  };

  ResizeTBB();
  ~ResizeTBB() override;

  std::int32_t init(const Ipp32f* src, Ipp32f* dst) override;
  std::int32_t resize(const Ipp32f* src, Ipp32f* dst) override;

  std::uint32_t m_tileWidth;   // grain of the loop in columns; 0: derived at init
  std::uint32_t m_tileHeight;  // in rows
  ResizeTBBTask m_task;
  rml::MemoryPool* m_pool;
};

// The memory pool's callbacks: blocks from scalable_malloc, given back with
// scalable_free. rawAlloc returns null when memory is short and never throws.
void* rawAlloc(std::intptr_t poolId, std::size_t& bytes);
int rawFree(std::intptr_t poolId, void* block, std::size_t bytes);
