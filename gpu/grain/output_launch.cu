// Launch functions of the film output kernels cut around the grain, the
// checks of their parameter lists, and the launch helpers.
#include "gpu/grain/output_launch.h"

#include "gpu/common/buffers.h"
#include "gpu/common/geometry.h"
#include "gpu/common/helper_size.h"
#include "gpu/film/develop_launch.h"
#include "gpu/film/negative.h"
#include "gpu/film/print.h"

namespace qv::grain {

namespace {
// Every record field exists and fits its parameter; every role exists in the
// stage's settings with the parameter's type.
namespace negative {
using Settings = film::NegativeSettings;
QV_LIN_GRAIN_DISPLAY_BLEACH(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_LIN_GRAIN_DISPLAY_BLEACH(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_LIN_GRAIN_RANGECOMPRESS(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
}  // namespace negative
namespace print {
using Settings = film::PrintSettings;
QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP,
                                                  QV_LITERAL_ROLE_CHECK)
QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP,
                                                  QV_LITERAL_ROLE_CHECK)
}  // namespace print

static_assert(kernelParameterCount(::lin_grain_rangecompress) == 308, "lin_grain_rangecompress takes 308 parameters");
static_assert(kernelParameterCount(::lin_grain_hue_chr_vib_lin_rangecompress) == 340,
              "lin_grain_hue_chr_vib_lin_rangecompress takes 340 parameters");
static_assert(kernelParameterCount(::lin_grain_display) == 327, "lin_grain_display takes 327 parameters");
static_assert(kernelParameterCount(::lin_grain_display_hue_chr_vib) == 359,
              "lin_grain_display_hue_chr_vib takes 359 parameters");
static_assert(kernelParameterCount(::lin_grain_display_bleach) == 367, "lin_grain_display_bleach takes 367 parameters");
static_assert(kernelParameterCount(::lin_grain_display_custom_rangecompress_display) == 193,
              "lin_grain_display_custom_rangecompress_display takes 193 parameters");
static_assert(kernelParameterCount(::lin_grain_display_hue_chr_vib_rangecompress_display) == 225,
              "lin_grain_display_hue_chr_vib_rangecompress_display takes 225 parameters");
static_assert(kernelParameterCount(::lin_grain_display_bleach_rangecompress_display) == 247,
              "lin_grain_display_bleach_rangecompress_display takes 247 parameters");
static_assert(kernelParameterCount(::lin_grain_display_rangecompress_display) == 9,
              "lin_grain_display_rangecompress_display takes 9 parameters");
}  // namespace

#define QV_GRAIN_LAUNCH(name, first, firstName, LIST)                                                      \
  cudaError_t name(first QV_GRAIN_OUTPUT_PARAMS(LIST)) {                                                   \
    return launchPixels(                                                                                   \
        ::name, width, height,                                                                             \
        firstName LIST(QV_BUFFER_NAME, QV_FIELD_NAME, QV_FIELD_NAME, QV_FIELD_NAME, QV_LITERAL_NAME));     \
  }                                                                                                        \
  cudaError_t name(first LIST(QV_BUFFER_PARAM, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_SKIP_PARAM), \
                   const RenderSettings& settings) {                                                       \
    return name(firstName LIST(QV_BUFFER_NAME, QV_FIELD_ARG, QV_FIELD_ARG, QV_FIELD_ARG, QV_LITERAL_VALUE)); \
  }

QV_GRAIN_LAUNCH(lin_grain_rangecompress, const float* layerExposure, layerExposure, QV_LIN_GRAIN_RANGECOMPRESS)
QV_GRAIN_LAUNCH(lin_grain_hue_chr_vib_lin_rangecompress, const float* layerExposure, layerExposure,
                QV_LIN_GRAIN_HUE_CHR_VIB_LIN_RANGECOMPRESS)
QV_GRAIN_LAUNCH(lin_grain_display, const float* layerExposure, layerExposure, QV_LIN_GRAIN_DISPLAY)
QV_GRAIN_LAUNCH(lin_grain_display_hue_chr_vib, const float* layerExposure, layerExposure,
                QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB)
QV_GRAIN_LAUNCH(lin_grain_display_bleach, const float* layerExposure, layerExposure, QV_LIN_GRAIN_DISPLAY_BLEACH)
QV_GRAIN_LAUNCH(lin_grain_display_custom_rangecompress_display, const float* frame, frame,
                QV_LIN_GRAIN_DISPLAY_CUSTOM_RANGECOMPRESS_DISPLAY)
QV_GRAIN_LAUNCH(lin_grain_display_hue_chr_vib_rangecompress_display, const float* frame, frame,
                QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB_RANGECOMPRESS_DISPLAY)
QV_GRAIN_LAUNCH(lin_grain_display_bleach_rangecompress_display, const float* frame, frame,
                QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY)
QV_GRAIN_LAUNCH(lin_grain_display_rangecompress_display, const float* frame, frame,
                QV_LIN_GRAIN_DISPLAY_RANGECOMPRESS_DISPLAY)
#undef QV_GRAIN_LAUNCH

namespace {

bool cameraCorrectorActive(const RenderSettings& s) {
  return s.saturationActive || s.hueActive || s.chromaActive || s.vibranceActive;
}

bool diffusionActive(const RenderSettings& s) { return s.labDiffuseLoMidActive || s.labDiffuseMidHiActive; }

// The development, on work buffers that live until `output` has been
// launched with their planes. `alpha` takes the frame's fourth values
// (film_lab_init) or is null (film_lab_init_RGB).
template <typename Output>
void develop(float* frame, float* second, float* alpha, int width, int height, int channels,
             const RenderSettings& s, const Output& output) {
  const film::DevelopmentBuffers buffers(width * height, false, diffusionActive(s));
  film::DevelopmentPlanes planes = buffers.planes();
  planes.alpha = alpha;
  film::run_film_development(frame, second, width, height, channels, s, planes);
  output(planes);
}

void rangecompress(float* frame, float* second, float* redPlane, float* greenPlane, float* bluePlane,
                   float* alphaPlane, int sizeSelector, int channels, const RenderSettings& s) {
  const HelperSize size = helperSize(s, sizeSelector);
  const int width = size.width, height = size.height;
  if (width <= 0 || height <= 0) return;
  // With the lab bleach the negative output corrects with its six-colour
  // form (whose hue part weighs by hueStrength even with no attribute
  // active), so the planes take that form too: the negative finished after
  // the grain is then the negative finished without it.
  develop(frame, second, alphaPlane, width, height, channels, s, [&](const film::DevelopmentPlanes& p) {
    if (cameraCorrectorActive(s) || s.lableachBypass)
      lin_grain_hue_chr_vib_lin_rangecompress(p.exposure, frame, redPlane, greenPlane, bluePlane, p.silver, width,
                                              height, channels, s);
    else
      lin_grain_rangecompress(p.exposure, frame, redPlane, greenPlane, bluePlane, p.silver, width, height, channels,
                              s);
  });
}

// The negative stage into the frame; `initAlpha` is the plane film_lab_init
// fills (null: film_lab_init_RGB), `alphaPlane` the one the negative kernel
// writes back from.
void negativeStage(float* frame, float* second, float* initAlpha, float* alphaPlane, int width, int height,
                   int channels, const RenderSettings& s) {
  develop(frame, second, initAlpha, width, height, channels, s, [&](const film::DevelopmentPlanes& p) {
    if (s.lableachBypass)
      lin_grain_display_bleach(p.exposure, frame, alphaPlane, p.silver, width, height, channels, s);
    else if (cameraCorrectorActive(s))
      lin_grain_display_hue_chr_vib(p.exposure, frame, alphaPlane, p.silver, width, height, channels, s);
    else
      lin_grain_display(p.exposure, frame, alphaPlane, p.silver, width, height, channels, s);
  });
}

void printStage(const float* frame, float* redPlane, float* greenPlane, float* bluePlane, float* alphaPlane,
                int width, int height, int channels, const RenderSettings& s) {
  if (s.printProfile == 0)
    lin_grain_display_rangecompress_display(frame, redPlane, greenPlane, bluePlane, alphaPlane, width, height,
                                            channels, s);
  else if (s.printBleach)
    lin_grain_display_bleach_rangecompress_display(frame, redPlane, greenPlane, bluePlane, alphaPlane, width,
                                                   height, channels, s);
  else if (s.printSaturationActive || s.printHueActive || s.printChromaActive || s.printVibranceActive)
    lin_grain_display_hue_chr_vib_rangecompress_display(frame, redPlane, greenPlane, bluePlane, alphaPlane, width,
                                                        height, channels, s);
  else
    lin_grain_display_custom_rangecompress_display(frame, redPlane, greenPlane, bluePlane, alphaPlane, width,
                                                   height, channels, s);
}

void display(float* frame, float* second, float* redPlane, float* greenPlane, float* bluePlane,
             float* initAlpha, float* alphaPlane, int width, int height, int channels, const RenderSettings& s) {
  if (s.vozoBypass)
    film::film_lab_init_pfe(frame, width, height, channels, s.inputGamut);
  else
    negativeStage(frame, second, initAlpha, alphaPlane, width, height, channels, s);
  printStage(frame, redPlane, greenPlane, bluePlane, alphaPlane, width, height, channels, s);
}

}  // namespace

void launch_film_lab_grain_rangecompress(float* frame, float* second, float* redPlane, float* greenPlane,
                                         float* bluePlane, float* alphaPlane, int sizeSelector, int channels,
                                         RenderSettings settings) {
  rangecompress(frame, second, redPlane, greenPlane, bluePlane, alphaPlane, sizeSelector, channels, settings);
}

void launch_film_lab_grain_rangecompress_RGB(float* frame, float* second, float* redPlane, float* greenPlane,
                                             float* bluePlane, int sizeSelector, int channels,
                                             RenderSettings settings) {
  rangecompress(frame, second, redPlane, greenPlane, bluePlane, nullptr, sizeSelector, channels, settings);
}

void launch_film_lab_grain_display(float* frame, float* second, float* redPlane, float* greenPlane,
                                   float* bluePlane, float* alphaPlane, int sizeSelector, int channels,
                                   RenderSettings settings) {
  const HelperSize size = helperSize(settings, sizeSelector);
  if (size.width <= 0 || size.height <= 0) return;
  display(frame, second, redPlane, greenPlane, bluePlane, alphaPlane, alphaPlane, size.width, size.height, channels,
          settings);
}

void launch_film_lab_grain_display_RGB(float* frame, float* second, float* redPlane, float* greenPlane,
                                       float* bluePlane, int sizeSelector, int channels, RenderSettings settings) {
  const HelperSize size = helperSize(settings, sizeSelector);
  if (size.width <= 0 || size.height <= 0) return;
  // The twin's own alpha plane; with four channels the development keeps
  // the frame's fourth values in it, which the negative kernel writes back.
  const DeviceMemory<float> alpha(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  display(frame, second, redPlane, greenPlane, bluePlane, channels == 4 ? alpha.get() : nullptr, alpha.get(),
          size.width, size.height, channels, settings);
}

}  // namespace qv::grain
