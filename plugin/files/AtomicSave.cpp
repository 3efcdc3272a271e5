#include "plugin/files/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// Whether the name `name` in the folder `folder` may be replaced: a regular
// file (`exists`) or nothing yet. A device, a FIFO, a socket, a folder or a
// link (one that took the place of the file the chain ended in) is left as
// it is; so is a name that cannot be looked at.
bool replaceable(int folder, const char* name, struct stat& st, bool& exists) {
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    exists = true;
    return S_ISREG(st.st_mode);
  }
  exists = false;
  return errno == ENOENT;
}

}  // namespace

bool saveAtomically(const std::string& given, std::string_view text) {
  // Through a symbolic link the link's target is replaced and the link
  // stays: the temporary file goes beside the target.
  const std::optional<std::string> target = linkTarget(given);
  if (!target) return false;
  const std::size_t slash = target->rfind('/');
  const std::string folderPath =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : target->substr(0, slash));
  const std::string name = slash == std::string::npos ? *target : target->substr(slash + 1);
  if (name.empty()) return false;

  // The folder is opened once and every step after names the file in it:
  // the checks, the temporary file and the rename happen in one folder,
  // whatever becomes of the path meanwhile.
  const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  mode_t mode = 0666;
  bool keepMode = false;
  bool exists = false;
  struct stat st {};
  bool ok = replaceable(folder, name.c_str(), st, exists);
  // A file made read-only keeps its content, whoever runs the plug-in.
  if (ok && exists) {
    ok = (st.st_mode & 0222) != 0 && faccessat(folder, name.c_str(), W_OK, 0) == 0;
    mode = st.st_mode & 07777;
    keepMode = true;
  }
  if (!ok) {
    close(folder);
    return false;
  }

  static std::atomic<unsigned> serial{0};
  const std::string temporary = name + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial++);
  const int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    close(folder);
    return false;
  }
  ok = !keepMode || fchmod(fd, mode) == 0;
  ok = ok && writeAll(fd, text);
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // Judged again right before the rename, which would replace any file but
  // a folder: a device, a FIFO or a socket put in the file's place since the
  // first look stays (only something made in this folder within the moment
  // between these two calls could still be replaced).
  ok = ok && replaceable(folder, name.c_str(), st, exists);
  ok = ok && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
  if (!ok) unlinkat(folder, temporary.c_str(), 0);
  close(folder);
  return ok;
}

}  // namespace qv::files
