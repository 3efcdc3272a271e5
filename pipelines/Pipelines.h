#pragma once
// The render pipelines: seven free functions of one shape, each rendering one
// frame from the source pixels into the destination pixels with its own copy
// of the render record.
//
// Both buffers are packed rows of settings.frameWidth x settings.frameHeight
// pixels of settings.componentCount (3 or 4) 32-bit floats, pixel (x, y) at
// float (y * frameWidth + x) * componentCount; the source is read only. A
// pipeline reads every setting from its copy, writes nothing shared, and
// writes every pixel of the destination before it returns. It makes no host
// call. `tables` holds the device copies of the shared tables, made for it
// while the render held the render guard (pipelines/stages/shared_tables.h);
// the call owns them and reads no shared table itself. A failure leaves as
// an exception after everything the call holds is released: std::bad_alloc
// when memory (host or device) cannot be had, any other std::exception for a
// failed device call (pipelines/stages/status.h).
//
// Frame geometry of the resizing pipelines: the source region is
// sourceWidth x sourceHeight pixels placed in the frame by sourceWidthOffset
// and sourceHeightOffset; the target is targetWidth x targetHeight pixels
// placed by targetWidthOffset and targetHeightOffset (an offset field of 0
// puts the window at the frame's start, 1 at its end). The region is
// resampled to the target, and the frame around a target smaller than the
// frame is padded.
#include "gpu/common/RenderSettings.h"
#include "pipelines/stages/shared_tables.h"

namespace qv {
// The frame passed unchanged: componentCount x frameWidth x frameHeight
// floats from the source to the destination, one block copy.
void copyFrame(const float* source, float* destination, const RenderSettings& settings);
}  // namespace qv

// The frame at its own size, no spatial enhancement, no grain.
void render_pipeline_same_size(const float* source, float* destination, qv::RenderSettings settings,
                               qv::stage::SharedTables tables);
// The frame at its own size with film grain spread over gpuCount GPUs; the
// grain tables come as device copies in `tables`, the product table through
// the copy's pointer.
void render_pipeline_same_size_grain(const float* source, float* destination, qv::RenderSettings settings,
                                     qv::stage::SharedTables tables);
// The frame at its own size with the "Textures & Details" enhancement (a CPU
// resize there and back and a GPU detail pass of enhanceHorizontal and
// enhanceVertical), with grain when the copy asks for it.
void render_pipeline_same_size_textures(const float* source, float* destination, qv::RenderSettings settings,
                                        qv::stage::SharedTables tables);
// As render_pipeline_same_size_textures, with the "Details only"
// enhancement done on the GPU alone.
void render_pipeline_same_size_details(const float* source, float* destination, qv::RenderSettings settings,
                                       qv::stage::SharedTables tables);
// A source region larger than the target in some dimension, resampled down.
void render_pipeline_downscale(const float* source, float* destination, qv::RenderSettings settings,
                               qv::stage::SharedTables tables);
// A source region that fits inside the target, resampled up (a CPU resize
// and a GPU detail pass).
void render_pipeline_upscale(const float* source, float* destination, qv::RenderSettings settings,
                             qv::stage::SharedTables tables);
// As render_pipeline_upscale, with the resampling done on the GPU alone.
void render_pipeline_upscale_details(const float* source, float* destination, qv::RenderSettings settings,
                                     qv::stage::SharedTables tables);
