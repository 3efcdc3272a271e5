// Print output kernels: one thread per pixel (on the cpu back-end a thread a
// row), the print of print.h (or the display-only path) read from the frame
// and written to the frame and the second buffer; with four floats per pixel
// the frame's fourth is copied to the second buffer.
#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/common/wide.h"
#include "gpu/film/print.h"
#include "gpu/film/print_launch.h"

namespace {

using qv::film::DisplayOnlyLaunch;
using qv::film::PrintForm;
using qv::film::PrintLaunch;

using Stage = qv::film::PrintStage;

// One pixel, built for wider processors too (gpu/common/wide.h).
template <Stage S>
struct PrintOut {
  template <typename Packed>
  static __device__ __forceinline__ void run(float* frame, float* second, int o, int channels,
                                             const Packed& settings) {
    const float3 c = qv::colour::loadRGB(frame + o);
    float3 v;
    if constexpr (S == Stage::Display) {
      v = qv::film::displayOnlyPixel(c, settings);
    } else {
      constexpr PrintForm form = qv::film::printFormOf(S);
      v = qv::film::printPixel<form>(c, settings);
    }
    qv::colour::storeRGB(frame + o, v);
    qv::colour::storeRGB(second + o, v);
    if (channels == 4) second[o + 3] = frame[o + 3];
  }
};

}  // namespace

#if defined(QUORVELIN_DEVICE_CPU)
// On the cpu back-end a thread makes a row (qv::launchPixelRows): the row's
// pixels in one call, built for wider processors too.
template <Stage S>
struct PrintRow {
  template <typename Packed>
  static __forceinline__ void run(float* frame, float* second, int first, int count, int channels,
                                  const Packed& settings) {
    for (int p = first; p < first + count; ++p) PrintOut<S>::run(frame, second, p * channels, channels, settings);
  }
};

#define QV_PRINT_KERNEL(name, PACKED, STAGE)                                                  \
  __global__ void name(QV_PRINT_KERNEL_PARAMETERS(PACKED)) {                                  \
    const int y = static_cast<int>(blockIdx.y);                                               \
    if (y >= height) return;                                                                  \
    qv::runWide<PrintRow<STAGE>>(frame, second, y * width, width, channels, settings);         \
  }
#else
// Each kernel runs in blocks of 32 x 32 threads: its launch bounds keep its
// registers within what such a block may use.
#define QV_PRINT_KERNEL(name, PACKED, STAGE)                                                 \
  __global__ void __launch_bounds__(1024) name(QV_PRINT_KERNEL_PARAMETERS(PACKED)) {         \
    const int x = qv::threadX(), y = qv::threadY();                                          \
    if (x >= width || y >= height) return;                                                   \
    qv::runWide<PrintOut<STAGE>>(frame, second, (y * width + x) * channels, channels, settings); \
  }
#endif

QV_PRINT_KERNEL(film_print_cuda_out_pfe_display, DisplayOnlyLaunch, Stage::Display)
QV_PRINT_KERNEL(film_print_cuda_out_pfe, PrintLaunch, Stage::Plain)
QV_PRINT_KERNEL(film_print_cuda_out_hue_chr_vib_pfe, PrintLaunch, Stage::Six)
QV_PRINT_KERNEL(film_print_cuda_out_bleach_pfe, PrintLaunch, Stage::Bleach)
#undef QV_PRINT_KERNEL
