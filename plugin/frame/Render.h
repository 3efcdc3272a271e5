#pragma once
// The render core of an instance: from the two checked images and the
// instance's parameters at the frame's time to the destination, either the
// source copied or one pipeline's frame.
#include "ofx/ofxsImageEffect.h"
#include "plugin/frame/InstanceParams.h"
#include "plugin/frame/PackedFrame.h"

namespace qv {

// gpuReady of the shared record, read under the render guard.
bool gpuReady();

// Renders the frame (the destination's bounds) from `source`, both float
// images of `componentCount` (3 or 4) channels, reading the parameters at
// `time`. Host images that are not packed with the frame's bounds are
// repacked into the instance's `buffers` when a pipeline runs, and copied
// straight from image to image when the frame passes unchanged
// (plugin/frame/PackedFrame.h).
//
// In order: the frame size; a copy when the GPU is not ready (no parameter
// read); the region sizes (from the resolution choices, or the size
// parameters for "Custom Size", those two at `renderScale`: a proxy render
// is framed as the full render scaled) clamped to the frame, the resize mode, the
// window offsets and the enhancement; a copy when no stage would touch the frame,
// decided as the identity test decides (passesUnchanged,
// plugin/frame/Identity.h), which reads the settings and sets up the grain
// (plugin/settings/ReadSettings.h, plugin/settings/GrainSetup.h) in the
// render's own record unless the stage switches settle it; then, under the
// render guard, the shared GPU set-up and tables taken into the record, the
// grain tables filled and copied to the devices of the one pipeline the
// record calls for; then, with the guard let go, that pipeline run with a
// copy of the record and the device copies. No host call is made under the
// guard, and no parameter is written.
//
// Failures: host errors leave as the support layer's exceptions, a lack of
// memory as std::bad_alloc, any other pipeline failure as PipelineFailure
// (plugin/frame/Dispatch.h).
void renderFrame(const InstanceParams& p, double time, OfxPointD renderScale, const OFX::Image& source,
                 OFX::Image& destination, int componentCount, PackedBuffers& buffers);

}  // namespace qv
