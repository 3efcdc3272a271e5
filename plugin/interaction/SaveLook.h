#pragma once
// Saving a Look: the user picks a file in the save dialog and the whole
// setting of the effect is written there as a Look file (LookText.h),
// through the atomic save shared with the GPU configuration file, so that a
// failed save leaves any earlier file of that name as it was.
#include <string>
#include <string_view>

#include "plugin/interaction/LookText.h"

namespace qv::interaction {

class Reaction;

inline constexpr const char* kLookFilterName = "Quorvelin Look file";
inline constexpr const char* kLookExtension = "prm";
inline constexpr const char* kLookDefaultName = "Default.prm";

// The values the writer stores, read at the action's time: the Int lines
// (switches, choices, integers) and the enhancer lines 29 to 32 when `reals`
// is false, the other real lines when it is true. Lines 29 to 32 store the
// spatial enhancer that is on: SpatialEnhancement's option and Enhancer
// values when it is not 0, else SpatialEnhancer's with the Details values,
// else 0 and three zeros.
void readLookValues(Reaction& r, LookValues& values, bool reals);

// The message of a dialog that answered with an error: `start` followed by
// the dialog layer's reason (no display, no GTK) when it gives one, else
// `plain`, whose hint the reason replaces.
std::string dialogFailedMessage(const char* plain, const char* start);

// The reaction to SaveLooks.
void saveLook(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
