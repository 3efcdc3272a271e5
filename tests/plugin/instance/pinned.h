#pragma once
// Live pinned host memory over every device of the cpu back-end, as its
// counters see it: the grain planes are the only pinned blocks the
// instance's construction makes.
#include <cstddef>

#include "device/cpu/control.h"

namespace qv::test {

inline int livePinned() {
  int blocks = 0;
  for (std::size_t d = 0; d < qv::cpu::devices().size(); ++d) blocks += qv::cpu::counters(int(d)).livePinned;
  return blocks;
}

inline std::size_t livePinnedBytes() {
  std::size_t bytes = 0;
  for (std::size_t d = 0; d < qv::cpu::devices().size(); ++d) bytes += qv::cpu::counters(int(d)).livePinnedBytes;
  return bytes;
}

}  // namespace qv::test
