#pragma once
// What a saved file's name can hold: a regular file, nothing, a chain of
// symbolic links, a device, a FIFO, a folder, a socket. Tests of the saves
// place each at a file's name and check that only a regular file (or
// nothing) is replaced and that anything else is left exactly as it was.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace qv::test {

enum class FileKind {
  Regular,
  Missing,
  LinkChainToRegular,  // a link to a link to a regular file
  DanglingLink,        // a link to a name not there yet
  CharDevice,          // a device node in the name's place (made only where devices can be made)
  LinkToCharDevice,    // a user's link to a null device (the real /dev/null when devices cannot be made)
  Fifo,
  LinkToFifo,
  Directory,
  LinkToDirectory,
  Socket,
};

inline const char* fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Regular: return "a regular file";
    case FileKind::Missing: return "no file";
    case FileKind::LinkChainToRegular: return "a chain of links to a regular file";
    case FileKind::DanglingLink: return "a link to a name not there yet";
    case FileKind::CharDevice: return "a character device";
    case FileKind::LinkToCharDevice: return "a link to a character device";
    case FileKind::Fifo: return "a FIFO";
    case FileKind::LinkToFifo: return "a link to a FIFO";
    case FileKind::Directory: return "a folder";
    case FileKind::LinkToDirectory: return "a link to a folder";
    case FileKind::Socket: return "a socket";
  }
  return "?";
}

constexpr FileKind kAllFileKinds[] = {
    FileKind::Regular,    FileKind::Missing,          FileKind::LinkChainToRegular, FileKind::DanglingLink,
    FileKind::CharDevice, FileKind::LinkToCharDevice, FileKind::Fifo,               FileKind::LinkToFifo,
    FileKind::Directory,  FileKind::LinkToDirectory,  FileKind::Socket,
};

// Whether a save may put a new file there: a regular file or nothing at the
// end of the links.
inline bool replaceable(FileKind kind) {
  return kind == FileKind::Regular || kind == FileKind::Missing || kind == FileKind::LinkChainToRegular ||
         kind == FileKind::DanglingLink;
}

// What lstat tells of a name: enough to see that it was left as it was.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  dev_t special = 0;  // a device node's numbers
  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && mode == o.mode && special == o.special;
  }
};

inline FileIdentity identityOf(const std::string& path) {
  FileIdentity id;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.mode = st.st_mode;
  id.special = st.st_rdev;
  return id;
}

inline std::ostream& operator<<(std::ostream& os, const FileIdentity& id) {
  if (!id.exists) return os << "nothing";
  return os << "mode " << std::oct << id.mode << std::dec << ", inode " << id.inode << ", device numbers "
            << major(id.special) << "," << minor(id.special);
}

// Where a kind was placed: the name the links end in (the name itself when
// there are none), or nothing when the kind cannot be made here.
struct PlacedFile {
  bool made = false;
  std::string end;
};

// Places `kind` at `path`; what links lead to goes in `store`, a folder of
// the test's own that exists. A regular file holds `text`. A device node is
// made only by a user who may (a null device, 1,3); otherwise a link to a
// device goes to the real /dev/null, which such a user cannot replace, and a
// device in the name's place is not made.
inline PlacedFile placeFile(FileKind kind, const std::string& path, const std::string& store,
                            const std::string& text) {
  namespace fs = std::filesystem;
  PlacedFile placed{true, path};
  auto regular = [&](const std::string& p) { std::ofstream(p, std::ios::binary) << text; };
  auto nullDevice = [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; };
  switch (kind) {
    case FileKind::Regular: regular(path); break;
    case FileKind::Missing: break;
    case FileKind::LinkChainToRegular:
      regular(store + "/kept.txt");
      fs::create_symlink(store + "/kept.txt", store + "/link.txt");
      fs::create_symlink(store + "/link.txt", path);
      placed.end = store + "/kept.txt";
      break;
    case FileKind::DanglingLink:
      fs::create_symlink(store + "/later.txt", path);
      placed.end = store + "/later.txt";
      break;
    case FileKind::CharDevice: placed.made = geteuid() == 0 && nullDevice(path); break;
    case FileKind::LinkToCharDevice:
      placed.end = store + "/null";
      if (geteuid() == 0) {
        // Never risk the real device where the user could replace it.
        placed.made = nullDevice(placed.end);
      } else {
        placed.end = "/dev/null";
      }
      if (placed.made) fs::create_symlink(placed.end, path);
      break;
    case FileKind::Fifo: placed.made = mkfifo(path.c_str(), 0644) == 0; break;
    case FileKind::LinkToFifo:
      placed.end = store + "/pipe";
      placed.made = mkfifo(placed.end.c_str(), 0644) == 0;
      fs::create_symlink(placed.end, path);
      break;
    case FileKind::Directory: fs::create_directory(path); break;
    case FileKind::LinkToDirectory:
      placed.end = store + "/folder";
      fs::create_directory(placed.end);
      fs::create_symlink(placed.end, path);
      break;
    case FileKind::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      placed.made = fd >= 0 && path.size() < sizeof(address.sun_path);
      if (placed.made) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        placed.made = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
      }
      if (fd >= 0) close(fd);
      break;
    }
  }
  return placed;
}

}  // namespace qv::test
