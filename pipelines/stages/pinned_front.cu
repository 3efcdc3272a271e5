#include "pipelines/stages/pinned_front.h"

#include <stdexcept>

#include "gpu/colour/encodings.h"
#include "gpu/colour/exposure_launch.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/soft_clip_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/film/halation_launch.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

namespace {

// A soft clip's four controls, in the kernels' order.
struct Quad {
  float hc, hr, sf, sr;
};
Quad cameraQuad(const RenderSettings& s) {
  return {s.cameraHighlightsCeiling, s.cameraHighlightsRecover, s.cameraShadowsCeiling, s.cameraShadowsRecover};
}
Quad negativeQuad(const RenderSettings& s) {
  return {s.vozoHighlightCeiling, s.vozoHighlightCompress, s.vozoShadowFloor, s.vozoShadowExpand};
}

using Compress = cudaError_t (*)(float*, float*, int, int);
using ClipCompress = cudaError_t (*)(const float*, float*, int, int, float, float, float, float);
using CropCompress = cudaError_t (*)(const float*, int, float*, int, int, int, int);
using CropCompressGain = cudaError_t (*)(const float*, int, float*, int, int, int, int, float);
using ClipCropCompress = cudaError_t (*)(const float*, int, float*, int, int, int, int, float, float, float, float);
using ClipCropCompressGain = cudaError_t (*)(const float*, int, float*, int, int, int, int, float, float, float,
                                             float, float);
using ClipCompressInPlace = cudaError_t (*)(float*, int, int, float, float, float, float);

// One member per working space: Rec.709, ACES AP0, ACES AP1, Rec.2020.
constexpr Compress kCompressRGBA[] = {colour::RGBA_rec709_compress, colour::RGBA_ACES_AP0_compress,
                                      colour::RGBA_ACES_AP1_compress, colour::RGBA_rec2020_compress};
constexpr Compress kCompressRGB[] = {colour::RGB_rec709_compress, colour::RGB_ACES_AP0_compress,
                                     colour::RGB_ACES_AP1_compress, colour::RGB_rec2020_compress};
constexpr ClipCompress kClipCompressRGBA[] = {
    colour::Softclips_RGBA_rec709_compress, colour::Softclips_RGBA_ACES_AP0_compress,
    colour::Softclips_RGBA_ACES_AP1_compress, colour::Softclips_RGBA_rec2020_compress};
constexpr ClipCompress kClipCompressRGB[] = {colour::Softclips_RGB_rec709_compress,
                                             colour::Softclips_RGB_ACES_AP0_compress,
                                             colour::Softclips_RGB_ACES_AP1_compress,
                                             colour::Softclips_RGB_rec2020_compress};
constexpr CropCompress kCropCompress[] = {colour::CropKernelRGBA_compress_rec709, colour::CropKernelRGBA_compress_ACES_AP0,
                                          colour::CropKernelRGBA_compress_ACES_AP1,
                                          colour::CropKernelRGBA_compress_rec2020};
constexpr CropCompressGain kCropCompressGain[] = {
    colour::CropKernelRGBA_compress_rec709_lin_gam, colour::CropKernelRGBA_compress_ACES_AP0_lin_gam,
    colour::CropKernelRGBA_compress_ACES_AP1_lin_gam, colour::CropKernelRGBA_compress_rec2020_lin_gam};
constexpr ClipCropCompress kClipCropCompress[] = {
    colour::Softclips_CropKernelRGBA_compress_rec709, colour::Softclips_CropKernelRGBA_compress_ACES_AP0,
    colour::Softclips_CropKernelRGBA_compress_ACES_AP1, colour::Softclips_CropKernelRGBA_compress_rec2020};
constexpr ClipCropCompressGain kClipCropCompressGain[] = {
    colour::Softclips_CropKernelRGBA_compress_rec709_lin_gam, colour::Softclips_CropKernelRGBA_compress_ACES_AP0_lin_gam,
    colour::Softclips_CropKernelRGBA_compress_ACES_AP1_lin_gam,
    colour::Softclips_CropKernelRGBA_compress_rec2020_lin_gam};
constexpr ClipCompressInPlace kClipCompressInPlace[] = {colour::Softclips_compress_rec709,
                                                        colour::Softclips_compress_ACES_AP0,
                                                        colour::Softclips_compress_ACES_AP1,
                                                        colour::Softclips_compress_rec2020};

bool compressionBranch(const RenderSettings& s) { return s.hdrComp && linearInput(s); }
// Decoding to linear light: a linear input is its own linear light.
bool decodes(const RenderSettings& s) { return s.processLinear && !linearInput(s); }

void halation(const PinnedFront& f, const RenderSettings& s) {
  if (!halationRuns(s)) return;
  film::launch_halation(f.frame.data, f.second.data, f.halationSize, f.frame.channels, s);
  endOfStage("halation");
}

// The compression branch's exposure: a gain whatever exposureMode says.
void exposureGain(const ImageView& image, const RenderSettings& s) {
  if (!exposureRuns(s)) return;
  require(colour::exposure_linear_gamma(image.data, image.width, image.height, s.exposureGain, image.channels),
          "exposure");
}

PinnedFrontResult wholeFrame(const PinnedFront& f, const RenderSettings& s) {
  const ImageView& a = f.frame;
  float* host = f.host.data;
  const int w = a.width, h = a.height, c = a.channels;
  if (compressionBranch(s)) {
    const bool camera = cameraSoftClipRuns(s), negative = negativeSoftClipRuns(s);
    const bool cameraFirst = camera && f.order == ClipOrder::BeforeExposureHalation;
    if (cameraFirst) cameraSoftClip(a, s);
    exposureGain(a, s);
    halation(f, s);
    // The soft clip that is left (the negative's over the camera's) goes into
    // the compressing kernel; the camera's runs in place before it when both do.
    if (camera && !cameraFirst && negative) cameraSoftClip(a, s);
    const bool fused = negative || (camera && !cameraFirst);
    if (fused) {
      const Quad q = negative ? negativeQuad(s) : cameraQuad(s);
      const ClipCompress launch = workingSpaceMember(s, c == 4 ? kClipCompressRGBA : kClipCompressRGB);
      require(launch(a.data, host, w, h, q.hc, q.hr, q.sf, q.sr), "soft clip and range compression");
    } else {
      require(workingSpaceMember(s, c == 4 ? kCompressRGBA : kCompressRGB)(a.data, host, w, h), "range compression");
    }
    endOfStage("front end");
    return {true, true};
  }

  const Quad q = cameraQuad(s);
  const bool camera = cameraSoftClipRuns(s);
  if (exposureRuns(s) && !halationRuns(s) && !camera && !decodes(s)) {
    // The exposure is the only step: it writes the host picture itself.
    const auto launch = s.exposureMode == 2 ? colour::exposure_log_in_out : colour::exposure_linear_gamma_in_out;
    require(launch(a.data, host, w, h, s.exposureGain, c), "exposure");
    endOfStage("front end");
    return {false, true};
  }
  exposure(a, s);
  halation(f, s);
  if (decodes(s)) {
    // Both decode PLogLin.
    const cudaError_t status =
        camera ? (c == 4 ? colour::Softclips_To_Linear_Kernel_RGBA_in_out : colour::Softclips_To_Linear_Kernel_RGB_in_out)(
                     a.data, host, w, h, c, s.inputGamut, q.hc, q.hr, q.sf, q.sr)
               : (c == 4 ? colour::To_Linear_Kernel_RGBA_in_out : colour::To_Linear_Kernel_RGB_in_out)(
                     a.data, host, w, h, c, s.inputGamut);
    require(status, "to linear");
    endOfStage("front end");
    return {false, true, Entry::LinearWithPLogLin};
  }
  if (camera) {
    require(colour::highlights_shadows_Kernel_in_out(a.data, host, w, h, c, s.inputGamut, q.hc, q.hr, q.sf, q.sr),
            "camera soft clip");
  } else {
    require(cudaMemcpy(host, a.data, a.floats() * sizeof(float), cudaMemcpyDefault), "copy to the host");
    endOfStage("front end");
    return {false, false};
  }
  endOfStage("front end");
  return {false, true};
}

PinnedFrontResult crop(const PinnedFront& f, const RenderSettings& s) {
  const ImageView& a = f.frame;
  float* host = f.host.data;
  const int w = f.host.width, h = f.host.height, x = cropX(s), y = cropY(s);
  const bool camera = cameraSoftClipRuns(s);
  if (compressionBranch(s)) {
    halation(f, s);
    const bool gain = exposureRuns(s), negative = negativeSoftClipRuns(s);
    const float g = s.exposureGain;
    if (camera && negative) {
      const Quad q = cameraQuad(s), n = negativeQuad(s);
      require(gain ? colour::Softclips_CropKernelRGBA_lin_gam(a.data, a.width, host, w, h, x, y, 4, s.inputGamut, q.hc,
                                                              q.hr, q.sf, q.sr, g)
                   : colour::Softclips_CropKernelRGBA(a.data, a.width, host, w, h, x, y, 4, s.inputGamut, q.hc, q.hr,
                                                      q.sf, q.sr),
              "crop and camera soft clip");
      require(workingSpaceMember(s, kClipCompressInPlace)(host, w, h, n.hc, n.hr, n.sf, n.sr),
              "negative soft clip and range compression");
    } else if (camera || negative) {
      const Quad q = camera ? cameraQuad(s) : negativeQuad(s);
      require(gain ? workingSpaceMember(s, kClipCropCompressGain)(a.data, a.width, host, w, h, x, y, q.hc, q.hr, q.sf,
                                                                 q.sr, g)
                   : workingSpaceMember(s, kClipCropCompress)(a.data, a.width, host, w, h, x, y, q.hc, q.hr, q.sf,
                                                             q.sr),
              "crop, soft clip and range compression");
    } else {
      require(gain ? workingSpaceMember(s, kCropCompressGain)(a.data, a.width, host, w, h, x, y, g)
                   : workingSpaceMember(s, kCropCompress)(a.data, a.width, host, w, h, x, y),
              "crop and range compression");
    }
    endOfStage("front end");
    return {true, true};
  }

  exposure(a, s);
  halation(f, s);
  const Quad q = cameraQuad(s);
  cudaError_t status;
  Entry form = Entry::Encoded;
  if (decodes(s)) {
    // The soft-clip crop decodes PLogLin; the plain crop leaves its codes.
    status = camera ? colour::Softclips_CropKernelRGBA_To_Linear_Kernel(a.data, a.width, host, w, h, x, y, 4,
                                                                        s.inputGamut, q.hc, q.hr, q.sf, q.sr)
                    : colour::CropKernelRGBA_To_Linear_Kernel(a.data, a.width, host, w, h, x, y, 4, s.inputGamut);
    form = camera ? Entry::LinearWithPLogLin : Entry::Linear;
  } else if (camera) {
    status = colour::Softclips_CropKernelRGBA(a.data, a.width, host, w, h, x, y, 4, s.inputGamut, q.hc, q.hr, q.sf,
                                              q.sr);
  } else {
    status = colour::launchCropRGBA(a.data, a.width, a.height, host, w, h, s.sourceWidthOffset, s.sourceHeightOffset,
                                    4, s.inputGamut);
  }
  require(status, "crop");
  endOfStage("front end");
  return {false, true, form};
}

}  // namespace

ClipOrder downscaleClipOrder(const RenderSettings& s) {
  const bool bothClips = compressionBranch(s) && cameraSoftClipRuns(s) && negativeSoftClipRuns(s);
  return bothClips && colour::workingSpaceOf(s.inputGamut) != 0 ? ClipOrder::BeforeExposureHalation
                                                                 : ClipOrder::AfterExposureHalation;
}

bool pinnedFrontIdle(const RenderSettings& s) {
  return s.sourceWidth == s.frameWidth && s.sourceHeight == s.frameHeight && !compressionBranch(s) &&
         !exposureRuns(s) && !halationRuns(s) && !cameraSoftClipRuns(s) && !decodes(s);
}

int cropX(const RenderSettings& s) { return colour::windowOrigin(s.frameWidth, s.sourceWidth, s.sourceWidthOffset); }
int cropY(const RenderSettings& s) {
  return colour::windowOrigin(s.frameHeight, s.sourceHeight, s.sourceHeightOffset);
}

PinnedFrontResult pinnedFront(const PinnedFront& f, const RenderSettings& s) {
  const ImageView& a = f.frame;
  const bool whole = f.host.width == a.width && f.host.height == a.height;
  const bool fits = a.width == s.frameWidth && a.height == s.frameHeight && (a.channels == 3 || a.channels == 4) &&
                    f.second.channels == a.channels && f.second.pixels() >= a.pixels() &&
                    f.host.channels == a.channels &&
                    (whole || (a.channels == 4 && f.host.width == s.sourceWidth && f.host.height == s.sourceHeight &&
                               f.host.width <= a.width && f.host.height <= a.height));
  if (!fits) throw std::invalid_argument("front end: the pictures fit neither the whole frame nor the crop");
  if (f.host.pixels() == 0) return {compressionBranch(s), false};
  return whole ? wholeFrame(f, s) : crop(f, s);
}

PinnedFront packedFrameFront(const ImageView& frame, const ImageView& second, float* host, const RenderSettings& s) {
  const int w = s.frameWidth, h = s.frameHeight, c = s.componentCount;
  PinnedFront front;
  front.frame = frame.within(w, h, c);
  front.second = second.within(w, h, c);
  front.host = ImageView{host, w, h, c};
  return front;
}

PinnedFront enlargingFront(const ImageView& frame, const ImageView& second, float* host, const RenderSettings& s) {
  const bool padded = s.targetWidth != s.frameWidth || s.targetHeight != s.frameHeight;
  PinnedFront front;
  front.frame = frame;
  front.second = second;
  front.host = ImageView{host, s.sourceWidth, s.sourceHeight, 4};
  front.halationSize = padded ? 1 : 2;
  return front;
}

}  // namespace qv::stage
