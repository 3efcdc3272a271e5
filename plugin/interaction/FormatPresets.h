#pragma once
// The two format choices of the resize section: InResolution names the
// region of the source that is processed, OutResolution the size it is
// resized to. Each turns its option into a width and a height (the output
// formats, plugin/frame/Formats.h), writes them into its size controls and
// offers the size and offset controls for a custom size only. A render
// reads the choices and the size controls of its own instance, so these
// reactions write parameters and visibility and nothing else.
#include <string_view>

#include "plugin/interaction/ParamRef.h"

namespace qv::interaction {

class Reaction;

// One format choice with the controls it governs, in the order they are
// shown and hidden.
struct FormatSide {
  ParamRef choice;
  ParamRef width;
  ParamRef height;
  ParamRef widthOffset;  // "Pan"
  ParamRef heightOffset; // "Tilt"
};

inline constexpr FormatSide kFormatSides[] = {
    {QV_PARAM(InResolution), QV_PARAM(SourceWidth), QV_PARAM(SourceHeight), QV_PARAM(SourceWidthOffset),
     QV_PARAM(SourceHeightOffset)},
    {QV_PARAM(OutResolution), QV_PARAM(TargetWidth), QV_PARAM(TargetHeight), QV_PARAM(TargetWidthOffset),
     QV_PARAM(TargetHeightOffset)},
};

// The offsets of every format but a custom size: the region centred.
inline constexpr double kCentredOffset = 0.5;

// The reaction to InResolution and OutResolution.
void formatChoice(Reaction& r, std::string_view edited);

}  // namespace qv::interaction
