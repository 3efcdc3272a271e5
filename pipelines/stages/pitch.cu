#include "pipelines/stages/pitch.h"

#include <stdexcept>

#include "gpu/colour/colour_space_launch.h"
#include "gpu/colour/encodings.h"
#include "gpu/colour/transfer_launch.h"
#include "pipelines/stages/camera.h"
#include "pipelines/stages/runs.h"
#include "pipelines/stages/status.h"

namespace qv::stage {

namespace {

// N-Log code values are clamped to [0, 1] before they are decoded.
bool clampedBeforeDecoding(int inputGamut) {
  return inputGamut >= 0 && inputGamut < colour::kInputGamutCount &&
         colour::kInputEncodings[inputGamut].curve46.decode == colour::Curve::NLog;
}

bool fits(const ImageView& v, int width, int height) {
  return v.data && v.width == width && v.height == height && v.channels == 4;
}

void linearEntry(const PitchFrames& f, const RenderSettings& s) {
  const ImageView& image = f.image;
  if (!s.processLinear) {
    if (clampedBeforeDecoding(s.inputGamut))
      require(colour::Clip_min_max(image.data, image.width, image.height, 4, s.inputGamut), "Clip_min_max");
    if (!linearInput(s))
      require(colour::To_Linear_Kernel_RGBA(image.data, image.width, image.height, 4, s.inputGamut),
              "To_Linear_Kernel_RGBA");
  }
  require(colour::ColorSpace_Linear_LAB(image.data, f.bands.data, image.width, image.height, 4, s.inputGamut),
          "ColorSpace_Linear_LAB");
}

}  // namespace

void pitchSigmas(const RenderSettings& s, float (&sigmas)[film::kPitchBands]) {
  float r = 1.0f;
  if (s.resizeMode != 0) {
    const bool wide = s.targetWidth >= s.targetHeight;
    const int target = wide ? s.targetWidth : s.targetHeight;
    const int source = wide ? s.sourceWidth : s.sourceHeight;
    if (target > 0 && source > 0) r = static_cast<float>(target) / static_cast<float>(source);
  }
  sigmas[0] = r * film::kPitchSigmas[0];
  for (int k = 1; k < film::kPitchBands; ++k) sigmas[k] = sigmas[k - 1] + sigmas[k - 1];
}

void pitchGains(const RenderSettings& s, float (&gains)[film::kPitchBands]) {
  const float all[film::kPitchBands] = {s.sopranoPitch, s.mezzoSopranoPitch, s.altoPitch,
                                        s.tenorPitch,   s.baritonePitch,     s.bassPitch};
  for (int k = 0; k < film::kPitchBands; ++k) gains[k] = all[k];
}

bool pitch(const PitchFrames& f, const RenderSettings& s) {
  if (!pitchRuns(s)) return false;
  const int w = f.image.width, h = f.image.height;
  if (w <= 0 || h <= 0) return true;  // nothing to sharpen, and no grid to launch
  if (!fits(f.image, w, h) || !fits(f.bands, w, h) || !f.scratch || (f.linearExit && !fits(*f.linearExit, w, h)))
    throw std::invalid_argument("pitch: the images are not of one size and 4 channels");

  if (f.linearEntry) linearEntry(f, s);
  float gains[film::kPitchBands], sigmas[film::kPitchBands];
  pitchGains(s, gains);
  pitchSigmas(s, sigmas);
  require(film::launchPitchBands(f.image.data, f.bands.data, f.scratch, w, h, gains, sigmas), "pitch bands");
  if (f.linearExit) {
    require(colour::LAB_Linear_Colorspace_in_out(f.bands.data, f.linearExit->data, w, h, 4, s.inputGamut),
            "LAB_Linear_Colorspace_in_out");
  }
  endOfStage("pitch");
  return true;
}

Entry formAfterPitch(bool applied, Entry front) {
  return applied && front == Entry::Encoded ? Entry::Linear : front;
}

bool pitchInLab(const ImageView& image, const ImageView& bands, const RenderSettings& s) {
  if (!pitchRuns(s)) return false;
  const DeviceMemory<float> plane(image.pixels());
  PitchFrames frames;
  frames.image = image;
  frames.bands = bands;
  frames.scratch = plane.get();
  return pitch(frames, s);
}

}  // namespace qv::stage
