#pragma once
// The GPU configuration file "quorvelin_natron_gpu_config.txt": the primary
// GPU's list index (0-3) and the grain depth (0-7), two labelled lines:
//   "Natron GPU selection(0,1,2,3)----------|<selection>\n"
//   "Film Grain Depth(0,1,2,3,4,5,6,7)------|<depth>\n"
// It lives in the configuration folder: $QUORVELIN_CONFIG_DIR when set, else
// $XDG_CONFIG_HOME/quorvelin/, else $HOME/.config/quorvelin/, created when
// missing. Every read and every write holds one process-wide lock; the file
// is read through the shared line codec and written through the shared
// atomic save (plugin/files/), so a failed write leaves the old file.
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* kGpuConfigFileName = "quorvelin_natron_gpu_config.txt";
inline constexpr const char* kGpuSelectionLabel = "Natron GPU selection(0,1,2,3)----------|";
inline constexpr const char* kGrainDepthLabel = "Film Grain Depth(0,1,2,3,4,5,6,7)------|";
inline constexpr int kDefaultGpuSelection = 0;
inline constexpr int kDefaultGrainDepth = 3;
inline constexpr int kMaxGrainDepth = 7;  // depths run from 0

// The configuration folder, ending in '/' (not created by this call).
std::string gpuConfigFolder();
// The folder followed by the file name.
std::string gpuConfigPath();

struct GpuConfigRead {
  int gpuSelection = kDefaultGpuSelection;
  int grainDepth = kDefaultGrainDepth;
  // The texts for the host's message suite, in the order they arose.
  std::vector<std::string> messages;
};

// Reads the file; creates it when it cannot be opened and rewrites it when an
// entry is unreadable or out of range. Never fails: every problem gives a
// message and the default.
GpuConfigRead readGpuConfig();

// Writes both lines. Returns false (and leaves the file as it was) when the
// file cannot be written; a file without any write permission is not replaced.
// The caller sends its own message.
bool writeGpuConfig(int gpuSelection, int grainDepth);

// The message a failed creation or rewrite during readGpuConfig sends.
std::string gpuConfigCreateFailedMessage();

}  // namespace qv
