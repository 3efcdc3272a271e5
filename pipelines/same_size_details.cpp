// render_pipeline_same_size_details: the frame at its own size with the
// "Details only" enhancement. The camera front end runs on the uploaded
// frame, packed at the frame's own channel count, and leaves it in
// page-locked host memory; the detail pass sharpens it there on the GPU's
// rows and the host's columns; it comes back widened to RGBA into the detail
// frame, and the rest runs on the primary GPU at the frame's size: the six
// pitches, then the film with or without grain, and the download.
#include <cstddef>
#include <optional>

#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/detail_pass.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/pinned_front.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/target_finish.h"

namespace {

// The detail gains of the two axes: the enhancement amounts times 2.3 when
// grain follows (which softens the picture), else doubled.
float detailGain(float amount, const qv::RenderSettings& s) {
  return qv::stage::grainRuns(s) ? amount * 2.3f : amount + amount;
}

}  // namespace

void render_pipeline_same_size_details(const float* source, float* destination, qv::RenderSettings settings,
                                       qv::stage::SharedTables tables) {
  using namespace qv::stage;
  const float verticalGain = detailGain(settings.enhanceVertical, settings);
  const float horizontalGain = detailGain(settings.enhanceHorizontal, settings);
  const int w = settings.frameWidth, h = settings.frameHeight, c = settings.componentCount;
  PrimaryDevice primary(settings);
  const DeviceFrames frames(settings, 2, 4);  // frames A and B in one allocation
  const ImageView frameA = frames[0];         // the frame packed at c; later the pitches' result
  const ImageView frameB = frames[1];         // halation's second frame, the bands, the film's
  qv::PinnedMemory<float> hostFrame(std::size_t(w) * std::size_t(h) * std::size_t(c));  // the detail pass's frame
  std::optional<DeviceImage> detailFrame;  // the detailed frame in RGBA

  uploadPicture(source, c, frameA.within(w, h, c), frameB);
  const PinnedFrontResult fronted = pinnedFront(packedFrameFront(frameA, frameB, hostFrame.get(), settings), settings);

  FrameDetail detail;
  detail.frame = HostImage{hostFrame.get(), w, h, c};
  detail.verticalGain = verticalGain;
  detail.horizontalGain = horizontalGain;
  detail.productTable = settings.m_table;
  gpu_detail_pass(detail);

  // Widening; the page-locked frame goes once the device has read it (its
  // release waits for the device).
  detailFrame.emplace(w, h, 4);
  uploadPinned(hostFrame.get(), c, detailFrame->view());
  hostFrame.reset();

  // The pitches, then the film with or without grain; the detail frame goes
  // as soon as the grain's planes hold the picture.
  FrameFinish finish;
  finish.enhanced = &*detailFrame;
  finish.frameA = frameA;
  finish.frameB = frameB;
  finish.frontCompress = fronted.compressed;
  finish.frontForm = fronted.form;
  const ImageView finished = finishFrame(finish, settings, tables);

  download(finished, frameB, destination, settings);
}
