#include "pipelines/stages/front.h"

#include <stdexcept>

#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/lab_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/film/halation_launch.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

namespace {

using LabLaunch = cudaError_t (*)(float*, float*, int, int, int);
using ClipLabLaunch = cudaError_t (*)(float*, float*, int, int, int, float, float, float, float);
using CompressLaunch = cudaError_t (*)(float*, float*, int, int);

constexpr LabLaunch kToLab[] = {colour::rec709_LAB, colour::ACES_AP0_LAB, colour::ACES_AP1_LAB, colour::rec2020_LAB};
constexpr LabLaunch kCompressToLab[] = {colour::Lin_rec709_compress_LAB, colour::Lin_ACES_AP0_compress_LAB,
                                        colour::Lin_ACES_AP1_compress_LAB, colour::Lin_rec2020_compress_LAB};
constexpr ClipLabLaunch kClipCompressToLab[] = {
    colour::Lin_rec709_soft_clip_compress_LAB, colour::Lin_ACES_AP0_soft_clip_compress_LAB,
    colour::Lin_ACES_AP1_soft_clip_compress_LAB, colour::Lin_rec2020_soft_clip_compress_LAB};
constexpr CompressLaunch kCompress[] = {colour::RGBA_rec709_compress, colour::RGBA_ACES_AP0_compress,
                                        colour::RGBA_ACES_AP1_compress, colour::RGBA_rec2020_compress};
constexpr CompressLaunch kCompressRgb[] = {colour::RGB_rec709_compress, colour::RGB_ACES_AP0_compress,
                                           colour::RGB_ACES_AP1_compress, colour::RGB_rec2020_compress};

void toLab(const ImageView& image, const ImageView& second, bool compress, const RenderSettings& s) {
  const int w = image.width, h = image.height;
  if (!linearInput(s)) {
    require(colour::ColorSpace_LAB(image.data, second.data, w, h, 4, s.inputGamut), "ColorSpace_LAB");
  } else if (!compress) {
    require(workingSpaceMember(s, kToLab)(image.data, second.data, w, h, 4), "to L*a*b*");
  } else if (negativeSoftClipRuns(s)) {
    // The negative soft clip, the compression and the conversion in one pass.
    require(workingSpaceMember(s, kClipCompressToLab)(image.data, second.data, w, h, 4, s.vozoHighlightCeiling,
                                                      s.vozoHighlightCompress, s.vozoShadowFloor,
                                                      s.vozoShadowExpand),
            "soft clip, compression and L*a*b*");
  } else {
    require(workingSpaceMember(s, kCompressToLab)(image.data, second.data, w, h, 4), "compression and L*a*b*");
  }
}

}  // namespace

Road sameSizeRoad(const RenderSettings& s) {
  if (pitchRuns(s)) return Road::Lab;
  return filmRuns(s) ? Road::Film : Road::Direct;
}

bool frontCompresses(Road road, const RenderSettings& s) {
  return road != Road::Direct && s.hdrComp && linearInput(s);
}

bool cameraFront(Road road, const ImageView& image, const ImageView& second, const RenderSettings& s) {
  const bool compress = frontCompresses(road, s);
  if (image.channels != 4 && (image.channels != 3 || road == Road::Lab))
    throw std::invalid_argument("camera front end: a picture of 4 channels, or of 3 off the sharpening road");
  if (image.pixels() == 0) return compress;
  exposure(image, s);
  if (halationRuns(s)) {
    film::launch_halation(image.data, second.data, 1, image.channels, s);
    endOfStage("halation");
  }
  cameraSoftClip(image, s);
  if (road == Road::Lab) {
    toLab(image, second, compress, s);
  } else if (compress) {
    negativeSoftClip(image, s);
    require(workingSpaceMember(s, image.channels == 3 ? kCompressRgb : kCompress)(image.data, second.data,
                                                                                  image.width, image.height),
            "range compression");
  }
  endOfStage("camera front end");
  return compress;
}

}  // namespace qv::stage
