#pragma once
// Launch side of the film output kernels cut around the grain (output.cu),
// their parameter lists, the kernels, and the two launch helpers with their
// three-channel twins.
//
//   kernel                                              parameters   stage
//   lin_grain_rangecompress                             308          negative to planes, corrector
//   lin_grain_hue_chr_vib_lin_rangecompress             340            with the six-colour sliders
//   lin_grain_display                                   327          negative to frame (AWG4 linear)
//   lin_grain_display_hue_chr_vib                       359            with the six-colour sliders
//   lin_grain_display_bleach                            367            with the lab bleach
//   lin_grain_display_custom_rangecompress_display      193          print to planes
//   lin_grain_display_hue_chr_vib_rangecompress_display 225            with the six-colour sliders
//   lin_grain_display_bleach_rangecompress_display      247            with the print bleach
//   lin_grain_display_rangecompress_display             9            display adaptation to planes
//
// Each list below is a kernel's parameters after the first, in order, as
// entries of gpu/film/output_fields.h (the film model's runs, the
// corrector's, the stages' own settings and literals). Every kernel launch
// function exists in two forms: with the kernel's own parameter list, and
// with the buffers, sizes and a RenderSettings copy, from which it takes
// every other argument. Both run the kernel on the current device's default
// stream in 32 x 32 blocks over width x height and return the launch status.
//
// Buffers: layerExposure and layerSilver hold three floats a pixel; the
// frame `channels` floats a pixel (3 or 4); the grain planes and alphaPlane
// one float a pixel, index y * width + x. The negative-to-frame kernels
// write the frame's first three floats and, with 4 channels, alphaPlane as
// the fourth; the print kernels only read the frame and, with 4 channels,
// copy its fourth float to alphaPlane; with 3 channels alphaPlane is not
// touched.
#include "device/compat.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/film/corrector_fields.h"
#include "gpu/film/model.h"
#include "gpu/film/model_fields.h"
#include "gpu/film/output_fields.h"

// ---- Parameter lists

#define QV_GRAIN_SCALE(L) L(float, developmentScale, developmentScale, ::qv::film::kDevelopmentScale)

// After layerExposure: the frame (not touched), the planes, the silver layer
// and the sizes.
#define QV_GRAIN_RANGECOMPRESS_BUFFERS(B)                                                        \
  B(float*, frame) B(float*, redPlane) B(float*, greenPlane) B(float*, bluePlane)                \
  B(const float*, layerSilver) B(int, width) B(int, height) B(int, channels)

#define QV_LIN_GRAIN_RANGECOMPRESS(B, X, F, C, L) \
  QV_GRAIN_RANGECOMPRESS_BUFFERS(B) QV_GRAIN_SCALE(L) QV_CAMERA_CORRECTOR(C) QV_CAMERA_CAST(F)

#define QV_LIN_GRAIN_HUE_CHR_VIB_LIN_RANGECOMPRESS(B, X, F, C, L) \
  QV_GRAIN_RANGECOMPRESS_BUFFERS(B) QV_GRAIN_SCALE(L) QV_CAMERA_CORRECTOR_SIX(C) QV_CAMERA_CAST(F)

// After layerExposure: the frame, the alpha plane, the silver layer, sizes.
#define QV_GRAIN_NEGATIVE_BUFFERS(B)                                                             \
  B(float*, frame) B(const float*, alphaPlane) B(const float*, layerSilver) B(int, width)        \
  B(int, height) B(int, channels)

#define QV_LIN_GRAIN_DISPLAY(B, X, F, C, L)                                                       \
  QV_GRAIN_NEGATIVE_BUFFERS(B) QV_NEGATIVE_CURVE(F) QV_NEGATIVE_CURVES_ACTIVE(F) QV_GRAIN_SCALE(L) \
  QV_CAMERA_CORRECTOR(C) QV_NEGATIVE_DENSITY(F) QV_CAMERA_CAST(F)

#define QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB(B, X, F, C, L)                                           \
  QV_GRAIN_NEGATIVE_BUFFERS(B) QV_NEGATIVE_CURVE(F) QV_NEGATIVE_CURVES_ACTIVE(F) QV_GRAIN_SCALE(L) \
  QV_CAMERA_CORRECTOR_SIX(C) QV_NEGATIVE_DENSITY(F) QV_CAMERA_CAST(F)

// The bleach kernel's own order, as its twin's: the bleach pivot and
// exponents before the curves switch, the normalisers after it, the filmic
// slope before Dmax, the camera stock last.
#define QV_LIN_GRAIN_DISPLAY_BLEACH(B, X, F, C, L)                                                \
  QV_GRAIN_NEGATIVE_BUFFERS(B) QV_NEGATIVE_CURVE(F) QV_LAB_BLEACH_EXPONENTS(F)                     \
  QV_NEGATIVE_CURVES_ACTIVE(F) QV_LAB_BLEACH_NORMS(F) QV_GRAIN_SCALE(L) QV_CAMERA_CORRECTOR_SIX(C) \
  QV_NEGATIVE_DENSITY_BLEACH(F) QV_CAMERA_CAST(F) X(int, cameraStock, cameraStock)

// After the frame: the planes, the alpha plane and the sizes.
#define QV_GRAIN_PRINT_BUFFERS(B)                                                                \
  B(float*, redPlane) B(float*, greenPlane) B(float*, bluePlane) B(float*, alphaPlane)           \
  B(int, width) B(int, height) B(int, channels)

#define QV_GRAIN_PRINT_TAIL(X) X(float, peakNits, displayPeakNits) X(float, saturation, printSaturation)

#define QV_LIN_GRAIN_DISPLAY_CUSTOM_RANGECOMPRESS_DISPLAY(B, X, F, C, L) \
  QV_GRAIN_PRINT_BUFFERS(B) QV_PRINT_CORRECTOR(C) QV_PRINT_CAST(F) QV_GRAIN_PRINT_TAIL(X)

#define QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB_RANGECOMPRESS_DISPLAY(B, X, F, C, L) \
  QV_GRAIN_PRINT_BUFFERS(B) QV_PRINT_CORRECTOR_SIX(C) QV_PRINT_CAST(F) QV_GRAIN_PRINT_TAIL(X)

// The bleach kernel: the print curve with the grey pivot between the
// midtones and the highlight pivot, its switch, the bleach pivot (read by
// no kernel), exponents and normalisers; the negative bypass and the print
// profile (carried, not read) before the tail.
#define QV_GRAIN_PRINT_CURVE_WITH_GREY(F)                                                         \
  F(float, curve.toePivot, printCurveShadowPivot) QV_FILM_TRIPLE(F, curve.toe, printCurveShadow)  \
  QV_FILM_TRIPLE(F, curve.knee, printCurveMidtone) QV_PRINT_MID_GREY(F)                           \
  F(float, curve.shoulderPivot, printCurveHighlightPivot) QV_FILM_TRIPLE(F, curve.shoulder, printCurveHighlight)

#define QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY(B, X, F, C, L)                          \
  QV_GRAIN_PRINT_BUFFERS(B) QV_GRAIN_PRINT_CURVE_WITH_GREY(F) QV_PRINT_CURVES_ACTIVE(F)            \
  QV_PRINT_BLEACH_EXPONENTS(F) QV_PRINT_BLEACH_NORMS(F) QV_PRINT_CORRECTOR_SIX(C) QV_PRINT_CAST(F)  \
  X(bool, negativeBypass, vozoBypass) X(int, profile, printProfile) QV_GRAIN_PRINT_TAIL(X)

#define QV_LIN_GRAIN_DISPLAY_RANGECOMPRESS_DISPLAY(B, X, F, C, L) \
  QV_GRAIN_PRINT_BUFFERS(B) X(float, peakNits, displayPeakNits)

// ---- Kernels (output.cu)

#define QV_GRAIN_OUTPUT_PARAMS(LIST) \
  LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)

__global__ void lin_grain_rangecompress(const float* layerExposure QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_RANGECOMPRESS));
__global__ void lin_grain_hue_chr_vib_lin_rangecompress(
    const float* layerExposure QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_HUE_CHR_VIB_LIN_RANGECOMPRESS));
__global__ void lin_grain_display(const float* layerExposure QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_DISPLAY));
__global__ void lin_grain_display_hue_chr_vib(
    const float* layerExposure QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB));
__global__ void lin_grain_display_bleach(const float* layerExposure QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_DISPLAY_BLEACH));
__global__ void lin_grain_display_custom_rangecompress_display(
    const float* frame QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_DISPLAY_CUSTOM_RANGECOMPRESS_DISPLAY));
__global__ void lin_grain_display_hue_chr_vib_rangecompress_display(
    const float* frame QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB_RANGECOMPRESS_DISPLAY));
__global__ void lin_grain_display_bleach_rangecompress_display(
    const float* frame QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY));
__global__ void lin_grain_display_rangecompress_display(
    const float* frame QV_GRAIN_OUTPUT_PARAMS(QV_LIN_GRAIN_DISPLAY_RANGECOMPRESS_DISPLAY));

namespace qv::grain {

// ---- Kernel launch functions

// The negative kernels: the kernel's parameters, or the buffers, sizes and
// a record copy.
#define QV_GRAIN_NEGATIVE_LAUNCH_DECL(name, LIST)                                                   \
  cudaError_t name(const float* layerExposure QV_GRAIN_OUTPUT_PARAMS(LIST));                        \
  cudaError_t name(const float* layerExposure LIST(QV_BUFFER_PARAM, QV_FIELD_SKIP, QV_FIELD_SKIP,    \
                                                    QV_FIELD_SKIP, QV_LITERAL_SKIP_PARAM),          \
                   const RenderSettings& settings);
#define QV_GRAIN_PRINT_LAUNCH_DECL(name, LIST)                                                      \
  cudaError_t name(const float* frame QV_GRAIN_OUTPUT_PARAMS(LIST));                                \
  cudaError_t name(const float* frame LIST(QV_BUFFER_PARAM, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_FIELD_SKIP, \
                                            QV_LITERAL_SKIP_PARAM),                                 \
                   const RenderSettings& settings);
#define QV_LITERAL_SKIP_PARAM(Type, role, name, value)

QV_GRAIN_NEGATIVE_LAUNCH_DECL(lin_grain_rangecompress, QV_LIN_GRAIN_RANGECOMPRESS)
QV_GRAIN_NEGATIVE_LAUNCH_DECL(lin_grain_hue_chr_vib_lin_rangecompress, QV_LIN_GRAIN_HUE_CHR_VIB_LIN_RANGECOMPRESS)
QV_GRAIN_NEGATIVE_LAUNCH_DECL(lin_grain_display, QV_LIN_GRAIN_DISPLAY)
QV_GRAIN_NEGATIVE_LAUNCH_DECL(lin_grain_display_hue_chr_vib, QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB)
QV_GRAIN_NEGATIVE_LAUNCH_DECL(lin_grain_display_bleach, QV_LIN_GRAIN_DISPLAY_BLEACH)
QV_GRAIN_PRINT_LAUNCH_DECL(lin_grain_display_custom_rangecompress_display,
                           QV_LIN_GRAIN_DISPLAY_CUSTOM_RANGECOMPRESS_DISPLAY)
QV_GRAIN_PRINT_LAUNCH_DECL(lin_grain_display_hue_chr_vib_rangecompress_display,
                           QV_LIN_GRAIN_DISPLAY_HUE_CHR_VIB_RANGECOMPRESS_DISPLAY)
QV_GRAIN_PRINT_LAUNCH_DECL(lin_grain_display_bleach_rangecompress_display,
                           QV_LIN_GRAIN_DISPLAY_BLEACH_RANGECOMPRESS_DISPLAY)
QV_GRAIN_PRINT_LAUNCH_DECL(lin_grain_display_rangecompress_display, QV_LIN_GRAIN_DISPLAY_RANGECOMPRESS_DISPLAY)
#undef QV_GRAIN_NEGATIVE_LAUNCH_DECL
#undef QV_GRAIN_PRINT_LAUNCH_DECL

// ---- Launch helpers

// The negative of a frame as grain planes, for grain in the linear gamut
// with the print stage off: the film development (always, whatever
// vozoBypass says), then lin_grain_hue_chr_vib_lin_rangecompress when a
// camera corrector attribute is active or lableachBypass is set (the
// corrector form of the bleach negative output), else
// lin_grain_rangecompress. The
// planes receive the range-compressed AWG4 colour before the negative's
// curve; with 4 channels alphaPlane receives the frame's fourth values
// (the _RGB form has no alpha plane and reads three floats a pixel).
// sizeSelector 1 works on frameWidth x frameHeight, any other value on
// targetWidth x targetHeight. The frame and second serve the development
// as scratch when a diffusion control is active.
void launch_film_lab_grain_rangecompress(float* frame, float* second, float* redPlane, float* greenPlane,
                                         float* bluePlane, float* alphaPlane, int sizeSelector, int channels,
                                         RenderSettings settings);
void launch_film_lab_grain_rangecompress_RGB(float* frame, float* second, float* redPlane, float* greenPlane,
                                             float* bluePlane, int sizeSelector, int channels,
                                             RenderSettings settings);

// The film look of a frame as grain planes, for grain on the print: the
// development and one negative kernel writing the AWG4 linear negative
// into the frame (or, with vozoBypass, the frame converted to AWG4 by
// film_lab_init_pfe), then one print kernel writing the planes and, with 4
// channels, the frame's fourth values into alphaPlane. Kernel choices,
// first match wins: negative lin_grain_display_bleach (lableachBypass),
// lin_grain_display_hue_chr_vib (a camera corrector attribute),
// lin_grain_display; print lin_grain_display_rangecompress_display
// (printProfile 0), lin_grain_display_bleach_rangecompress_display
// (printBleach), lin_grain_display_hue_chr_vib_rangecompress_display (a
// print corrector attribute), lin_grain_display_custom_rangecompress_display.
// The print kernel runs whatever printBypass says.
//
// The _RGB form keeps its own alpha plane, allocated first and freed last.
// With 4 channels the development begins with film_lab_init, which keeps the
// frame's fourth values in that plane, so the negative kernel writes them
// back (with 3 channels it begins with film_lab_init_RGB and no plane is
// touched).
//
// Failures: a failed allocation throws std::bad_alloc before any kernel
// runs; a device sum of the development that fails throws what it throws.
// Either way every buffer the helper allocated is freed, no output kernel
// runs and the exception passes on. Launch statuses are left to the
// caller's check of the device's last error.
void launch_film_lab_grain_display(float* frame, float* second, float* redPlane, float* greenPlane,
                                   float* bluePlane, float* alphaPlane, int sizeSelector, int channels,
                                   RenderSettings settings);
void launch_film_lab_grain_display_RGB(float* frame, float* second, float* redPlane, float* greenPlane,
                                       float* bluePlane, int sizeSelector, int channels, RenderSettings settings);

}  // namespace qv::grain
