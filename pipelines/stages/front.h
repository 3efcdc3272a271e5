#pragma once
// The camera front end of the same-size pipelines, in place on the frame:
// exposure, halation and the camera soft clip, then the step that readies
// the frame for what follows it.
//
//   Road::Lab: the frame converted to normalised CIE L*a*b* for the
//     sharpening, the band accumulator (channel 0 of `second`) cleared; on a
//     linear working space with hdrComp the negative soft clip and the luma
//     range compression come first, folded into the conversion's kernel.
//   Road::Film: the frame left in its input encoding for the film; on a
//     linear working space with hdrComp the negative soft clip and the luma
//     range compression (into both frames) come first.
//   Road::Direct: nothing more; the frame is finished (no film follows), so
//     hdrComp does nothing here: no compression without the expansion.
//
// A compressed frame had its negative soft clip here; the output tail must
// not run it again, and must expand the range (the tail's frontCompress).
#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/frame.h"

namespace qv::stage {

enum class Road { Lab, Film, Direct };

// The road of a frame at its own size: the sharpening when the pitches run,
// else the film when it runs, else direct.
Road sameSizeRoad(const RenderSettings& s);

// Whether the front end compresses the luma range on this road.
bool frontCompresses(Road road, const RenderSettings& s);

// Runs the front end on `image` (frame size, 4 channels; 3 are taken off
// the sharpening road, every step in its three-channel form) with `second`
// (as many channels) as the launch helpers' second frame; returns
// frontCompresses(road, s). Throws std::invalid_argument for other channel
// counts before anything runs.
bool cameraFront(Road road, const ImageView& image, const ImageView& second, const RenderSettings& s);

}  // namespace qv::stage
