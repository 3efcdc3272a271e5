// Negative output kernels: one thread per pixel (on the cpu back-end a thread
// a row), the negative of negative.h written to both output buffers, with
// the alpha plane as the fourth float when the pixels hold four.
#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/common/wide.h"
#include "gpu/film/negative.h"
#include "gpu/film/negative_launch.h"

namespace {

using qv::film::NegativeForm;
using qv::film::NegativeLaunch;

// One pixel, built for wider processors too (gpu/common/wide.h).
template <NegativeForm Form>
struct NegativeOut {
  static __device__ __forceinline__ void run(const float* layerExposure, const float* layerSilver,
                                             const float* alphaPlane, float* frame, float* second, int p,
                                             int channels, const NegativeLaunch& settings) {
    const float* e = layerExposure + p * 3;
    const float* s = layerSilver + p * 3;
    const float3 v = qv::film::negativePixel<Form>(qv::colour::loadRGB(e), qv::colour::loadRGB(s), settings);
    const int o = p * channels;
    qv::colour::storeRGB(frame + o, v);
    qv::colour::storeRGB(second + o, v);
    if (channels == 4) {
      const float a = alphaPlane[p];
      frame[o + 3] = a;
      second[o + 3] = a;
    }
  }
};

}  // namespace

#if defined(QUORVELIN_DEVICE_CPU)
// On the cpu back-end a thread makes a row (qv::launchPixelRows): the row's
// pixels in one call, built for wider processors too.
template <NegativeForm Form>
struct NegativeRow {
  static __forceinline__ void run(const float* layerExposure, const float* layerSilver, const float* alphaPlane,
                                  float* frame, float* second, int first, int count, int channels,
                                  const NegativeLaunch& settings) {
    for (int p = first; p < first + count; ++p)
      NegativeOut<Form>::run(layerExposure, layerSilver, alphaPlane, frame, second, p, channels, settings);
  }
};

#define QV_NEGATIVE_KERNEL(name, FORM)                                                                     \
  __global__ void name(QV_NEGATIVE_KERNEL_PARAMETERS) {                                                    \
    const int y = static_cast<int>(blockIdx.y);                                                            \
    if (y >= height) return;                                                                               \
    qv::runWide<NegativeRow<FORM>>(layerExposure, layerSilver, alphaPlane, frame, second, y * width, width, \
                                   channels, settings);                                                    \
  }
#else
// Each kernel runs in blocks of 32 x 32 threads: its launch bounds keep its
// registers within what such a block may use.
#define QV_NEGATIVE_KERNEL(name, FORM)                                                                     \
  __global__ void __launch_bounds__(1024) name(QV_NEGATIVE_KERNEL_PARAMETERS) {                            \
    const int x = qv::threadX(), y = qv::threadY();                                                        \
    if (x >= width || y >= height) return;                                                                 \
    qv::runWide<NegativeOut<FORM>>(layerExposure, layerSilver, alphaPlane, frame, second, y * width + x,    \
                                   channels, settings);                                                    \
  }
#endif

QV_NEGATIVE_KERNEL(film_vozo_cuda_out, NegativeForm::Plain)
QV_NEGATIVE_KERNEL(film_vozo_cuda_out_hue_chr_vib, NegativeForm::Six)
QV_NEGATIVE_KERNEL(film_vozo_cuda_out_bleach, NegativeForm::Bleach)
#undef QV_NEGATIVE_KERNEL
