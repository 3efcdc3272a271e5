#pragma once
// The end of the pipelines that resample on the host, after the picture is
// back on the device: the six pitches, then the grain stage (or the output
// tail without grain). Two forms: the target's (below) and the frame's
// (finishFrame, for the pipelines that enhance the frame at its own size).
//
// The target's form (downscale, upscale): the target on the device is
// sharpened by the six pitches at the target size and finished by the grain
// stage (or the output tail without grain), padded into the frame when the
// target is smaller than it.
//
// Buffers: frame A and frame B are frame-size RGBA images; the pitches leave
// their result at the start of frame A with frame B as their band frame. A
// padded target is merged into frame A and placed into frame B; a target as
// large as the frame is merged into frame B. The target buffer is released
// as soon as the grain's planes hold the picture.
#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/shared_tables.h"
#include "pipelines/stages/tail.h"

namespace qv::stage {

struct TargetFinish {
  DeviceImage* target = nullptr;  // targetWidth x targetHeight x 4 floats
  ImageView frameA;               // frameWidth x frameHeight x 4 floats each
  ImageView frameB;
  bool frontCompress = false;  // the front end compressed the luma range
  bool padded = true;          // the target is smaller than the frame
  // The form the front end left the picture in (PinnedFrontResult::form):
  // what encodes it again after the pitches inverts the decode that ran.
  Entry frontForm = Entry::Encoded;
};

// Returns where the finished frame lies (frame B), ready for the download
// with frame A as the spare.
ImageView finishTarget(const TargetFinish& f, const RenderSettings& s, const SharedTables& tables);

// The same end for the pipelines that enhance the frame at its own size
// (textures and details): the enhanced frame (RGBA, frame size) is
// sharpened by the six pitches with the linear entry into frame A, with
// frame B as the bands, then finished by the grain stage at the frame's size
// with frame B as its work picture; the enhanced frame is released as soon as
// the grain's planes hold the picture.
struct FrameFinish {
  DeviceImage* enhanced = nullptr;
  ImageView frameA;
  ImageView frameB;
  bool frontCompress = false;
  Entry frontForm = Entry::Encoded;
  // The channels the grain's merge writes into frame A: componentCount (an
  // RGB frame packed by the merge itself) or 4 (narrowed by the download).
  int mergeChannels = 4;
};

// Returns where the finished frame lies, ready for the download with frame
// B as the spare.
ImageView finishFrame(const FrameFinish& f, const RenderSettings& s, const SharedTables& tables);

}  // namespace qv::stage
