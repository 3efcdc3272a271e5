#pragma once
// The section resets: fixed lists of plain writes that put a section back to
// its neutral setting. None reads a parameter, shows or hides anything or
// starts the reactions of what it writes (a choice, a bypass), so every
// parameter keeps its visibility. The lists are in resets.def.
#include <string_view>

#include "plugin/interaction/ParamRef.h"

namespace qv::interaction {

class Reaction;

#define QV_SET(N, V) \
  LevelWrite { QV_PARAM(N), V }
#define QV_RESET_LIST(Name, ...) inline constexpr LevelWrite Name[] = {__VA_ARGS__};
#include "plugin/interaction/resets.def"
#undef QV_RESET_LIST
#undef QV_SET

// The reactions to ClearTexturePitches, ClearHalation, ClearLab, ResetVozo
// and ResetGrains.
void clearTexturePitches(Reaction& r, std::string_view edited);
void clearHalation(Reaction& r, std::string_view edited);
void clearLab(Reaction& r, std::string_view edited);
void resetVozo(Reaction& r, std::string_view edited);
void resetGrains(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
