#pragma once
// The heap blocks that the code of one loaded object asks for itself. A test
// executable that links heap_blocks.cpp has the C library's allocation
// functions replaced by ones that forward to the library's own; while a
// HeapBlockCount lives, each block of at least its size has its caller
// found on the stack: the first frame that lies in the counted object, in
// the executable (the host's code, which the object calls through the
// suites) or in an object named as not counted decides whose block it is.
// Frames in other libraries (the C and C++ libraries, oneTBB) are passed
// over, so that a block the object asks for through them is its own.
//
// Not in a build with AddressSanitizer, whose allocator the replacement
// would hide (heapBlocksCounted() is then false and nothing is counted).
#include <cstddef>
#include <string>
#include <vector>

namespace qv::test {

bool heapBlocksCounted();

class HeapBlockCount {
 public:
  // Counts the blocks of at least `minBytes` bytes asked for by the code of
  // the loaded object at `objectPath` (as loaded: its path, or its file
  // name), not those of objects whose file names hold one of `notCounted`.
  HeapBlockCount(const std::string& objectPath, std::size_t minBytes,
                 const std::vector<std::string>& notCounted = {});
  ~HeapBlockCount();
  HeapBlockCount(const HeapBlockCount&) = delete;
  HeapBlockCount& operator=(const HeapBlockCount&) = delete;

  // Whether the object was found loaded.
  bool found() const { return found_; }
  // The blocks counted so far, and the sizes of the first of them.
  long long count() const;
  std::vector<std::size_t> sizes() const;

 private:
  bool found_ = false;
};

}  // namespace qv::test
