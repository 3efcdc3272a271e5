#include "plugin/files/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>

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

// The file that `path` names once its symbolic links are followed, each
// relative link taken from its own folder; the last name need not exist.
// Nullopt for a chain too long (or a loop) or a link that cannot be read.
std::optional<std::string> linkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string named(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), named.data(), named.size());
    if (n < 0 || static_cast<std::size_t>(n) >= named.size()) return std::nullopt;
    named.resize(static_cast<std::size_t>(n));
    if (named.empty()) return std::nullopt;
    if (named.front() != '/') {
      const std::size_t slash = path.rfind('/');
      named = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + named;
    }
    path = std::move(named);
  }
  return std::nullopt;
}

}  // namespace

bool saveAtomically(const std::string& given, std::string_view text) {
  // Through a symbolic link the link's target is replaced and the link
  // stays: the temporary file goes beside the target.
  const std::optional<std::string> target = linkTarget(given);
  if (!target) return false;
  const std::string& path = *target;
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
