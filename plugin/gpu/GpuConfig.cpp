/*
 * Keeps the GPU selection and grain depth in a small text file that repairs itself. A read takes
 * the two lines in order, replaces what it cannot use with defaults, collects a message for each
 * problem and writes the corrected pair back. Reads and writes share one lock, so a repair cannot
 * interleave with a save from elsewhere in the process.
 */
#include "plugin/gpu/GpuConfig.h"

#include <mutex>
#include <optional>
#include <vector>

#include "plugin/files/AtomicSave.h"
#include "plugin/files/ConfigFolder.h"
#include "plugin/files/LineCodec.h"

namespace qv {
namespace {

// Not recursive: code already holding it must call writeLocked, since writeGpuConfig would lock it
// a second time.
std::mutex gConfigMutex;

std::string quotedPath() { return "'" + gpuConfigPath() + "'"; }

// Writes the two lines through the shared atomic save. Caller holds the lock.
bool writeLocked(int gpuSelection, int grainDepth) {
  const std::string folder = gpuConfigFolder();
  if (!files::ensureFolder(folder)) return false;
  const std::string text = std::string(kGpuSelectionLabel) + files::intText(gpuSelection) + "\n" +
                           kGrainDepthLabel + files::intText(grainDepth) + "\n";
  return files::saveAtomically(folder + kGpuConfigFileName, text);
}

}  // namespace

std::string gpuConfigFolder() { return files::configFolder(); }

std::string gpuConfigPath() { return gpuConfigFolder() + kGpuConfigFileName; }

std::string gpuConfigCreateFailedMessage() {
  return std::string("Quorvelin : Unable to create ") + kGpuConfigFileName + " in '" + gpuConfigFolder() +
         "'. Check file and folder permissions.";
}

GpuConfigRead readGpuConfig() {
  std::lock_guard<std::mutex> lock(gConfigMutex);
  GpuConfigRead result;
  // A failed repair adds a second message after the one that caused it; the values returned to the
  // caller stay the same.
  auto rewrite = [&result](int selection, int depth) {
    if (!writeLocked(selection, depth)) result.messages.push_back(gpuConfigCreateFailedMessage());
  };

  // The result is not tested here, because a missing folder shows up as a failed read just below,
  // and the rewrite tries the folder again.
  files::ensureFolder(gpuConfigFolder());
  const std::optional<std::string> text = files::readFileStart(gpuConfigPath(), 2 * files::kReadBytes);
  if (!text) {
    result.messages.push_back(
        "Quorvelin : For very first-time use of Quorvelin, disregard this message : Unable to open Quorvelin's GPU "
        "config file - " + quotedPath() + ". Quorvelin will use Natron's Primary GPU.");
    rewrite(kDefaultGpuSelection, kDefaultGrainDepth);
    return result;
  }
  const std::vector<std::string> reads = files::lineReads(*text, 2);

  // An out-of-range selection is not written back at once, because the depth on the second line is
  // still unread. With selection 5 and depth 4, the file is rewritten once as 0 and 4, keeping the
  // user's depth.
  bool rewriteNeeded = false;
  int selection = kDefaultGpuSelection;
  // With no first line to read, both defaults stand, without a message or a rewrite.
  if (!reads.empty()) {
    const std::optional<std::string> value = files::labelledValue(reads[0], kGpuSelectionLabel);
    if (!value) {
      result.messages.push_back(std::string("Quorvelin : Unable to read '") + kGpuSelectionLabel + "' in " +
                                quotedPath() + ". Quorvelin will use Natron's Primary GPU.");
      // An unreadable first label ends the read, so the depth also falls back to its default, in
      // the result and in the file.
      rewrite(kDefaultGpuSelection, kDefaultGrainDepth);
      return result;
    }
    selection = files::leadingInt(*value);
    if (selection < 0 || selection > 3) {
      result.messages.push_back("Quorvelin : Invalid GPU set in " + quotedPath() + ". Set '" + kGpuSelectionLabel +
                                "' to 0, 1, 2, or 3. Quorvelin will use Natron's Primary GPU.");
      selection = kDefaultGpuSelection;
      rewriteNeeded = true;
    }
  }
  result.gpuSelection = selection;

  // A missing second line is accepted silently with the default depth; the file is touched only if
  // the selection needed correcting.
  if (reads.size() < 2) {
    if (rewriteNeeded) rewrite(selection, kDefaultGrainDepth);
    return result;
  }
  const std::optional<std::string> value = files::labelledValue(reads[1], kGrainDepthLabel);
  if (!value) {
    result.messages.push_back(std::string("Quorvelin : Unable to read '") + kGrainDepthLabel + "' in " +
                              quotedPath() + ".");
    rewrite(selection, kDefaultGrainDepth);
    return result;
  }
  const int depth = files::leadingInt(*value);
  if (depth < 0 || depth > kMaxGrainDepth) {
    result.messages.push_back("Quorvelin : Invalid Grain Depth set in " + quotedPath() + ".");
    // This write also carries any correction to the selection, so the pending rewrite needs no
    // second save. A depth of 9, for instance, is stored as 3 beside the settled selection.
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
