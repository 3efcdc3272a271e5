#include "plugin/gpu/GpuConfig.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plugin/files/KeyValue.h"

namespace qv {
namespace {

std::mutex gConfigMutex;

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

const char* nonEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] != '\0' ? value : nullptr;
}

// mkdir -p; true when the folder exists afterwards.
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

// atoi's reading (blanks, a sign, digits up to the first other character; none
// gives 0) without its undefined overflow: values past an int saturate.
int leadingInt(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string quotedPath() { return "'" + gpuConfigPath() + "'"; }

// Writes the two lines through a temporary file and a rename. Caller holds the lock.
bool writeLocked(int gpuSelection, int grainDepth) {
  const std::string folder = gpuConfigFolder();
  const std::string path = folder + kGpuConfigFileName;
  if (!ensureFolder(folder)) return false;

  mode_t mode = 0666;
  bool keepMode = false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    // A file made read-only keeps its content, whoever runs the plug-in.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
    keepMode = true;
  }

  static std::atomic<unsigned> serial{0};
  const std::string temporary = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial++);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (keepMode) fchmod(fd, mode);
  FILE* file = fdopen(fd, "w");
  if (!file) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  char text[128];
  const int length = std::snprintf(text, sizeof(text), "%s%d\n%s%d\n", kGpuSelectionLabel, gpuSelection,
                                   kGrainDepthLabel, grainDepth);
  bool ok = length > 0 && std::fwrite(text, 1, static_cast<std::size_t>(length), file) ==
                              static_cast<std::size_t>(length);
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace

std::string gpuConfigFolder() {
  if (const char* dir = nonEmpty("QUORVELIN_CONFIG_DIR")) return withSlash(dir);
  if (const char* xdg = nonEmpty("XDG_CONFIG_HOME")) return withSlash(xdg) + "quorvelin/";
  std::string home;
  if (const char* h = nonEmpty("HOME")) home = h;
  else if (const passwd* user = getpwuid(getuid())) home = user->pw_dir ? user->pw_dir : "";
  return withSlash(home) + ".config/quorvelin/";
}

std::string gpuConfigPath() { return gpuConfigFolder() + kGpuConfigFileName; }

std::string gpuConfigCreateFailedMessage() {
  return std::string("Quorvelin : Unable to create ") + kGpuConfigFileName + " in '" + gpuConfigFolder() +
         "'. Check file and folder permissions.";
}

GpuConfigRead readGpuConfig() {
  std::lock_guard<std::mutex> lock(gConfigMutex);
  GpuConfigRead result;
  auto rewrite = [&result](int selection, int depth) {
    if (!writeLocked(selection, depth)) result.messages.push_back(gpuConfigCreateFailedMessage());
  };

  ensureFolder(gpuConfigFolder());
  FILE* file = std::fopen(gpuConfigPath().c_str(), "r");
  if (!file) {
    result.messages.push_back(
        "Quorvelin : For very first-time use of Quorvelin, disregard this message : Unable to open Quorvelin's GPU "
        "config file - " + quotedPath() + ". Quorvelin will use Natron's Primary GPU.");
    rewrite(kDefaultGpuSelection, kDefaultGrainDepth);
    return result;
  }

  char line[45] = {};
  char value[45] = {};
  bool rewriteNeeded = false;
  int selection = kDefaultGpuSelection;

  if (std::fgets(line, sizeof(line), file)) {
    if (!findKeyValue(value, sizeof(value), kGpuSelectionLabel, line)) {
      result.messages.push_back(std::string("Quorvelin : Unable to read '") + kGpuSelectionLabel + "' in " +
                                quotedPath() + ". Quorvelin will use Natron's Primary GPU.");
      std::fclose(file);
      rewrite(kDefaultGpuSelection, kDefaultGrainDepth);
      return result;
    }
    selection = leadingInt(value);
    if (selection < 0 || selection > 3) {
      result.messages.push_back("Quorvelin : Invalid GPU set in " + quotedPath() + ". Set '" + kGpuSelectionLabel +
                                "' to 0, 1, 2, or 3. Quorvelin will use Natron's Primary GPU.");
      selection = kDefaultGpuSelection;
      rewriteNeeded = true;
    }
  }
  result.gpuSelection = selection;

  std::memset(line, 0, sizeof(line));
  std::memset(value, 0, sizeof(value));
  if (!std::fgets(line, sizeof(line), file)) {
    std::fclose(file);
    if (rewriteNeeded) rewrite(selection, kDefaultGrainDepth);
    return result;
  }
  if (!findKeyValue(value, sizeof(value), kGrainDepthLabel, line)) {
    result.messages.push_back(std::string("Quorvelin : Unable to read '") + kGrainDepthLabel + "' in " +
                              quotedPath() + ".");
    std::fclose(file);
    rewrite(selection, kDefaultGrainDepth);
    return result;
  }
  int depth = leadingInt(value);
  std::fclose(file);
  if (depth < 0 || depth > 7) {
    result.messages.push_back("Quorvelin : Invalid Grain Depth set in " + quotedPath() + ".");
    rewrite(selection, kDefaultGrainDepth);
    return result;
  }
  result.grainDepth = depth;
  if (rewriteNeeded) rewrite(selection, depth);
  return result;
}

bool writeGpuConfig(int gpuSelection, int grainDepth) {
  std::lock_guard<std::mutex> lock(gConfigMutex);
  return writeLocked(gpuSelection, grainDepth);
}

}  // namespace qv
