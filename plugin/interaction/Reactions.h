#pragma once
// Every reaction that dispatch.def names. A reaction runs for one user edit,
// to its end, through the verbs of its Reaction context; it keeps nothing
// from one call to the next and starts no other reaction (the host reports
// its writes back as plug-in edits, which the dispatch ignores).
#include <string_view>

#include "plugin/interaction/BleachBypass.h"
#include "plugin/interaction/CameraStockPresets.h"
#include "plugin/interaction/Corrector.h"
#include "plugin/interaction/FormatPresets.h"
#include "plugin/interaction/Linked.h"
#include "plugin/interaction/ModeRules.h"
#include "plugin/interaction/PrintDisplay.h"
#include "plugin/interaction/PrintStockPresets.h"
#include "plugin/interaction/Refine.h"
#include "plugin/interaction/Resets.h"
#include "plugin/interaction/SaveLook.h"
#include "plugin/interaction/ToneCurves.h"

namespace qv::interaction {

class Reaction;

// A reaction not written yet: does nothing.
inline void pending(Reaction&, std::string_view) {}

// GPU choice, grain depth and About (GpuSettings.cpp).
void showAbout(Reaction& r, std::string_view edited);
void saveGrainDepth(Reaction& r, std::string_view edited);
void saveGpuChoice(Reaction& r, std::string_view edited);

// Device and clip reports (DeviceReport.cpp, ClipReport.cpp).
void reportDevices(Reaction& r, std::string_view edited);
void reportClips(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
