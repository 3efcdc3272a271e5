#include "pipelines/stages/grain_stage.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "gpu/colour/colour_space.h"
#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/layout_launch.h"
#include "gpu/colour/luma_range_launch.h"
#include "gpu/colour/transfer_launch.h"
#include "gpu/common/buffers.h"
#include "gpu/common/geometry.h"
#include "gpu/film/develop_launch.h"
#include "gpu/grain/composite_launch.h"
#include "gpu/grain/luma_launch.h"
#include "gpu/grain/mean_launch.h"
#include "gpu/grain/output_launch.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/grain.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

namespace {

bool noFilm(const RenderSettings& s) { return !filmRuns(s); }
bool linearPicture(const GrainCase& c) { return linearEntry(c.entry); }

}  // namespace

const std::vector<GrainRoad>& grainRoads() {
  using F = GrainFilm;
  using S = GrainSplit;
  using M = GrainMerge;
  // clang-format off
  static const std::vector<GrainRoad> roads = {
      // The front end compressed the range: the film (when on) and a plain
      // split; grainLinear plays no part.
      {"compressed", [](const GrainCase& c, const RenderSettings&) { return c.frontCompress; },
       false, false, F::Print, S::Plain, M::Expand},
      // No film stage: one split gives the planes the encoding grain is added in.
      {"working space compressed", [](const GrainCase& c, const RenderSettings& s) {
         return noFilm(s) && linearInput(s) && (s.grainLinear || c.compressAtSplit); },
       false, false, F::None, S::WorkingCompress, M::Expand},
      {"LogC4", [](const GrainCase&, const RenderSettings& s) {
         return noFilm(s) && linearInput(s) && !s.grainLinear; },
       false, false, F::None, S::LogC4, M::LogC4},
      // A linear picture of a non-linear input goes back to its encoding
      // first, with the curves the output tail uses: the picture is then
      // what it would be without grain, and the decode and encode around
      // the grain are of one generation.
      {"decoded and compressed", [](const GrainCase&, const RenderSettings& s) {
         return noFilm(s) && s.grainLinear; },
       true, false, F::None, S::EncodedCompress, M::Reencode},
      {"own encoding", [](const GrainCase&, const RenderSettings& s) { return noFilm(s); },
       true, false, F::None, S::Plain, M::Plain},
      // A film stage on: back to the input's encoding, the negative's soft
      // clip, then the film lab with grain (its finish after the grain) or
      // the whole film before it.
      {"film lab, display finish", [](const GrainCase&, const RenderSettings& s) {
         return s.grainLinear && printRuns(s); },
       true, true, F::LabDisplay, S::ByFilm, M::FilmDisplay},
      {"film lab, negative finish", [](const GrainCase&, const RenderSettings& s) { return s.grainLinear; },
       true, true, F::LabRangeCompress, S::ByFilm, M::FilmNegative},
      {"negative, LogC4", [](const GrainCase&, const RenderSettings& s) {
         return linearInput(s) && !printRuns(s); },
       true, true, F::Print, S::LogC4, M::LogC4},
      {"film", [](const GrainCase&, const RenderSettings&) { return true; },
       true, true, F::Print, S::Plain, M::Plain},
  };
  // clang-format on
  return roads;
}

const GrainRoad& grainRoad(const GrainCase& c, const RenderSettings& s) {
  for (const GrainRoad& road : grainRoads())
    if (road.applies(c, s)) return road;
  throw std::logic_error("grain stage: no road applies");  // the last row always does
}

namespace {

struct Size {
  int w, h;
};

Size workingSize(GrainSize size, const RenderSettings& s) {
  return size == GrainSize::Frame ? Size{s.frameWidth, s.frameHeight} : Size{s.targetWidth, s.targetHeight};
}

// The planes as the kernels take them.
struct Planes {
  float* r;
  float* g;
  float* b;
  float* a;
};

using CompressSplit = cudaError_t (*)(const float*, float*, float*, float*, float*, int, int, int);
constexpr CompressSplit kWorkingCompress[] = {colour::Lin_rec709_compress_RGBA, colour::Lin_ACES_AP0_compress_RGBA,
                                              colour::Lin_ACES_AP1_compress_RGBA, colour::Lin_rec2020_compress_RGBA};
using CompressSplitRgb = cudaError_t (*)(const float*, float*, float*, float*, int, int, int);
constexpr CompressSplitRgb kWorkingCompressRgb[] = {colour::Lin_rec709_compress_RGB, colour::Lin_ACES_AP0_compress_RGB,
                                                    colour::Lin_ACES_AP1_compress_RGB, colour::Lin_rec2020_compress_RGB};

// Everything before the engine: the road's steps in order, then its split.
void prelude(const GrainRoad& road, const GrainCase& c, const GrainFrames& f, Size size, const Planes& p,
             const RenderSettings& s) {
  const int w = size.w, h = size.h, selector = static_cast<int>(c.size);
  // Four floats a pixel, or three for an RGB host's picture that was never
  // widened: every step and split then takes its three-channel form, as it
  // does for a picture of four without an alpha plane.
  const int n = f.picture.channels;
  const bool rgb = n == 3 || p.a == nullptr;
  // The picture and the film helpers' second picture; an encode into the
  // second swaps their roles.
  ImageView picture{f.picture.data, w, h, n};
  float* second = f.work.data;
  if (road.toEncoding && linearPicture(c) && !linearInput(s)) {
    // The inverse of the decode that ran, as the output tail encodes.
    if (c.entry == Entry::LinearWithPLogLin) {
      require(colour::To_Log_Kernel_in_out(picture.data, second, w, h, n, s.inputGamut), "To_Log_Kernel_in_out");
      std::swap(picture.data, second);
    } else {
      require(colour::To_Log_Kernel(picture.data, w, h, n, s.inputGamut), "To_Log_Kernel");
    }
  }
  if (road.negativeSoftClip) negativeSoftClip(picture, s);
  switch (road.film) {
    case GrainFilm::None: break;
    case GrainFilm::Print:
      if (filmRuns(s)) film::launch_film_vozo_print(picture.data, second, selector, n, s);
      break;
    case GrainFilm::LabDisplay:
      if (rgb)
        grain::launch_film_lab_grain_display_RGB(picture.data, second, p.r, p.g, p.b, selector, n, s);
      else
        grain::launch_film_lab_grain_display(picture.data, second, p.r, p.g, p.b, p.a, selector, n, s);
      break;
    case GrainFilm::LabRangeCompress:
      if (rgb)
        grain::launch_film_lab_grain_rangecompress_RGB(picture.data, second, p.r, p.g, p.b, selector, n, s);
      else
        grain::launch_film_lab_grain_rangecompress(picture.data, second, p.r, p.g, p.b, p.a, selector, n, s);
      break;
  }
  endOfStage("grain film lab");
  switch (road.split) {
    case GrainSplit::Plain:
      require(n == 3  ? launchPixels(src_RGB_Kernel, w, h, w, h, picture.data, p.r, p.g, p.b)
              : rgb   ? launchPixels(src_RGBA_Kernel_RGB, w, h, w, h, picture.data, p.r, p.g, p.b, n)
                      : launchPixels(src_RGBA_Kernel, w, h, w, h, picture.data, p.r, p.g, p.b, p.a),
              "src_RGBA_Kernel");
      break;
    case GrainSplit::LogC4:
      require(rgb ? colour::Linear_to_RGB_log(picture.data, p.r, p.g, p.b, w, h, n)
                  : colour::Linear_to_RGBA_log(picture.data, p.r, p.g, p.b, p.a, w, h, n),
              "Linear_to_RGBA_log");
      break;
    case GrainSplit::WorkingCompress:
      require(rgb ? workingSpaceMember(s, kWorkingCompressRgb)(picture.data, p.r, p.g, p.b, w, h, n)
                  : workingSpaceMember(s, kWorkingCompress)(picture.data, p.r, p.g, p.b, p.a, w, h, n),
              "working space compression");
      break;
    case GrainSplit::EncodedCompress:
      require(rgb ? colour::XYZ_compress_RGB(picture.data, p.r, p.g, p.b, w, h, n, s.inputGamut)
                  : colour::XYZ_compress_RGBA(picture.data, p.r, p.g, p.b, p.a, w, h, n, s.inputGamut),
              "XYZ_compress_RGBA");
      break;
    case GrainSplit::ByFilm: break;
  }
  endOfStage("grain split");
}

// One merge of the planes into `to`: the RGBA form for 4 channels, the
// packed RGB form for 3; the YCoCg family after luminance grain.
void merge(GrainMerge kind, bool luma, const ImageView& to, const Planes& p, int selector, const RenderSettings& s) {
  const int w = to.width, h = to.height, n = to.channels, gamut = s.inputGamut;
  const bool rgba = n == 4;
  cudaError_t status = cudaSuccess;
  switch (kind) {
    case GrainMerge::Expand:
      status = luma ? (rgba ? colour::Y_RGBA_expand_src(to.data, p.r, p.g, p.b, p.a, w, h, 4, gamut)
                            : colour::Y_RGB_expand_src(to.data, p.r, p.g, p.b, w, h, n, gamut))
                    : (rgba ? colour::RGBA_expand_src(to.data, p.r, p.g, p.b, p.a, w, h, 4, gamut)
                            : colour::RGB_expand_src(to.data, p.r, p.g, p.b, w, h, n, gamut));
      break;
    case GrainMerge::LogC4:
      status = luma ? (rgba ? colour::Y_Log_RGBA_to_Linear_src_Kernel(to.data, p.r, p.g, p.b, p.a, w, h, 4)
                            : colour::Y_Log_RGB_to_Linear_src_Kernel(to.data, p.r, p.g, p.b, w, h, n))
                    : (rgba ? colour::Log_RGBA_to_Linear_src_Kernel(to.data, p.r, p.g, p.b, p.a, w, h, 4)
                            : colour::Log_RGB_to_Linear_src_Kernel(to.data, p.r, p.g, p.b, w, h, n));
      break;
    case GrainMerge::Reencode:
      status = luma ? (rgba ? colour::Y_RGB_expand_RGBA(to.data, p.r, p.g, p.b, p.a, w, h, 4, gamut)
                            : colour::Y_RGB_expand_RGB(to.data, p.r, p.g, p.b, w, h, n, gamut))
                    : (rgba ? colour::RGB_expand_RGBA(to.data, p.r, p.g, p.b, p.a, w, h, 4, gamut)
                            : colour::RGB_expand_RGB(to.data, p.r, p.g, p.b, w, h, n, gamut));
      break;
    case GrainMerge::Plain:
      status = luma ? (rgba ? launchPixels(Y_RGBA_src_Kernel, w, h, w, h, to.data, p.r, p.g, p.b, p.a)
                            : launchPixels(Y_RGB_src_Kernel, w, h, w, h, to.data, p.r, p.g, p.b))
                    : (rgba ? launchPixels(RGBA_src_Kernel, w, h, w, h, to.data, p.r, p.g, p.b, p.a)
                            : launchPixels(RGB_src_Kernel, w, h, w, h, to.data, p.r, p.g, p.b));
      break;
    case GrainMerge::FilmNegative:
    case GrainMerge::FilmDisplay: {
      // The destination's channels, whatever componentCount is (an RGBA
      // picture for an RGB host): the _n helpers take the count, the others
      // a record that says it.
      const bool negative = kind == GrainMerge::FilmNegative;
      RenderSettings sized = s;
      sized.componentCount = n;
      if (luma && rgba)
        (negative ? grain::launch_grain_vozo_expand_Y : grain::launch_grain_display_only_expand_Y)(
            to.data, p.r, p.g, p.b, p.a, selector, sized);
      else if (luma)
        (negative ? grain::launch_grain_vozo_expand_Y_RGB : grain::launch_grain_display_only_expand_Y_RGB)(
            to.data, p.r, p.g, p.b, selector, sized);
      else if (rgba)
        (negative ? grain::launch_grain_vozo_expand_n : grain::launch_grain_display_only_expand_n)(
            to.data, p.r, p.g, p.b, p.a, selector, 4, sized);
      else
        (negative ? grain::launch_grain_vozo_expand_RGB : grain::launch_grain_display_only_expand_RGB)(
            to.data, p.r, p.g, p.b, selector, sized);
      break;
    }
  }
  require(status, "grain merge");
  endOfStage("grain merge");
}

void checkFrames(const GrainCase& c, const GrainFrames& f, Size size, const RenderSettings& s) {
  const std::size_t pixels = std::size_t(size.w) * std::size_t(size.h);
  const bool atFrame = size.w == s.frameWidth && size.h == s.frameHeight;
  // A picture of three floats a pixel only for an RGB merge with grain: the
  // output tail works on four.
  const int n = f.picture.channels;
  const bool channels = n == 4 || (n == 3 && f.merge.channels == 3 && grainRuns(s) && c.entry != Entry::Lab);
  const bool planes = !f.planes[0] || (f.planes[1] && f.planes[2] && (f.planes[3] || f.merge.channels == 3));
  const bool fits = size.w >= 0 && size.h >= 0 && f.picture.data && channels && planes &&
                    f.picture.width == size.w && f.picture.height == size.h && f.work.data &&
                    f.work.floats() >= pixels * std::size_t(n) && f.merge.data && f.merge.width == size.w &&
                    f.merge.height == size.h && (f.merge.channels == 4 || f.merge.channels == 3) &&
                    c.padded != atFrame;
  const bool framed = !c.padded || (f.frame.data && f.frame.data != f.merge.data && f.frame.channels == 4 &&
                                    f.frame.width == s.frameWidth && f.frame.height == s.frameHeight &&
                                    f.merge.channels == 4);
  if (!fits || !framed) throw std::invalid_argument("grain stage: the buffers do not fit the picture and the frame");
}

// The output tail's scratch: the work picture, unless a padded tail needs
// one apart from the picture and the frame: then the merge destination,
// the work picture or the image to release, whichever is apart from both.
ImageView tailScratch(const GrainFrames& f, const ImageView& result, Size size, bool padded) {
  if (!padded) return f.work;
  float* const candidates[] = {f.work.data, f.merge.data, f.release ? f.release->get() : nullptr};
  for (float* memory : candidates)
    if (memory && memory != f.picture.data && memory != result.data) return ImageView{memory, size.w, size.h, 4};
  throw std::invalid_argument("grain stage: no scratch picture for the output tail");
}

// A frame the picture has left once the planes hold it, which the engine
// may use while it renders: the picture or the work frame, whichever is not
// where the merge writes, released after the split or the padded frame.
GrainScratch idleFrame(const GrainFrames& f, const ImageView& merged) {
  const auto overlap = [](const float* a, std::size_t an, const float* b, std::size_t bn) {
    return a && b && a < b + bn && b < a + an;
  };
  const ImageView candidates[] = {f.work, f.picture};
  for (const ImageView& v : candidates) {
    const std::size_t n = v.floats();
    const bool taken = !v.data || n == 0 || overlap(v.data, n, merged.data, merged.floats()) ||
                       overlap(v.data, n, f.frame.data, f.frame.floats()) ||
                       (f.release && overlap(v.data, n, f.release->get(), f.release->view().floats()));
    if (!taken) return GrainScratch{v.data, n * sizeof(float)};
  }
  return {};
}

}  // namespace

ImageView grainStage(const GrainCase& c, const GrainFrames& f, const RenderSettings& s, const SharedTables& tables) {
  const Size size = workingSize(c.size, s);
  checkFrames(c, f, size, s);
  const ImageView merged = f.merge;
  const ImageView done = c.padded ? f.frame : merged;

  if (!grainRuns(s)) {
    const ImageView result = c.padded ? f.frame : ImageView{f.merge.data, size.w, size.h, 4};
    outputTail(TailCase{c.entry, c.frontCompress, c.padded}, TailFrames{f.picture, tailScratch(f, result, size, c.padded), result},
               s);
    if (f.release) f.release->reset();
    return result;
  }

  // The roads start from linear light or from the input's encoding: a
  // picture in L*a*b* first comes back to the encoding as the output tail
  // brings it (compressed or not: the road's merge expands), one curve
  // generation and one matrix set with the front end's way in.
  GrainCase from = c;
  if (c.entry == Entry::Lab) {
    if (size.w > 0 && size.h > 0) fromLab(ImageView{f.picture.data, size.w, size.h, 4}, false, s);
    from.entry = Entry::Encoded;
  }
  const GrainRoad& road = grainRoad(from, s);
  const std::size_t pixels = std::size_t(size.w) * std::size_t(size.h);
  // The caller's planes, or four of the stage's own, one after the other in
  // one allocation.
  DeviceMemory<float> planeMemory(f.planes[0] ? 0 : 4 * pixels);
  float* const first = planeMemory.get();
  const Planes planes = f.planes[0] ? Planes{f.planes[0], f.planes[1], f.planes[2], f.planes[3]}
                                    : Planes{first, first + pixels, first + 2 * pixels, first + 3 * pixels};
  // Chosen while the buffer to release still holds its memory.
  const GrainScratch idle = idleFrame(f, merged);
  if (pixels > 0) prelude(road, from, f, size, planes, s);
  if (f.release) f.release->reset();
  if (pixels == 0) {
    if (c.padded) padIntoFrame(merged, f.frame, s);
    return done;
  }

  // A plain merge may ride in the engine's last launch. Any other merge
  // takes the planes through a curve, which would move the mean of zero-mean
  // grain: the picture without grain is merged first, as the tones whose
  // means the grained picture is brought back to (gpu/grain/mean.h).
  const int selector = static_cast<int>(c.size);
  const bool keepMeans = road.merge != GrainMerge::Plain;
  GrainInterleave interleave;
  if (keepMeans)
    merge(road.merge, false, merged, planes, selector, s);
  else
    interleave = GrainInterleave{merged.data, merged.channels};
  // The engine leaves Y, Co and Cg in the planes after luminance grain.
  const bool luma = planGrain(s, size.h).block == 0;
  // The input's curve takes light that the grain took below its domain to
  // its floor, where the curve holds one: those values keep their code and
  // move no tone's mean.
  const float floorCode = road.merge == GrainMerge::Reencode ? colour::expandFloorCode(s.inputGamut) : NAN;
  // Luminance grain on range-compressed linear light, where the merge
  // expands it into linear light or a curve without a floor: the luma
  // above the grain's domain passes the grain, and a channel darker than
  // the luma takes its share of the luma's change (gpu/grain/luma.h), from
  // the luma kept before the grain.
  const bool linearLuma =
      luma && (road.merge == GrainMerge::Expand || (road.merge == GrainMerge::Reencode && std::isnan(floorCode)));
  DeviceMemory<float> lumaBefore;
  if (linearLuma) {
    lumaBefore = DeviceMemory<float>(pixels);
    require(grain::grain_luma_before(planes.r, planes.g, planes.b, lumaBefore.get(), size.w, size.h),
            "grain_luma_before");
  }
  const bool interleaved = renderGrain(GrainPlanes{{planes.r, planes.g, planes.b, planes.a}, size.w, size.h}, s,
                                       tables, interleave, idle);
  if (linearLuma) {
    require(grain::grain_luma_linear(planes.r, planes.g, planes.b, lumaBefore.get(), size.w, size.h,
                                     1.0f - grainChannel(s, GrainChannel::Luma).imageWeight),
            "grain_luma_linear");
    lumaBefore.reset();
  }
  if (keepMeans) {
    // The grained picture goes to the idle frame (the engine is done with
    // it) or to a frame of its own.
    const std::size_t floats = pixels * std::size_t(merged.channels);
    DeviceMemory<float> own(idle.bytes >= floats * sizeof(float) ? 0 : floats);
    const ImageView grained{own ? own.get() : static_cast<float*>(idle.data), size.w, size.h, merged.channels};
    merge(road.merge, luma, grained, planes, selector, s);
    require(grain::launchKeepToneMeans(merged.data, grained.data, size.w, size.h, merged.channels,
                                       road.merge == GrainMerge::FilmDisplay, floorCode),
            "grain tone means");
    endOfStage("grain tone means");
  } else if (!interleaved) {
    merge(road.merge, luma, merged, planes, selector, s);
  }
  if (c.padded) padIntoFrame(merged, f.frame, s);
  return done;
}

}  // namespace qv::stage
