// Negative output kernels: one thread per pixel, the negative of negative.h
// written to both output buffers, with the alpha plane as the fourth float
// when the pixels hold four.
#include "gpu/common/geometry.h"
#include "gpu/film/negative.h"
#include "gpu/film/negative_launch.h"

namespace {

using qv::film::CorrectorSettings;
using qv::film::kCameraRefineGroups;
using qv::film::NegativeForm;
using qv::film::NegativeSettings;

template <NegativeForm Form>
__device__ __forceinline__ void negativeOut(const float* layerExposure, const float* layerSilver,
                                            const float* alphaPlane, float* frame, float* second, int x, int y,
                                            int width, int channels, const NegativeSettings& stage,
                                            const CorrectorSettings<kCameraRefineGroups>& corrector) {
  const int p = y * width + x;
  const float* e = layerExposure + p * 3;
  const float* s = layerSilver + p * 3;
  const float3 v = qv::film::negativePixel<Form>(make_float3(e[0], e[1], e[2]), make_float3(s[0], s[1], s[2]),
                                                 stage, corrector);
  const int o = p * channels;
  frame[o] = v.x;
  frame[o + 1] = v.y;
  frame[o + 2] = v.z;
  second[o] = v.x;
  second[o + 1] = v.y;
  second[o + 2] = v.z;
  if (channels == 4) {
    const float a = alphaPlane[p];
    frame[o + 3] = a;
    second[o + 3] = a;
  }
}

}  // namespace

#define QV_NEGATIVE_KERNEL(name, LIST, FORM)                                                 \
  __global__ void name(const float* layerExposure LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, \
                                                       QV_LITERAL_PARAM)) {                             \
    const int x = qv::threadX(), y = qv::threadY();                                                     \
    if (x >= width || y >= height) return;                                                              \
    NegativeSettings stage{};                                                                           \
    CorrectorSettings<kCameraRefineGroups> corrector{};                                                 \
    LIST(QV_BUFFER_SKIP, QV_STAGE_PACK, QV_CORRECTOR_PACK, QV_LITERAL_PACK)                             \
    negativeOut<FORM>(layerExposure, layerSilver, alphaPlane, frame, second, x, y, width, channels, stage, \
                      corrector);                                                                       \
  }

QV_NEGATIVE_KERNEL(film_vozo_cuda_out, QV_FILM_VOZO_CUDA_OUT, NegativeForm::Plain)
QV_NEGATIVE_KERNEL(film_vozo_cuda_out_hue_chr_vib, QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB, NegativeForm::Six)
QV_NEGATIVE_KERNEL(film_vozo_cuda_out_bleach, QV_FILM_VOZO_CUDA_OUT_BLEACH, NegativeForm::Bleach)
#undef QV_NEGATIVE_KERNEL
