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
  const DeviceImage frameA = DeviceImage::frame(settings, 4);
  const DeviceImage frameB = DeviceImage::frame(settings, 4);

  upload(source, frameA, frameB, settings);
  const Road road = sameSizeRoad(settings);
  const bool frontCompress = cameraFront(road, frameA.view(), frameB.view(), settings);

  if (road == Road::Direct) {
    download(frameA.view(), frameB, destination, settings);
    return;
  }
  Entry entry = Entry::Encoded;
  TailFrames tail{frameA.view(), frameB.view(), frameB.view()};
  if (road == Road::Lab) {
    pitchInLab(frameA.view(), frameB.view(), settings);
    entry = Entry::Lab;
    tail = TailFrames{frameB.view(), frameA.view(), frameB.view()};
  }
  outputTail(TailCase{entry, frontCompress, false}, tail, settings);
  download(frameB.view(), frameA, destination, settings);
}
