/*
 * Handles the GPU choice, the grain depth and the About text as reactions to parameter edits. A
 * changed setting passes through the same steps: the choice is read and its range checked, both
 * settings are written to the configuration file, and only after that succeeds is the shared
 * record updated and the activation text shown. On a refusal or a failed write the shared record
 * stays untouched, so the choice can be put back from it.
 */
#include "plugin/interaction/GpuSettings.h"

#include <cstring>

#include "plugin/gpu/GpuConfig.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Reactions.h"

namespace qv::interaction {
namespace {

constexpr std::size_t kPlaceholderLength = 19;
const char* const kPosition[4] = {"1st", "2cd", "3rd", "4th"};

// Lists the three positions other than k, with the separator picked by how many are already
// listed. For k = 1 the loop adds "1st" and ", ", then "3rd" and ", or ", then "4th" with nothing
// after it. k must be 0 to 3, as it indexes kPosition.
std::string unavailableMessage(int k) {
  std::string others;
  int listed = 0;
  for (int j = 0; j < 4; ++j) {
    if (j == k) continue;
    others += kPosition[j];
    others += ++listed == 2 ? ", or " : listed == 1 ? ", " : "";
  }
  return std::string("Quorvelin : ") + kPosition[k] + " GPU unavailable. Select " + others +
         " available GPU from Quorvelin's list. To help ID available GPUs, run 'quorvelin-cuda-devices' from the "
         "Command line";
}

std::string grainDepthNotSavedMessage() {
  return std::string("Quorvelin :  Unable to edit '") + kGpuConfigFileName + "' file in '" + gpuConfigFolder() +
         "'. Check file and folder permissions. Grain Depth Resolution remains unchanged";
}

std::string gpuChoiceNotSavedMessage() {
  return std::string("Quorvelin : Unable to edit | create '") + kGpuConfigFileName + "' file in '" + gpuConfigFolder() +
         "'. The GPU selection change can't be saved. Check file and folder permissions";
}

// Puts the choice back on the value in force (a plain write, which starts
// no reaction).
template <class P>
void revert(Reaction& r, P* choice, std::int32_t RenderSettings::*field) {
  r.write(choice, Reaction::readShared(field));
}

}  // namespace

bool gpuEntryUnavailable(const GpuDeviceInfoList& gpus, int k) {
  // The sign is tested before the cast to size_t, and both tests come before the list is indexed,
  // so an empty list reports every entry unavailable.
  if (k < 0 || static_cast<std::size_t>(k) >= gpus.size()) return true;
  const std::string& name = gpus[static_cast<std::size_t>(k)].name;
  // k < 4 has to stand before the placeholder lookup, which it guards. Comparing just the first 19
  // characters means a placeholder still matches when more text follows it.
  return name.size() >= kPlaceholderLength && k < 4 &&
         name.compare(0, kPlaceholderLength, kGpuPlaceholderNames[k], kPlaceholderLength) == 0;
}

void chooseGpu(Reaction& r, const GpuDeviceInfoList& gpus) {
  InstanceParams& p = r.params();
  const int k = r.read(p.m_NatronGPU);
  // The range is tested here as well, since an entry 4 in a longer list would pass
  // gpuEntryUnavailable.
  if (k < 0 || k > 3 || gpuEntryUnavailable(gpus, k)) {
    if (k >= 0 && k <= 3) r.message(unavailableMessage(k));
    revert(r, p.m_NatronGPU, &RenderSettings::gpuSelection);
    return;
  }
  // The file holds both settings, so the grain depth in force is passed along with the new GPU
  // index to keep it from being lost.
  if (!writeGpuConfig(k, Reaction::readShared(&RenderSettings::grainDepth))) {
    r.message(gpuChoiceNotSavedMessage());
    revert(r, p.m_NatronGPU, &RenderSettings::gpuSelection);
    return;
  }
  // Updated only after the file is written; doing it earlier would make revert restore the refused
  // value.
  Reaction::writeShared(&RenderSettings::gpuSelection, k);
  r.message("Quorvelin : To activate changes, reload Quorvelin or restart Natron");
}

void saveGpuChoice(Reaction& r, std::string_view) { chooseGpu(r, GpuDeviceList()); }

void saveGrainDepth(Reaction& r, std::string_view) {
  InstanceParams& p = r.params();
  const int depth = r.read(p.m_GrainDepth);
  // An index the choice does not offer (from a script or a host that does
  // not clamp) is refused as the GPU choice refuses one: the choice goes
  // back to the depth in force and the file is not written.
  if (depth < 0 || depth > kMaxGrainDepth) {
    revert(r, p.m_GrainDepth, &RenderSettings::grainDepth);
    return;
  }
  // Mirrors chooseGpu: here the GPU selection in force is carried over and the depth is the new
  // value.
  if (!writeGpuConfig(Reaction::readShared(&RenderSettings::gpuSelection), depth)) {
    r.message(grainDepthNotSavedMessage());
    revert(r, p.m_GrainDepth, &RenderSettings::grainDepth);
    return;
  }
  Reaction::writeShared(&RenderSettings::grainDepth, depth);
  r.message("Quorvelin : To activate Grain Depth Resolution change, reload Quorvelin or restart Natron");
}

std::string aboutText() {
  return "\nQuorvelin for Natron, ver 3.7.\n\n\n"
         "  Film Lab Processing, Cine Camera and Print Film Stocks, Halation, Film Grain, Resizing, Textures, "
         "Details.\n"
         " Contact : Quorvelin <quorvelin@localhost>\n"
         " Note : Quorvelin requires nVidia Studio - or Game Ready - Driver ver. 527.41, or higher";
}

void showAbout(Reaction& r, std::string_view) { r.message(aboutText()); }

}  // namespace qv::interaction
