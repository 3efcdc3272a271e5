// Grain compositing kernels: one thread per pixel merges the grain planes
// (composite.h), finishes the colour and writes it to the frame, with the
// alpha plane's value as the fourth float when the member has one and the
// frame holds four floats per pixel.
#include "gpu/colour/pixel.h"
#include "gpu/common/geometry.h"
#include "gpu/grain/composite.h"
#include "gpu/grain/composite_launch.h"

namespace {

using qv::grain::GrainFinish;

template <GrainFinish F, bool YCoCg, bool Alpha>
__device__ __forceinline__ void compositeOut(float* frame, const float* redPlane, const float* greenPlane,
                                             const float* bluePlane, const float* alphaPlane, int x, int y,
                                             int width, int channels,
                                             const typename qv::grain::FinishStage<F>::type& stage,
                                             const qv::film::FilmModelSettings& film) {
  const int i = y * width + x;
  const float3 c = qv::grain::mergeGrainPlanes(redPlane, greenPlane, bluePlane, i, YCoCg);
  const int o = i * channels;
  qv::colour::storeRGB(frame + o, qv::grain::finishAfterGrain<F>(c, stage, film));
  if constexpr (Alpha) {
    if (channels == 4) frame[o + 3] = alphaPlane[i];
  }
}

}  // namespace

// Each kernel runs in blocks of 32 x 32 threads: its launch bounds keep its
// registers within what such a block may use.
#define QV_COMPOSITE_KERNEL(name, LIST, FINISH, YCOCG, ALPHA, ALPHA_PLANE)                                    \
  __global__ void __launch_bounds__(1024)                                                                     \
      name(float* frame LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)) { \
    const int x = qv::threadX(), y = qv::threadY();                                                           \
    if (x >= width || y >= height) return;                                                                    \
    qv::grain::FinishStage<FINISH>::type stage{};                                                             \
    qv::film::FilmModelSettings film{};                                                                       \
    LIST(QV_BUFFER_SKIP, QV_STAGE_PACK, QV_FILM_PACK, QV_FIELD_SKIP, QV_LITERAL_PACK)                         \
    compositeOut<FINISH, YCOCG, ALPHA>(frame, redPlane, greenPlane, bluePlane, ALPHA_PLANE, x, y, width,      \
                                       channels, stage, film);                                                \
  }

// The four members of a family: RGBA and RGB, from R, G, B or Y, Co, Cg planes.
#define QV_COMPOSITE_FAMILY(name, LIST, LIST_RGB, FINISH)                                 \
  QV_COMPOSITE_KERNEL(name, LIST, FINISH, false, true, alphaPlane)                        \
  QV_COMPOSITE_KERNEL(name##_Y, LIST, FINISH, true, true, alphaPlane)                     \
  QV_COMPOSITE_KERNEL(name##_RGB, LIST_RGB, FINISH, false, false, nullptr)                \
  QV_COMPOSITE_KERNEL(name##_Y_RGB, LIST_RGB, FINISH, true, false, nullptr)

QV_COMPOSITE_FAMILY(lin_grain_display_only_expand, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND,
                    QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_RGB, GrainFinish::DisplayOnly)
QV_COMPOSITE_FAMILY(lin_grain_display_only_expand_print_stock, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK,
                    QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK_RGB, GrainFinish::PrintStock)
QV_COMPOSITE_FAMILY(lin_grain_vozo_expand, QV_LIN_GRAIN_VOZO_EXPAND, QV_LIN_GRAIN_VOZO_EXPAND_RGB,
                    GrainFinish::Negative)
QV_COMPOSITE_FAMILY(lin_grain_vozo_bleach_expand, QV_LIN_GRAIN_VOZO_BLEACH_EXPAND,
                    QV_LIN_GRAIN_VOZO_BLEACH_EXPAND_RGB, GrainFinish::NegativeBleach)
#undef QV_COMPOSITE_FAMILY
#undef QV_COMPOSITE_KERNEL
