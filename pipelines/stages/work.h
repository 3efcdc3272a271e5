#pragma once
// The host memory the resampling stages work in besides their images: the
// Lanczos resize's specification, the detail pass's tables, the plan of its
// rows and its scratch rows. Their sizes follow the frame's, and a stage
// needs them for every frame; made and freed each frame, they were blocks
// of a few to some eighty kilobytes that the C library's heap handed out
// and took back at every frame, and any small block a host kept from that
// frame could land in the hole one left, so that the next frame's block went
// on top and the heap grew by a block a frame.
//
// So a stage takes its work memory from a process-wide set kept from frame
// to frame (KeptWork), fills it in place (its vectors grow when a frame
// needs more and never shrink) and gives it back when it ends. Renders that
// run at once take a work memory each; a few at most are kept. The kept ones
// stay from one instance to the next (a host that makes an instance a frame
// would otherwise make and free them at every frame) and are freed at unload
// (releaseKeptWork): a few hundred kilobytes each at HD, a few megabytes at
// 4K.
#include <cstddef>
#include <memory>
#include <vector>

#include "lanczos/ipp.h"
#include "pipelines/stages/detail_pass.h"

namespace qv::stage {

struct LanczosBlockFree {
  void operator()(Ipp8u* block) const { ippsFree(block); }
};

struct ResampleWork {
  // The Lanczos resize's specification (a block of the Lanczos layer of
  // specBytes bytes) and the sizes it was made for (0 x 0: none yet): the
  // same sizes use it as it is.
  std::unique_ptr<Ipp8u, LanczosBlockFree> spec;
  std::size_t specBytes = 0;
  IppiSize specSource{0, 0};
  IppiSize specTarget{0, 0};
  // A stage's tables: its rows and columns, and those of a second pass.
  AxisTable tables[4];
  PassWork pass;
};

// One work memory, taken from the kept ones (or made) for one run of a stage
// and given back to them when this object goes.
class KeptWork {
 public:
  KeptWork();
  ~KeptWork();
  KeptWork(const KeptWork&) = delete;
  KeptWork& operator=(const KeptWork&) = delete;
  ResampleWork& operator*() { return *work_; }
  ResampleWork* operator->() { return work_.get(); }

 private:
  std::unique_ptr<ResampleWork> work_;
};

// Frees the kept work memories (those in use are kept by their stages until
// they end, then given back).
void releaseKeptWork();

}  // namespace qv::stage
