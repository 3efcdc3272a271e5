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

// The launch functions' documented lengths.
#define QV_LIST_LENGTH(LIST) (1 LIST(QV_BUFFER_COUNT, QV_FIELD_COUNT, QV_FIELD_COUNT, QV_FIELD_COUNT, QV_LITERAL_COUNT))
static_assert(QV_LIST_LENGTH(QV_FILM_VOZO_CUDA_OUT) == 330, "film_vozo_cuda_out takes 330 parameters");
static_assert(QV_LIST_LENGTH(QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB) == 362,
              "film_vozo_cuda_out_hue_chr_vib takes 362 parameters");
static_assert(QV_LIST_LENGTH(QV_FILM_VOZO_CUDA_OUT_BLEACH) == 370, "film_vozo_cuda_out_bleach takes 370 parameters");
#undef QV_LIST_LENGTH
}  // namespace

// The long form packs its parameters into the kernel's one settings argument.
#define QV_NEGATIVE_LAUNCH(name, LIST, FORM)                                                              \
  cudaError_t name(const float* layerExposure                                                             \
                       LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)) { \
    NegativeSettings stage{};                                                                             \
    FilmModelSettings film{};                                                                             \
    CorrectorSettings<kCameraRefineGroups> corrector{};                                                   \
    LIST(QV_BUFFER_SKIP, QV_STAGE_PACK, QV_FILM_PACK, QV_CORRECTOR_PACK, QV_LITERAL_PACK)                 \
    return launchPixelRows(::name, width, height, layerExposure QV_NEGATIVE_BUFFERS(QV_BUFFER_NAME),        \
                        negativeLaunch<FORM>(stage, film, corrector));                                    \
  }                                                                                                       \
  cudaError_t name(const float* layerExposure, float* frame, float* second, const float* alphaPlane,      \
                   const float* layerSilver, int width, int height, int channels,                         \
                   const RenderSettings& settings) {                                                      \
    return name(layerExposure LIST(QV_BUFFER_NAME, QV_FIELD_ARG, QV_FIELD_ARG, QV_FIELD_ARG, QV_LITERAL_VALUE)); \
  }

QV_NEGATIVE_LAUNCH(film_vozo_cuda_out, QV_FILM_VOZO_CUDA_OUT, NegativeForm::Plain)
QV_NEGATIVE_LAUNCH(film_vozo_cuda_out_hue_chr_vib, QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB, NegativeForm::Six)
QV_NEGATIVE_LAUNCH(film_vozo_cuda_out_bleach, QV_FILM_VOZO_CUDA_OUT_BLEACH, NegativeForm::Bleach)
#undef QV_NEGATIVE_LAUNCH

}  // namespace qv::film
