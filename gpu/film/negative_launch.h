#pragma once
// Launch side of the negative output kernels (negative.cu), their parameter
// lists, and the kernels.
//
//   kernel                            parameters   corrector
//   film_vozo_cuda_out                330          custom hue, zones, refine
//   film_vozo_cuda_out_hue_chr_vib    362          with the six-colour sliders
//   film_vozo_cuda_out_bleach         370          as above, and the bleach
//
// Each list below is a kernel's parameters after the first (layerExposure),
// in order, as entries of output_fields.h: the film model's runs
// (model_fields.def), the corrector's (corrector_fields.def) and the
// kernels' own settings. Every launch function exists in
// two forms: with the kernel's own parameter list, and with the buffers,
// sizes and a RenderSettings copy, from which it takes every other argument.
// Both run the kernel on the current device's default stream in 32 x 32
// blocks over width x height (on the cpu back-end a thread a row,
// qv::launchPixelRows) and return the launch status.
//
// The kernels themselves take the buffers and sizes and, in place of the
// rest of the list, one NegativeLaunch (negative.h) that the launch function
// packs from it on the host, once per launch.
//
// Buffers: layerExposure and layerSilver hold three floats per pixel,
// alphaPlane one (read only with 4 channels); frame and second receive the
// same `channels` floats per pixel (3 or 4).
#include "device/compat.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/film/corrector_fields.h"
#include "gpu/film/model.h"
#include "gpu/film/model_fields.h"
#include "gpu/film/negative.h"
#include "gpu/film/output_fields.h"

// Positions 2-8: the outputs, the alpha plane, the silver layer and the sizes.
#define QV_NEGATIVE_BUFFERS(B)                                                                   \
  B(float*, frame) B(float*, second) B(const float*, alphaPlane) B(const float*, layerSilver) \
  B(int, width) B(int, height) B(int, channels)

#define QV_NEGATIVE_SCALE(L) L(float, developmentScale, developmentScale, ::qv::film::kDevelopmentScale)
// The print-stage-off flag: printBypass as a float.
#define QV_NEGATIVE_PRINT_OFF(X) X(float, printOff, printBypass)

#define QV_FILM_VOZO_CUDA_OUT(B, X, F, C, L)                                                       \
  QV_NEGATIVE_BUFFERS(B) QV_NEGATIVE_CURVE(F) QV_NEGATIVE_CURVES_ACTIVE(F) QV_NEGATIVE_SCALE(L)    \
  X(int, inputGamut, inputGamut) QV_CAMERA_CORRECTOR(C) QV_NEGATIVE_DENSITY(F) QV_CAMERA_CAST(F)   \
  QV_NEGATIVE_PRINT_OFF(X)

#define QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB(B, X, F, C, L)                                           \
  QV_NEGATIVE_BUFFERS(B) QV_NEGATIVE_CURVE(F) QV_NEGATIVE_CURVES_ACTIVE(F) QV_NEGATIVE_SCALE(L)    \
  X(int, inputGamut, inputGamut) QV_CAMERA_CORRECTOR_SIX(C) QV_NEGATIVE_DENSITY(F) QV_CAMERA_CAST(F) \
  QV_NEGATIVE_PRINT_OFF(X)

// The bleach kernel's own order: the bleach pivot and exponents before the
// curves switch, the normalisers after it; the filmic slope before Dmax;
// the camera stock before the print-off flag.
#define QV_FILM_VOZO_CUDA_OUT_BLEACH(B, X, F, C, L)                                                \
  QV_NEGATIVE_BUFFERS(B) QV_NEGATIVE_CURVE(F) QV_LAB_BLEACH_EXPONENTS(F) QV_NEGATIVE_CURVES_ACTIVE(F) \
  QV_LAB_BLEACH_NORMS(F) QV_NEGATIVE_SCALE(L) X(int, inputGamut, inputGamut) QV_CAMERA_CORRECTOR_SIX(C) \
  QV_NEGATIVE_DENSITY_BLEACH(F) QV_CAMERA_CAST(F) X(int, cameraStock, cameraStock) QV_NEGATIVE_PRINT_OFF(X)

// The kernels: the buffers and sizes, then the settings of their list packed
// into one argument (NegativeLaunch, negative.h).
#define QV_NEGATIVE_KERNEL_PARAMETERS                                                                  \
  const float* layerExposure QV_NEGATIVE_BUFFERS(QV_BUFFER_PARAM), QV_PACKED_SETTINGS(qv::film::NegativeLaunch, settings)
__global__ void film_vozo_cuda_out(QV_NEGATIVE_KERNEL_PARAMETERS);
__global__ void film_vozo_cuda_out_hue_chr_vib(QV_NEGATIVE_KERNEL_PARAMETERS);
__global__ void film_vozo_cuda_out_bleach(QV_NEGATIVE_KERNEL_PARAMETERS);

namespace qv::film {

cudaError_t film_vozo_cuda_out(const float* layerExposure QV_FILM_VOZO_CUDA_OUT(
    QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM));
cudaError_t film_vozo_cuda_out_hue_chr_vib(const float* layerExposure QV_FILM_VOZO_CUDA_OUT_HUE_CHR_VIB(
    QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM));
cudaError_t film_vozo_cuda_out_bleach(const float* layerExposure QV_FILM_VOZO_CUDA_OUT_BLEACH(
    QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM));

// The same, every setting taken from the record copy.
cudaError_t film_vozo_cuda_out(const float* layerExposure, float* frame, float* second, const float* alphaPlane,
                               const float* layerSilver, int width, int height, int channels,
                               const RenderSettings& settings);
cudaError_t film_vozo_cuda_out_hue_chr_vib(const float* layerExposure, float* frame, float* second,
                                           const float* alphaPlane, const float* layerSilver, int width, int height,
                                           int channels, const RenderSettings& settings);
cudaError_t film_vozo_cuda_out_bleach(const float* layerExposure, float* frame, float* second,
                                      const float* alphaPlane, const float* layerSilver, int width, int height,
                                      int channels, const RenderSettings& settings);

}  // namespace qv::film
