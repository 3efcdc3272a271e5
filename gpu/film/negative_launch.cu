// Launch functions of the negative output kernels, and the checks of their
// parameter lists against the record, the settings structs and the kernels'
// documented lengths.
#include "gpu/film/negative_launch.h"

#include "gpu/common/geometry.h"
#include "gpu/film/negative.h"

namespace qv::film {

namespace {
// Every record field exists and fits its parameter; every role exists in the
// stage's settings with the parameter's type.
using Settings = NegativeSettings;
QV_FILM_VOZO_CUDA_OUT_BLEACH(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_FILM_VOZO_CUDA_OUT_BLEACH(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_FILM_VOZO_CUDA_OUT(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_FILM_VOZO_CUDA_OUT(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)

static_assert(kernelParameterCount(::film_vozo_cuda_out) == 330, "film_vozo_cuda_out takes 330 parameters");
static_assert(kernelParameterCount(::film_vozo_cuda_out_hue_chr_vib) == 362,
              "film_vozo_cuda_out_hue_chr_vib takes 362 parameters");
static_assert(kernelParameterCount(::film_vozo_cuda_out_bleach) == 370,
              "film_vozo_cuda_out_bleach takes 370 parameters");
}  // namespace

#define QV_NEGATIVE_LAUNCH(name, LIST)                                                                   \
  cudaError_t name(const float* layerExposure                                                             \
                       LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)) { \
    return launchPixels(                                                                                  \
        ::name, width, height,                                                                            \
        layerExposure LIST(QV_BUFFER_NAME, QV_FIELD_NAME, QV_FIELD_NAME, QV_FIELD_NAME, QV_LITERAL_NAME)); \
  }                                                                                                       \
  cudaError_t name(const float* layerExposure, float* frame, float* second, const float* alphaPlane,      \
                   const float* layerSilver, int width, int height, int channels,                         \
                   const RenderSettings& settings) {                                                      \
    return name(layerExposure LIST(QV_BUFFER_NAME, QV_FIELD_ARG, QV_FIELD_ARG, QV_FIELD_ARG, QV_LITERAL_VALUE)); \
  }

QV_NEGATIVE_LAUNCH(film_vozo_cuda_out, QV_FILM_VOZO_CUDA_OUT)
QV_NEGATIVE_LAUNCH(film_vozo_cuda_out_hue_chr_vib, QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB)
QV_NEGATIVE_LAUNCH(film_vozo_cuda_out_bleach, QV_FILM_VOZO_CUDA_OUT_BLEACH)
#undef QV_NEGATIVE_LAUNCH

}  // namespace qv::film
