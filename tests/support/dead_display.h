#pragma once
// An X display that no server holds, for tests of a display that is named
// but does not answer (a stale display over ssh, a render node).
#include <sys/stat.h>

#include <string>

namespace qv::test {

// ":N" with neither the socket nor the lock file of display N there, so
// that opening it is refused at once (no wait on a time-out).
inline std::string deadXDisplay() {
  for (int n = 9393;; ++n) {
    struct stat st {};
    const std::string number = std::to_string(n);
    if (stat(("/tmp/.X11-unix/X" + number).c_str(), &st) != 0 && stat(("/tmp/.X" + number + "-lock").c_str(), &st) != 0)
      return ":" + number;
  }
}

}  // namespace qv::test
