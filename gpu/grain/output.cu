// Film output kernels cut around the grain: one thread per pixel, the
// chains of output.h. The negative kernels read the developed layers and
// write the grain planes or the frame (with the alpha plane as the fourth
// float when the pixels hold four); the print kernels read the frame and
// write the grain planes (and the frame's fourth float to the alpha plane).
#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/grain/composite.h"
#include "gpu/grain/output.h"
#include "gpu/grain/output_launch.h"

namespace {

using qv::colour::loadRGB;
using qv::colour::storeRGB;
using qv::film::CorrectorSettings;
using qv::film::FilmModelSettings;
using qv::film::kCameraRefineGroups;
using qv::film::kPrintRefineGroups;
using qv::film::NegativeForm;
using qv::film::NegativeSettings;
using qv::film::PrintForm;
using qv::film::PrintSettings;

template <NegativeForm Form>
__device__ __forceinline__ void negativeToPlanes(const float* layerExposure, const float* layerSilver,
                                                 float* redPlane, float* greenPlane, float* bluePlane, int p,
                                                 const NegativeSettings& stage, const FilmModelSettings& film,
                                                 const CorrectorSettings<kCameraRefineGroups>& corrector) {
  const float3 v = qv::film::negativeColour<Form>(loadRGB(layerExposure + 3 * p), loadRGB(layerSilver + 3 * p),
                                                  stage, film, corrector);
  qv::grain::splitToGrainPlanes(v, p, redPlane, greenPlane, bluePlane);
}

template <NegativeForm Form>
__device__ __forceinline__ void negativeToFrame(const float* layerExposure, const float* layerSilver,
                                                const float* alphaPlane, float* frame, int p, int channels,
                                                const NegativeSettings& stage, const FilmModelSettings& film,
                                                const CorrectorSettings<kCameraRefineGroups>& corrector) {
  const float3 v = qv::grain::negativeForPrint<Form>(loadRGB(layerExposure + 3 * p), loadRGB(layerSilver + 3 * p),
                                                     stage, film, corrector);
  const int o = p * channels;
  storeRGB(frame + o, v);
  if (channels == 4) frame[o + 3] = alphaPlane[p];
}

using Stage = qv::film::PrintStage;

template <Stage S>
__device__ __forceinline__ void printToPlanes(const float* frame, float* redPlane, float* greenPlane,
                                              float* bluePlane, float* alphaPlane, int p, int channels,
                                              const PrintSettings& stage, const FilmModelSettings& film,
                                              const CorrectorSettings<kPrintRefineGroups>& corrector) {
  const int o = p * channels;
  const float3 c = loadRGB(frame + o);
  float3 v;
  if constexpr (S == Stage::Display) {
    v = qv::grain::displayForGrain(c, stage);
  } else {
    constexpr PrintForm form = qv::film::printFormOf(S);
    v = qv::grain::printForGrain<form>(c, stage, film, corrector);
  }
  if (channels == 4)
    qv::grain::splitToGrainPlanes(v, p, redPlane, greenPlane, bluePlane, frame[o + 3], alphaPlane);
  else
    qv::grain::splitToGrainPlanes(v, p, redPlane, greenPlane, bluePlane);
}

}  // namespace

// Each kernel runs in blocks of 32 x 32 threads: its launch bounds keep its
// registers within what such a block may use.
#define QV_GRAIN_KERNEL(name, first, LIST, SETTINGS, GROUPS, CALL)                                          \
  __global__ void __launch_bounds__(1024) name(first QV_GRAIN_OUTPUT_PARAMS(LIST)) {                        \
    const int x = qv::threadX(), y = qv::threadY();                                                         \
    if (x >= width || y >= height) return;                                                                  \
    SETTINGS stage{};                                                                                       \
    FilmModelSettings film{};                                                                               \
    CorrectorSettings<GROUPS> corrector{};                                                                  \
    LIST(QV_BUFFER_SKIP, QV_STAGE_PACK, QV_FILM_PACK, QV_CORRECTOR_PACK, QV_LITERAL_PACK)                   \
    const int p = y * width + x;                                                                            \
    CALL;                                                                                                   \
  }

#define QV_PLANES(FORM) \
  negativeToPlanes<FORM>(layerExposure, layerSilver, redPlane, greenPlane, bluePlane, p, stage, film, corrector)
#define QV_FRAME(FORM) \
  negativeToFrame<FORM>(layerExposure, layerSilver, alphaPlane, frame, p, channels, stage, film, corrector)
#define QV_PRINT(STAGE) \
  printToPlanes<STAGE>(frame, redPlane, greenPlane, bluePlane, alphaPlane, p, channels, stage, film, corrector)

QV_GRAIN_KERNEL(lin_grain_rangecompress, const float* layerExposure, QV_LIN_GRAIN_RANGECOMPRESS, NegativeSettings,
                kCameraRefineGroups, QV_PLANES(NegativeForm::Plain))
QV_GRAIN_KERNEL(lin_grain_hue_chr_vib_lin_rangecompress, const float* layerExposure,
                QV_LIN_GRAIN_HUE_CHR_VIB_LIN_RANGECOMPRESS, NegativeSettings, kCameraRefineGroups,
                QV_PLANES(NegativeForm::Six))
QV_GRAIN_KERNEL(lin_grain_display, const float* layerExposure, QV_LIN_GRAIN_DISPLAY, NegativeSettings,
                kCameraRefineGroups, QV_FRAME(NegativeForm::Plain))
QV_GRAIN_KERNEL(lin_grain_display_hue_chr_vib, const float* layerExposure, QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB,
                NegativeSettings, kCameraRefineGroups, QV_FRAME(NegativeForm::Six))
QV_GRAIN_KERNEL(lin_grain_display_bleach, const float* layerExposure, QV_LIN_GRAIN_DISPLAY_BLEACH, NegativeSettings,
                kCameraRefineGroups, QV_FRAME(NegativeForm::Bleach))
QV_GRAIN_KERNEL(lin_grain_display_custom_rangecompress_display, const float* frame,
                QV_LIN_GRAIN_DISPLAY_CUSTOM_RANGECOMPRESS_DISPLAY, PrintSettings, kPrintRefineGroups,
                QV_PRINT(Stage::Plain))
QV_GRAIN_KERNEL(lin_grain_display_hue_chr_vib_rangecompress_display, const float* frame,
                QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB_RANGECOMPRESS_DISPLAY, PrintSettings, kPrintRefineGroups,
                QV_PRINT(Stage::Six))
QV_GRAIN_KERNEL(lin_grain_display_bleach_rangecompress_display, const float* frame,
                QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY, PrintSettings, kPrintRefineGroups,
                QV_PRINT(Stage::Bleach))
QV_GRAIN_KERNEL(lin_grain_display_rangecompress_display, const float* frame,
                QV_LIN_GRAIN_DISPLAY_RANGECOMPRESS_DISPLAY, PrintSettings, kPrintRefineGroups,
                QV_PRINT(Stage::Display))
#undef QV_PLANES
#undef QV_FRAME
#undef QV_PRINT
#undef QV_GRAIN_KERNEL
