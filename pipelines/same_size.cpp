// render_pipeline_same_size: the film look of a frame at its own size, on
// the primary GPU, without grain or spatial enhancement.
//
// Three roads, by the front end's road: the sharpening (front end to
// L*a*b*, the six pitches, the tail from L*a*b*), the film without the
// sharpening (front end, the tail from the input encoding) and direct (the
// front end alone, read back from the frame it worked on).
#include "gpu/common/buffers.h"
#include "pipelines/Pipelines.h"
#include "pipelines/stages/frame.h"
#include "pipelines/stages/front.h"
#include "pipelines/stages/pitch.h"
#include "pipelines/stages/tail.h"

void render_pipeline_same_size(const float* source, float* destination, qv::RenderSettings settings,
                               qv::stage::SharedTables) {
  using namespace qv::stage;
  PrimaryDevice primary(settings);
  const DeviceFrames frames(settings, 2, 4);  // frames A and B in one allocation
  const ImageView frameA = frames[0];
  const ImageView frameB = frames[1];

  upload(source, frameA, frameB, settings);
  const Road road = sameSizeRoad(settings);
  const bool frontCompress = cameraFront(road, frameA, frameB, settings);

  if (road == Road::Direct) {
    download(frameA, frameB, destination, settings);
    return;
  }
  Entry entry = Entry::Encoded;
  TailFrames tail{frameA, frameB, frameB};
  if (road == Road::Lab) {
    pitchInLab(frameA, frameB, settings);
    entry = Entry::Lab;
    tail = TailFrames{frameB, frameA, frameB};
  }
  outputTail(TailCase{entry, frontCompress, false}, tail, settings);
  download(frameB, frameA, destination, settings);
}
