// Aligned allocation, region copy and the layer's test controls.
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lanczos/control.h"
#include "lanczos/ipp.h"

namespace qv::lanczos {
namespace {

constexpr int kSites = static_cast<int>(Site::Count);

struct FaultPlan {
  std::atomic<long long> calls{0};
  std::atomic<long long> first{0};
  std::atomic<long long> count{0};
};

FaultPlan g_plans[kSites];
std::atomic<long long> g_liveBlocks{0};

}  // namespace

void failAt(Site site, long long first, long long count) {
  FaultPlan& plan = g_plans[static_cast<int>(site)];
  plan.first.store(0);
  plan.count.store(count);
  plan.first.store(first > 0 ? plan.calls.load() + first : 0);
}

void clearFaults() {
  for (FaultPlan& plan : g_plans) {
    plan.first.store(0);
    plan.count.store(0);
    plan.calls.store(0);
  }
}

bool injectFault(Site site) {
  FaultPlan& plan = g_plans[static_cast<int>(site)];
  const long long call = plan.calls.fetch_add(1, std::memory_order_relaxed) + 1;
  const long long first = plan.first.load(std::memory_order_relaxed);
  if (first == 0 || call < first) return false;
  const long long count = plan.count.load(std::memory_order_relaxed);
  return count < 0 || call < first + count;
}

long long calls(Site site) { return g_plans[static_cast<int>(site)].calls.load(); }

void noteBlocks(long long delta) { g_liveBlocks.fetch_add(delta, std::memory_order_relaxed); }
long long liveBlocks() { return g_liveBlocks.load(); }

}  // namespace qv::lanczos

namespace {

constexpr std::size_t kAlignment = 64;

void* alignedBlock(std::size_t bytes) {
  if (qv::lanczos::injectFault(qv::lanczos::Site::Malloc)) return nullptr;
  const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  void* block = std::aligned_alloc(kAlignment, rounded);
  if (block) qv::lanczos::noteBlocks(1);
  return block;
}

void releaseBlock(void* block) {
  if (!block) return;
  std::free(block);
  qv::lanczos::noteBlocks(-1);
}

Ipp32f* imageBlock(int width, int height, int channels, int* step) {
  if (!step) return nullptr;
  *step = 0;
  if (width < 1 || height < 1) return nullptr;
  const std::int64_t row = (static_cast<std::int64_t>(width) * channels * 4 + 63) / 64 * 64;
  if (row > INT_MAX || row * height > static_cast<std::int64_t>(SIZE_MAX / 2)) return nullptr;
  auto* image = static_cast<Ipp32f*>(alignedBlock(static_cast<std::size_t>(row) * static_cast<std::size_t>(height)));
  if (image) *step = static_cast<int>(row);
  return image;
}

IppStatus copyRegion(const Ipp32f* src, int srcStep, Ipp32f* dst, int dstStep, IppiSize roi, int channels) {
  if (!src || !dst) return ippStsNullPtrErr;
  if (roi.width < 1 || roi.height < 1) return ippStsSizeErr;
  if (srcStep < 1 || dstStep < 1) return ippStsStepErr;
  const std::size_t bytes = static_cast<std::size_t>(roi.width) * static_cast<std::size_t>(channels) * sizeof(Ipp32f);
  const auto* from = reinterpret_cast<const Ipp8u*>(src);
  auto* to = reinterpret_cast<Ipp8u*>(dst);
  for (int y = 0; y < roi.height; ++y) {
    std::memcpy(to + static_cast<std::ptrdiff_t>(y) * dstStep, from + static_cast<std::ptrdiff_t>(y) * srcStep, bytes);
  }
  return ippStsNoErr;
}

}  // namespace

Ipp8u* ippsMalloc_8u(int len) {
  if (len < 1) return nullptr;
  return static_cast<Ipp8u*>(alignedBlock(static_cast<std::size_t>(len)));
}

void ippsFree(void* ptr) { releaseBlock(ptr); }

Ipp32f* ippiMalloc_32f_C3(int widthPixels, int heightPixels, int* pStepBytes) {
  return imageBlock(widthPixels, heightPixels, 3, pStepBytes);
}

Ipp32f* ippiMalloc_32f_C4(int widthPixels, int heightPixels, int* pStepBytes) {
  return imageBlock(widthPixels, heightPixels, 4, pStepBytes);
}

void ippiFree(void* ptr) { releaseBlock(ptr); }

IppStatus ippiCopy_32f_C3R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize) {
  return copyRegion(pSrc, srcStep, pDst, dstStep, roiSize, 3);
}

IppStatus ippiCopy_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize) {
  return copyRegion(pSrc, srcStep, pDst, dstStep, roiSize, 4);
}
