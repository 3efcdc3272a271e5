#pragma once
// Launch side of the print output kernels (print.cu), their parameter lists,
// and the kernels.
//
//   kernel                                parameters   runs
//   film_print_cuda_out_pfe_display       13           display adaptation and encoding only
//   film_print_cuda_out_pfe               223          the print stock, corrector without six-colour
//   film_print_cuda_out_hue_chr_vib_pfe   255          with the six-colour sliders
//   film_print_cuda_out_bleach_pfe        260          with the bleach overlay, no print gamma
//
// Each list below is a kernel's parameters after the first (frame), in
// order, as entries of output_fields.h: the film model's runs
// (model_fields.def), the corrector's (corrector_fields.def) and the
// kernels' own settings. Every launch function exists in two
// forms: with the kernel's own parameter list, and with the buffers, sizes
// and a RenderSettings copy, from which it takes every other argument. Both
// run the kernel on the current device's default stream in 32 x 32 blocks
// over width x height (on the cpu back-end a thread a row,
// qv::launchPixelRows) and return the launch status.
//
// The kernels themselves take the buffers and sizes and, in place of the
// rest of the list, one PrintLaunch or DisplayOnlyLaunch (print.h) that the
// launch function packs from it on the host, once per launch.
//
// Buffers: frame holds the print's AWG4 linear input and receives the
// display values; second receives them too; `channels` floats per pixel (3 or
// 4). With 4 the frame's fourth float is copied to second.
#include "device/compat.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/film/corrector_fields.h"
#include "gpu/film/model_fields.h"
#include "gpu/film/output_fields.h"
#include "gpu/film/print.h"

// Positions 2-5.
#define QV_PRINT_BUFFERS(B) B(float*, second) B(int, width) B(int, height) B(int, channels)

// Positions 17-20 and 22-27: the gamma pivot (read by no kernel) and
// exponents, their normalisers and flags.
#define QV_PRINT_GAMMA(X) X(float, gammaPivot, printGammaPivot) QV_FILM_TRIPLE(X, gamma, printGamma)
#define QV_PRINT_GAMMA_NORMS(X) QV_FILM_TRIPLE(X, gammaNorm, printGammaNorm)
#define QV_PRINT_GAMMA_ACTIVE(X)                                                                  \
  X(bool, gammaActive[0], printGammaActiveRed) X(bool, gammaActive[1], printGammaActiveGreen)   \
  X(bool, gammaActive[2], printGammaActiveBlue)

#define QV_PRINT_BLACK(X) QV_FILM_TRIPLE(X, black, printBlack)
#define QV_PRINT_LIGHT(X) QV_FILM_TRIPLE(X, light, printerLight)
#define QV_PRINT_DISPLAY(X) X(int, displayGamut, outputDisplayGamut) X(float, peakNits, displayPeakNits)

// After the grey pivot: black, filmic, display and printer lights (10).
#define QV_PRINT_RANGE(X)                                                                         \
  QV_PRINT_BLACK(X) X(float, filmicPivot, printFilmicPivot) X(float, filmicSlope, printFilmicSlope) \
  QV_PRINT_DISPLAY(X) QV_PRINT_LIGHT(X)

#define QV_PRINT_PROFILE_AND_SATURATION(X) X(int, profile, printProfile) X(float, saturation, printSaturation)

#define QV_FILM_PRINT_CUDA_OUT_PFE(B, X, F, C, L)                                                \
  QV_PRINT_BUFFERS(B) QV_PRINT_CURVE(F) QV_PRINT_GAMMA(X) QV_PRINT_CURVES_ACTIVE(F)              \
  QV_PRINT_GAMMA_NORMS(X) QV_PRINT_GAMMA_ACTIVE(X) QV_PRINT_CORRECTOR(C) QV_PRINT_MID_GREY(F)    \
  QV_PRINT_RANGE(X) QV_PRINT_CAST(F) QV_PRINT_PROFILE_AND_SATURATION(X)

#define QV_FILM_PRINT_CUDA_OUT_HUE_CHR_VIB_PFE(B, X, F, C, L)                                    \
  QV_PRINT_BUFFERS(B) QV_PRINT_CURVE(F) QV_PRINT_GAMMA(X) QV_PRINT_CURVES_ACTIVE(F)              \
  QV_PRINT_GAMMA_NORMS(X) QV_PRINT_GAMMA_ACTIVE(X) QV_PRINT_CORRECTOR_SIX(C) QV_PRINT_MID_GREY(F) \
  QV_PRINT_RANGE(X) QV_PRINT_CAST(F) QV_PRINT_PROFILE_AND_SATURATION(X)

// The bleach kernel: the bleach pivot, exponents and normalisers where the
// others take the gamma flags, and the negative bypass before the profile.
#define QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE(B, X, F, C, L)                                         \
  QV_PRINT_BUFFERS(B) QV_PRINT_CURVE(F) QV_PRINT_GAMMA(X) QV_PRINT_CURVES_ACTIVE(F)              \
  QV_PRINT_GAMMA_NORMS(X) QV_PRINT_BLEACH_EXPONENTS(F) QV_PRINT_BLEACH_NORMS(F)                  \
  QV_PRINT_CORRECTOR_SIX(C) QV_PRINT_MID_GREY(F) QV_PRINT_RANGE(X) QV_PRINT_CAST(F)              \
  X(bool, negativeBypass, vozoBypass) QV_PRINT_PROFILE_AND_SATURATION(X)

#define QV_FILM_PRINT_CUDA_OUT_PFE_DISPLAY(B, X, F, C, L) \
  QV_PRINT_BUFFERS(B) QV_PRINT_BLACK(X) QV_PRINT_LIGHT(X) QV_PRINT_DISPLAY(X)

// The kernels: the buffers and sizes, then the settings of their list packed
// into one argument (PrintLaunch, or DisplayOnlyLaunch for the display-only
// kernel; print.h).
#define QV_PRINT_KERNEL_PARAMETERS(Packed) \
  float* frame QV_PRINT_BUFFERS(QV_BUFFER_PARAM), QV_PACKED_SETTINGS(qv::film::Packed, settings)
__global__ void film_print_cuda_out_pfe_display(QV_PRINT_KERNEL_PARAMETERS(DisplayOnlyLaunch));
__global__ void film_print_cuda_out_pfe(QV_PRINT_KERNEL_PARAMETERS(PrintLaunch));
__global__ void film_print_cuda_out_hue_chr_vib_pfe(QV_PRINT_KERNEL_PARAMETERS(PrintLaunch));
__global__ void film_print_cuda_out_bleach_pfe(QV_PRINT_KERNEL_PARAMETERS(PrintLaunch));

namespace qv::film {

cudaError_t film_print_cuda_out_pfe_display(float* frame QV_FILM_PRINT_CUDA_OUT_PFE_DISPLAY(
    QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM));
cudaError_t film_print_cuda_out_pfe(float* frame QV_FILM_PRINT_CUDA_OUT_PFE(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM));
cudaError_t film_print_cuda_out_hue_chr_vib_pfe(float* frame QV_FILM_PRINT_CUDA_OUT_HUE_CHR_VIB_PFE(
    QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM));
cudaError_t film_print_cuda_out_bleach_pfe(float* frame QV_FILM_PRINT_CUDA_OUT_BLEACH_PFE(
    QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM));

// The same, every setting taken from the record copy.
cudaError_t film_print_cuda_out_pfe_display(float* frame, float* second, int width, int height, int channels,
                                            const RenderSettings& settings);
cudaError_t film_print_cuda_out_pfe(float* frame, float* second, int width, int height, int channels,
                                    const RenderSettings& settings);
cudaError_t film_print_cuda_out_hue_chr_vib_pfe(float* frame, float* second, int width, int height, int channels,
                                                const RenderSettings& settings);
cudaError_t film_print_cuda_out_bleach_pfe(float* frame, float* second, int width, int height, int channels,
                                           const RenderSettings& settings);

}  // namespace qv::film
