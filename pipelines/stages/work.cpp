#include "pipelines/stages/work.h"

#include <mutex>
#include <utility>

namespace qv::stage {

namespace {

// Renders that run at once each hold one; more than this are not kept.
constexpr std::size_t kKeptWork = 4;

struct Kept {
  Kept() { work.reserve(kKeptWork); }  // so that giving one back never allocates
  std::mutex mutex;
  std::vector<std::unique_ptr<ResampleWork>> work;
};

Kept& kept() {
  static Kept k;
  return k;
}

}  // namespace

KeptWork::KeptWork() {
  {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!k.work.empty()) {
      work_ = std::move(k.work.back());
      k.work.pop_back();
    }
  }
  if (!work_) work_ = std::make_unique<ResampleWork>();
}

KeptWork::~KeptWork() {
  Kept& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (k.work.size() < kKeptWork) k.work.push_back(std::move(work_));
  // else: freed here, as this object goes
}

void releaseKeptWork() {
  std::vector<std::unique_ptr<ResampleWork>> released;  // freed after the lock is let go
  Kept& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  released.reserve(kKeptWork);
  released.swap(k.work);
}

}  // namespace qv::stage
