#include "plugin/files/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace qv::files {
namespace {

// write(2) until everything is out; false on any error.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool saveAtomically(const std::string& path, std::string_view text) {
  mode_t mode = 0666;
  bool keepMode = false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A file made read-only keeps its content, whoever runs the plug-in.
    if ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
    keepMode = true;
  }

  static std::atomic<unsigned> serial{0};
  const std::string temporary = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial++);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = !keepMode || fchmod(fd, mode) == 0;
  ok = ok && writeAll(fd, text);
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // A directory (or anything else rename refuses) in the target's place
  // fails here, after the text was written in full.
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace qv::files
