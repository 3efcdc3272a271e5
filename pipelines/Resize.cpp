// CPU Lanczos resize: the specification on the Lanczos layer, tiles on TBB.
#include "pipelines/Resize.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <tbb/task_arena.h>

#include "lanczos/control.h"
#include "parallel/parallel.h"

namespace {

// A status below 0 from the Lanczos layer means the call did nothing useful:
// report it rather than leave an unwritten destination behind.
void check(IppStatus status, const char* call) {
  // Positive IPP statuses are warnings and pass through like success.
  if (status < 0) throw std::runtime_error(std::string(call) + " failed with IPP status " + std::to_string(status));
}

struct IppsDeleter {
  void operator()(Ipp8u* block) const { ippsFree(block); }
};
using IppsBlock = std::unique_ptr<Ipp8u, IppsDeleter>;

// A tile's work buffer from the object's pool; null when the pool has none.
class PoolBuffer {
 public:
  // The constructor does not throw when the pool is exhausted, so get() can return null.
  // resizeTile takes that null as a request to allocate its own buffer, which makes a short pool a
  // slower path and not a failure.
  PoolBuffer(rml::MemoryPool* pool, std::size_t bytes)
      : m_pool(pool), m_block(static_cast<Ipp8u*>(rml::pool_malloc(pool, bytes))) {}
  ~PoolBuffer() {
    if (m_block) rml::pool_free(m_pool, m_block);
  }
  // A copy would give the same block back to the pool twice.
  PoolBuffer(const PoolBuffer&) = delete;
  PoolBuffer& operator=(const PoolBuffer&) = delete;
  Ipp8u* get() const { return m_block; }

 private:
  rml::MemoryPool* m_pool;
  Ipp8u* m_block;
};

rml::MemPoolError createPool(rml::MemoryPool** pool) {
  if (qv::lanczos::injectFault(qv::lanczos::Site::PoolCreate)) return rml::NO_MEMORY;
  // Granularity 1 accepts block sizes as the pool asks for them. The two false flags make the pool
  // growable and let it hand unused blocks back through rawFree before it is destroyed.
  const rml::MemPoolPolicy policy(rawAlloc, rawFree, 1, false, false);
  return rml::pool_create_v1(reinterpret_cast<std::intptr_t>(pool), &policy, pool);
}

}  // namespace

void* rawAlloc(std::intptr_t /*poolId*/, std::size_t& bytes) {
  if (qv::lanczos::injectFault(qv::lanczos::Site::PoolBlock)) return nullptr;
  void* block = scalable_malloc(bytes);
  // Only a successful allocation is counted, and rawFree takes one off for each non-null block, so
  // the count balances once the pool is destroyed.
  if (block) qv::lanczos::noteBlocks(1);
  return block;
}

int rawFree(std::intptr_t /*poolId*/, void* block, std::size_t /*bytes*/) {
  if (block) {
    scalable_free(block);
    qv::lanczos::noteBlocks(-1);
  }
  return 0;
}

// ---- Resize -----------------------------------------------------------------

Resize::Resize()
    : m_numThreads(0),
      m_numLobes(3),
      m_interpolation(ippLanczos),
      m_srcWidth(0),
      m_srcHeight(0),
      m_dstWidth(0),
      m_dstHeight(0),
      m_srcSize{0, 0},
      m_dstSize{0, 0},
      m_srcStep(0),
      m_dstStep(0),
      m_channels(0),
      m_spec(nullptr),
      m_initBuffer(nullptr),
      m_callerSpec(nullptr),
      m_callerSpecBuilt(false) {}

Resize::~Resize() { releaseSpecification(); }

void Resize::releaseSpecification() {
  // Ownership is told by comparing pointers, so m_callerSpec must still hold the value init used
  // when this runs. The pointers are cleared afterwards because both a repeated init and the
  // destructor come through here.
  if (m_spec != m_callerSpec) ippsFree(m_spec);
  m_spec = nullptr;
  ippsFree(m_initBuffer);
  m_initBuffer = nullptr;
}

std::size_t Resize::specificationBytes(IppiSize src, IppiSize dst) {
  int specSize = 0;
  int initSize = 0;
  // The size is asked for with ippLanczos and no antialiasing, which matches init as long as
  // m_interpolation keeps its constructor value.
  check(ippiResizeGetSize_32f(src, dst, ippLanczos, 0, &specSize, &initSize), "ippiResizeGetSize_32f");
  return static_cast<std::size_t>(specSize);
}

std::int32_t Resize::init(const Ipp32f* /*src*/, Ipp32f* /*dst*/) {
  // Releasing first lets init run again for new sizes without leaking the previous specification.
  releaseSpecification();
  int specSize = 0;
  int initSize = 0;
  check(ippiResizeGetSize_32f(m_srcSize, m_dstSize, static_cast<IppiInterpolationType>(m_interpolation), 0,
                              &specSize, &initSize),
        "ippiResizeGetSize_32f");
  if (m_callerSpec) {
    m_spec = m_callerSpec;
    // A specification already built is used as it stands, so its sizes must be the current ones.
    // The size query above has still run and can reject them.
    if (m_callerSpecBuilt) return 0;
  } else {
    m_spec = ippsMalloc_8u(specSize);
    if (!m_spec) throw std::bad_alloc();
  }
  // The layer may need no scratch memory, in which case the pointer stays null. If this allocation
  // or the build below throws, m_spec and m_initBuffer remain set and the destructor releases
  // them.
  if (initSize != 0) {
    m_initBuffer = ippsMalloc_8u(initSize);
    if (!m_initBuffer) throw std::bad_alloc();
  }
  check(ippiResizeLanczosInit_32f(m_srcSize, m_dstSize, static_cast<Ipp32u>(m_numLobes),
                                  reinterpret_cast<IppiResizeSpec_32f*>(m_spec), m_initBuffer),
        "ippiResizeLanczosInit_32f");
  return 0;
}

std::int32_t Resize::resize(const Ipp32f* src, Ipp32f* dst) {
  // An empty destination has nothing to write, so it returns before any call to the layer.
  if (m_dstWidth == 0 || m_dstHeight == 0) return 0;
  return resizeTile(src, dst, 0, 0, m_dstWidth, m_dstHeight, ippBorderRepl, nullptr);
}

// Reads the object's members but changes none of them, so several tiles can run at once on one
// specification, provided each has its own buffer and destination area. init must have built
// m_spec first.
std::int32_t Resize::resizeTile(const Ipp32f* src, Ipp32f* dst, std::int64_t x, std::int64_t y, std::int64_t width,
                                std::int64_t height, IppiBorderType border, Ipp8u* buffer) {
  if (width == 0) width = m_dstWidth;
  if (height == 0) height = m_dstHeight;
  const auto* spec = reinterpret_cast<const IppiResizeSpec_32f*>(m_spec);
  const IppiPoint offset{static_cast<int>(x), static_cast<int>(y)};
  const IppiSize size{static_cast<int>(width), static_cast<int>(height)};
  IppiPoint srcOffset{0, 0};
  IppiSize srcSize{0, 0};
  // The specification tells which source pixels this destination tile is computed from; srcOffset
  // is where they start.
  check(ippiResizeGetSrcRoi_32f(spec, offset, size, &srcOffset, &srcSize), "ippiResizeGetSrcRoi_32f");

  const int c = channels();
  // Steps are in bytes, so the row is reached through a byte pointer and the column then in
  // floats. With a step of 4800 and 3 channels, srcOffset (10, 2) lies 9600 bytes and then 30
  // floats into the image. The wide casts keep large images from overflowing int.
  const Ipp32f* from = reinterpret_cast<const Ipp32f*>(reinterpret_cast<const Ipp8u*>(src) +
                                                       static_cast<std::ptrdiff_t>(srcOffset.y) * m_srcStep) +
                       static_cast<std::ptrdiff_t>(srcOffset.x) * c;
  Ipp32f* to = reinterpret_cast<Ipp32f*>(reinterpret_cast<Ipp8u*>(dst) + y * m_dstStep) + x * c;

  // Declared outside the branch so that an own buffer lives until the resize is done, and is freed
  // even when a check throws.
  IppsBlock own;
  if (!buffer) {
    int bytes = 0;
    check(ippiResizeGetBufferSize_32f(spec, size, static_cast<Ipp32u>(c), &bytes), "ippiResizeGetBufferSize_32f");
    own.reset(ippsMalloc_8u(bytes));
    if (!own) throw std::bad_alloc();
    buffer = own.get();
  }
  // The pointers already stand at the tile, yet offset is still passed: the filter weights depend
  // on the tile's position in the whole destination.
  const IppStatus status =
      c == 4 ? ippiResizeLanczos_32f_C4R(from, m_srcStep, to, m_dstStep, offset, size, border, nullptr, spec, buffer)
             : ippiResizeLanczos_32f_C3R(from, m_srcStep, to, m_dstStep, offset, size, border, nullptr, spec, buffer);
  check(status, c == 4 ? "ippiResizeLanczos_32f_C4R" : "ippiResizeLanczos_32f_C3R");
  return 0;
}

// ---- ResizeTBB --------------------------------------------------------------

ResizeTBB::ResizeTBB() : m_tileWidth(0), m_tileHeight(0), m_task{this, nullptr, nullptr}, m_pool(nullptr) {
  if (createPool(&m_pool) != rml::POOL_OK) {
    m_pool = nullptr;
    // The destructor does not run after a throw here, but the base class's does.
    throw std::runtime_error("Can't create pool");
  }
}

ResizeTBB::~ResizeTBB() {
  if (m_pool) rml::pool_destroy(m_pool);
}

std::int32_t ResizeTBB::init(const Ipp32f* src, Ipp32f* dst) {
  Resize::init(src, dst);
  // The thread count must be settled before the tile sizes, which divide by it.
  if (m_numThreads == 0) m_numThreads = static_cast<std::uint32_t>(tbb::this_task_arena::max_concurrency());
  const auto width = static_cast<std::uint32_t>(m_dstWidth);
  const auto height = static_cast<std::uint32_t>(m_dstHeight);
  // Rounded up so that at most m_numThreads tiles' widths cover the row: 1001 columns over 8
  // threads give 126. A tile size that is not 0 is kept, including one derived by an earlier init.
  if (m_tileWidth == 0) m_tileWidth = (width + m_numThreads - 1) / m_numThreads;
  if (m_tileHeight == 0) m_tileHeight = (height + m_numThreads - 1) / m_numThreads;
  m_task = ResizeTBBTask{this, src, dst};
  return 0;
}

std::int32_t ResizeTBB::resize(const Ipp32f* /*src*/, Ipp32f* /*dst*/) {
  // The images come from m_task, as stored by init, so both must stay valid until this returns.
  // Rows are passed before columns, the order of blocked_range2d.
  qv::parallelTiles(m_numThreads, static_cast<unsigned>(m_dstHeight), m_tileHeight, static_cast<unsigned>(m_dstWidth),
                    m_tileWidth, m_task);
  return 0;
}

void ResizeTBB::ResizeTBBTask::operator()(const tbb::blocked_range2d<unsigned, unsigned>& tile) const {
  const std::int64_t x = tile.cols().begin();
  const std::int64_t y = tile.rows().begin();
  const auto width = static_cast<int>(tile.cols().size());
  const auto height = static_cast<int>(tile.rows().size());
  int bytes = 0;
  check(ippiResizeGetBufferSize_32f(reinterpret_cast<const IppiResizeSpec_32f*>(owner->m_spec), IppiSize{width, height},
                                    static_cast<Ipp32u>(owner->channels()), &bytes),
        "ippiResizeGetBufferSize_32f");
  // Tiles run concurrently, so each takes its own buffer, sized for its actual extent since the
  // loop may split the range unevenly. It goes back to the pool when the tile ends, also by an
  // exception.
  PoolBuffer buffer(owner->m_pool, static_cast<std::size_t>(bytes));
  owner->resizeTile(src, dst, x, y, width, height, ippBorderRepl, buffer.get());
}
