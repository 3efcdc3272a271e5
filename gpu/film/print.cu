// Print output kernels: one thread per pixel, the print of print.h (or the
// display-only path) read from the frame and written to the frame and the
// second buffer; with four floats per pixel the frame's fourth is copied to
// the second buffer.
#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/film/print.h"
#include "gpu/film/print_launch.h"

namespace {

using qv::film::CorrectorSettings;
using qv::film::kPrintRefineGroups;
using qv::film::PrintForm;
using qv::film::PrintSettings;

// The print stage's forms; Display is the path without a print stock.
enum class Stage { Display, Plain, Six, Bleach };

template <Stage S>
__device__ __forceinline__ void printOut(float* frame, float* second, int x, int y, int width, int channels,
                                         const PrintSettings& stage, const qv::film::FilmModelSettings& film,
                                         const CorrectorSettings<kPrintRefineGroups>& corrector) {
  const int o = (y * width + x) * channels;
  const float3 c = qv::colour::loadRGB(frame + o);
  float3 v;
  if constexpr (S == Stage::Display) {
    v = qv::film::displayOnlyPixel(c, stage);
  } else {
    constexpr PrintForm form =
        S == Stage::Plain ? PrintForm::Plain : (S == Stage::Six ? PrintForm::Six : PrintForm::Bleach);
    v = qv::film::printPixel<form>(c, stage, film, corrector);
  }
  qv::colour::storeRGB(frame + o, v);
  qv::colour::storeRGB(second + o, v);
  if (channels == 4) second[o + 3] = frame[o + 3];
}

}  // namespace

// Each kernel runs in blocks of 32 x 32 threads: its launch bounds keep its
// registers within what such a block may use.
#define QV_PRINT_KERNEL(name, LIST, STAGE)                                                   \
  __global__ void __launch_bounds__(1024)                                                    \
      name(float* frame LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)) { \
    const int x = qv::threadX(), y = qv::threadY();                                          \
    if (x >= width || y >= height) return;                                                   \
    PrintSettings stage{};                                                                   \
    qv::film::FilmModelSettings film{};                                                      \
    CorrectorSettings<kPrintRefineGroups> corrector{};                                       \
    LIST(QV_BUFFER_SKIP, QV_STAGE_PACK, QV_FILM_PACK, QV_CORRECTOR_PACK, QV_LITERAL_PACK)    \
    printOut<STAGE>(frame, second, x, y, width, channels, stage, film, corrector);           \
  }

QV_PRINT_KERNEL(film_print_cuda_out_pfe_display, QV_FILM_PRINT_CUDA_OUT_PFE_DISPLAY, Stage::Display)
QV_PRINT_KERNEL(film_print_cuda_out_pfe, QV_FILM_PRINT_CUDA_OUT_PFE, Stage::Plain)
QV_PRINT_KERNEL(film_print_cuda_out_hue_chr_vib_pfe, QV_FILM_PRINT_CUDA_OUT_HUE_CHR_VIB_PFE, Stage::Six)
QV_PRINT_KERNEL(film_print_cuda_out_bleach_pfe, QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE, Stage::Bleach)
#undef QV_PRINT_KERNEL
