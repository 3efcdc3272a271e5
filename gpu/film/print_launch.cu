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

// The launch functions' documented lengths.
#define QV_LIST_LENGTH(LIST) (1 LIST(QV_BUFFER_COUNT, QV_FIELD_COUNT, QV_FIELD_COUNT, QV_FIELD_COUNT, QV_LITERAL_COUNT))
static_assert(QV_LIST_LENGTH(QV_FILM_PRINT_CUDA_OUT_PFE_DISPLAY) == 13,
              "film_print_cuda_out_pfe_display takes 13 parameters");
static_assert(QV_LIST_LENGTH(QV_FILM_PRINT_CUDA_OUT_PFE) == 223, "film_print_cuda_out_pfe takes 223 parameters");
static_assert(QV_LIST_LENGTH(QV_FILM_PRINT_CUDA_OUT_HUE_CHR_VIB_PFE) == 255,
              "film_print_cuda_out_hue_chr_vib_pfe takes 255 parameters");
static_assert(QV_LIST_LENGTH(QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE) == 260,
              "film_print_cuda_out_bleach_pfe takes 260 parameters");
#undef QV_LIST_LENGTH
}  // namespace

// The long form packs its parameters into the kernel's one settings
// argument, `PACKED` (made from the locals stage, film and corrector).
#define QV_PRINT_LAUNCH(name, LIST, PACKED)                                                              \
  cudaError_t name(float* frame                                                                           \
                       LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)) { \
    PrintSettings stage{};                                                                                \
    [[maybe_unused]] FilmModelSettings film{};                                                            \
    [[maybe_unused]] CorrectorSettings<kPrintRefineGroups> corrector{};                                   \
    LIST(QV_BUFFER_SKIP, QV_STAGE_PACK, QV_FILM_PACK, QV_CORRECTOR_PACK, QV_LITERAL_PACK)                 \
    return launchPixelRows(::name, width, height, frame QV_PRINT_BUFFERS(QV_BUFFER_NAME), PACKED);          \
  }                                                                                                       \
  cudaError_t name(float* frame, float* second, int width, int height, int channels,                      \
                   const RenderSettings& settings) {                                                      \
    return name(frame LIST(QV_BUFFER_NAME, QV_FIELD_ARG, QV_FIELD_ARG, QV_FIELD_ARG, QV_LITERAL_VALUE));  \
  }

QV_PRINT_LAUNCH(film_print_cuda_out_pfe_display, QV_FILM_PRINT_CUDA_OUT_PFE_DISPLAY, displayOnlyLaunch(stage))
QV_PRINT_LAUNCH(film_print_cuda_out_pfe, QV_FILM_PRINT_CUDA_OUT_PFE,
                printLaunch<PrintForm::Plain>(stage, film, corrector))
QV_PRINT_LAUNCH(film_print_cuda_out_hue_chr_vib_pfe, QV_FILM_PRINT_CUDA_OUT_HUE_CHR_VIB_PFE,
                printLaunch<PrintForm::Six>(stage, film, corrector))
QV_PRINT_LAUNCH(film_print_cuda_out_bleach_pfe, QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE,
                printLaunch<PrintForm::Bleach>(stage, film, corrector))
#undef QV_PRINT_LAUNCH

}  // namespace qv::film
