#include "pipelines/stages/tail.h"

#include <cstddef>
#include <stdexcept>

#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/exposure_launch.h"
#include "gpu/colour/lab_launch.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/film/develop_launch.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

namespace {

using InPlace = cudaError_t (*)(float*, int, int, int);
using Expand = cudaError_t (*)(const float*, float*, int, int);

constexpr InPlace kFromLab[] = {colour::LAB_Lin_rec709, colour::LAB_ACES_AP0, colour::LAB_ACES_AP1,
                                colour::LAB_Lin_rec2020};
constexpr InPlace kFromLabExpanding[] = {colour::LAB_Lin_rec709_expand, colour::expand_LAB_ACES_AP0,
                                         colour::expand_LAB_ACES_AP1, colour::LAB_Lin_rec2020_expand};
constexpr Expand kExpand[] = {colour::RGBA_rec709_expand_sRGB, colour::RGBA_ACES_AP0_expand_sRGB,
                              colour::RGBA_ACES_AP1_expand_sRGB, colour::RGBA_rec2020_expand_sRGB};

bool fitsIn(const ImageView& image, int w, int h) {
  return image.data && image.channels == 4 && image.pixels() >= std::size_t(w) * std::size_t(h);
}

}  // namespace

TailPlan tailPlan(const TailCase& c, const RenderSettings& s) {
  const bool linear = linearInput(s);
  TailPlan p;
  p.film = filmRuns(s);
  p.fromLab = c.entry == Entry::Lab;
  p.fromLabExpanding = p.fromLab && linear && c.frontCompress && !p.film;
  p.toEncoding = linearEntry(c.entry) && !linear;
  p.encodesPLogLin = p.toEncoding && c.entry == Entry::LinearWithPLogLin;
  p.negativeSoftClip = negativeSoftClipRuns(s) && !c.frontCompress;
  p.expand = c.frontCompress && !p.fromLabExpanding;
  p.pad = c.padded;
  return p;
}

int filmSizeSelector(const ImageView& picture, const RenderSettings& s) {
  return picture.width == s.frameWidth && picture.height == s.frameHeight ? 1 : 2;
}

void padIntoFrame(const ImageView& picture, const ImageView& frame, const RenderSettings& s) {
  if (picture.channels != frame.channels || picture.width > frame.width || picture.height > frame.height)
    throw std::invalid_argument("pad: the picture does not fit in the frame");
  if (frame.pixels() == 0) return;
  // A clear and one strided copy, both in stream order: no kernel to launch.
  require(cudaMemset(frame.data, 0, frame.floats() * sizeof(float)), "pad (clear)");
  if (picture.pixels() > 0) {
    const std::size_t x = std::size_t(colour::windowOrigin(frame.width, picture.width, s.targetWidthOffset));
    const std::size_t y = std::size_t(colour::windowOrigin(frame.height, picture.height, s.targetHeightOffset));
    const std::size_t pixelBytes = std::size_t(frame.channels) * sizeof(float);
    float* origin = frame.data + (y * std::size_t(frame.width) + x) * std::size_t(frame.channels);
    require(cudaMemcpy2D(origin, std::size_t(frame.width) * pixelBytes, picture.data,
                         std::size_t(picture.width) * pixelBytes, std::size_t(picture.width) * pixelBytes,
                         std::size_t(picture.height), cudaMemcpyDeviceToDevice),
            "pad (copy)");
  }
  endOfStage("pad");
}

void fromLab(const ImageView& picture, bool expanding, const RenderSettings& s) {
  const int w = picture.width, h = picture.height;
  if (!linearInput(s)) {
    require(colour::LAB_Colorspace(picture.data, w, h, 4, s.inputGamut), "LAB_Colorspace");
  } else {
    const InPlace back = workingSpaceMember(s, expanding ? kFromLabExpanding : kFromLab);
    require(back(picture.data, w, h, 4), "from L*a*b*");
  }
}

void outputTail(const TailCase& c, const TailFrames& f, const RenderSettings& s) {
  const int w = f.picture.width, h = f.picture.height;
  const TailPlan plan = tailPlan(c, s);
  const bool padded = w != s.frameWidth || h != s.frameHeight;
  if (padded != plan.pad || !fitsIn(f.scratch, w, h) || !fitsIn(f.result, s.frameWidth, s.frameHeight) ||
      f.picture.channels != 4 || (padded && (f.result.data == f.picture.data || f.result.data == f.scratch.data)))
    throw std::invalid_argument("output tail: the buffers do not fit the picture and the frame");
  const ImageView result{f.result.data, s.frameWidth, s.frameHeight, 4};
  if (w == 0 || h == 0) {
    if (padded) padIntoFrame(ImageView{f.picture.data, w, h, 4}, result, s);
    return;
  }

  // The picture walks between three buffers: its own, the scratch, and
  // (unpadded) the result; `other` is where a step that writes elsewhere puts it.
  float* cur = f.picture.data;
  const auto other = [&](const float* from) -> float* {
    if (!padded && f.result.data != from) return f.result.data;
    return from == f.picture.data ? f.scratch.data : f.picture.data;
  };

  if (plan.fromLab) fromLab(ImageView{cur, w, h, 4}, plan.fromLabExpanding, s);
  // The inverse of the curves that took the picture to linear light: PLogLin
  // codes that the decode passed unchanged are never encoded a second time,
  // and PLogLin that it decoded is encoded again.
  if (plan.encodesPLogLin) {
    float* to = other(cur);
    require(colour::To_Log_Kernel_in_out(cur, to, w, h, 4, s.inputGamut), "To_Log_Kernel_in_out");
    cur = to;
  } else if (plan.toEncoding) {
    require(colour::To_Log_Kernel(cur, w, h, 4, s.inputGamut), "To_Log_Kernel");
  }
  if (plan.negativeSoftClip) negativeSoftClip(ImageView{cur, w, h, 4}, s);
  if (plan.film) {
    float* second = other(cur);
    film::launch_film_vozo_print(cur, second, filmSizeSelector(f.picture, s), 4, s);
    endOfStage("film");
    // The film leaves its result in both: go on from the one an expansion
    // can read without overwriting the result, or end in the result.
    const bool inResult = cur == f.result.data || second == f.result.data;
    if (plan.expand) {
      if (cur == f.result.data) cur = second;
    } else if (inResult) {
      cur = f.result.data;
    }
  }
  if (plan.expand) {
    float* to = other(cur);
    require(workingSpaceMember(s, kExpand)(cur, to, w, h), "range expansion");
    cur = to;
  }

  if (padded) {
    padIntoFrame(ImageView{cur, w, h, 4}, result, s);
  } else if (cur != f.result.data) {
    require(cudaMemcpy(f.result.data, cur, result.floats() * sizeof(float), cudaMemcpyDefault), "tail copy");
  }
  endOfStage("output tail");
}

}  // namespace qv::stage
