#include "plugin/files/ConfigFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qv::files {
namespace {

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

const char* nonEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string configFolder() {
  if (const char* dir = nonEmpty("QUORVELIN_CONFIG_DIR")) return withSlash(dir);
  if (const char* xdg = nonEmpty("XDG_CONFIG_HOME")) return withSlash(xdg) + "quorvelin/";
  std::string home;
  if (const char* h = nonEmpty("HOME")) home = h;
  else if (const passwd* user = getpwuid(getuid())) home = user->pw_dir ? user->pw_dir : "";
  return withSlash(home) + ".config/quorvelin/";
}

bool ensureFolder(const std::string& folder) {
  std::string path;
  std::size_t at = 0;
  while (at < folder.size()) {
    std::size_t next = folder.find('/', at + 1);
    path = folder.substr(0, next == std::string::npos ? folder.size() : next);
    at = next == std::string::npos ? folder.size() : next;
    if (path.empty() || path == "/") continue;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qv::files
