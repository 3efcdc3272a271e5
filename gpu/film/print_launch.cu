// Launch functions of the print output kernels, and the checks of their
// parameter lists against the record, the settings struct and the kernels'
// documented lengths.
#include "gpu/film/print_launch.h"

#include "gpu/common/geometry.h"
#include "gpu/film/print.h"

namespace qv::film {

namespace {
using Settings = PrintSettings;
QV_FILM_PRINT_CUDA_OUT_PFE(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_FILM_PRINT_CUDA_OUT_PFE(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)

static_assert(kernelParameterCount(::film_print_cuda_out_pfe_display) == 13,
              "film_print_cuda_out_pfe_display takes 13 parameters");
static_assert(kernelParameterCount(::film_print_cuda_out_pfe) == 223, "film_print_cuda_out_pfe takes 223 parameters");
static_assert(kernelParameterCount(::film_print_cuda_out_hue_chr_vib_pfe) == 255,
              "film_print_cuda_out_hue_chr_vib_pfe takes 255 parameters");
static_assert(kernelParameterCount(::film_print_cuda_out_bleach_pfe) == 260,
              "film_print_cuda_out_bleach_pfe takes 260 parameters");
}  // namespace

#define QV_PRINT_LAUNCH(name, LIST)                                                                      \
  cudaError_t name(float* frame                                                                           \
                       LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)) { \
    return launchPixels(::name, width, height,                                                            \
                        frame LIST(QV_BUFFER_NAME, QV_FIELD_NAME, QV_FIELD_NAME, QV_FIELD_NAME, QV_LITERAL_NAME)); \
  }                                                                                                       \
  cudaError_t name(float* frame, float* second, int width, int height, int channels,                      \
                   const RenderSettings& settings) {                                                      \
    return name(frame LIST(QV_BUFFER_NAME, QV_FIELD_ARG, QV_FIELD_ARG, QV_FIELD_ARG, QV_LITERAL_VALUE));  \
  }

QV_PRINT_LAUNCH(film_print_cuda_out_pfe_display, QV_FILM_PRINT_CUDA_OUT_PFE_DISPLAY)
QV_PRINT_LAUNCH(film_print_cuda_out_pfe, QV_FILM_PRINT_CUDA_OUT_PFE)
QV_PRINT_LAUNCH(film_print_cuda_out_hue_chr_vib_pfe, QV_FILM_PRINT_CUDA_OUT_HUE_CHR_VIB_PFE)
QV_PRINT_LAUNCH(film_print_cuda_out_bleach_pfe, QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE)
#undef QV_PRINT_LAUNCH

}  // namespace qv::film
