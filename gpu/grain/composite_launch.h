#pragma once
// Launch side of the grain compositing kernels (composite.cu): their
// parameter lists, the kernels, their launch functions and the launch
// helpers of the render pipelines.
//
//   kernels (the _Y members read Y, Co, Cg planes;       parameters
//   the _RGB members write three floats and take no      RGBA / RGB
//   alpha plane)
//   lin_grain_display_only_expand[_Y][_RGB]              16 / 15
//   lin_grain_display_only_expand_print_stock[_Y][_RGB]  42 / 41
//   lin_grain_vozo_expand[_Y][_RGB]                      30 / 29
//   lin_grain_vozo_bleach_expand[_Y][_RGB]               37 / 36
//
// Each list below is a kernel's parameters after the first (frame), in
// order, as entries of gpu/film/output_fields.h; a _Y member takes the list
// of its plain member. Every kernel launch function exists in two forms: with
// the kernel's own parameter list, and with the buffers, sizes and a
// RenderSettings copy, from which it takes every other argument. Both run the
// kernel on the current device's default stream in 32 x 32 blocks over
// width x height and return the launch status.
//
// Buffers: three grain planes of width x height floats (index y * width + x)
// and, for the RGBA members, the alpha plane; the frame receives `channels`
// floats per pixel at (y * width + x) * channels: the three colour values
// and, when channels is 4 and the member has an alpha plane, the plane's
// value as the fourth. Nothing else of the frame is written; it is never read.
#include "device/compat.h"
#include "gpu/common/RenderSettings.h"
#include "gpu/film/model_fields.h"
#include "gpu/film/output_fields.h"
#include "gpu/film/print_launch.h"

// Positions 2-8 (RGBA) or 2-7 (RGB).
#define QV_GRAIN_PLANES(B) B(const float*, redPlane) B(const float*, greenPlane) B(const float*, bluePlane)
#define QV_GRAIN_SIZES(B) B(int, width) B(int, height) B(int, channels)
#define QV_GRAIN_BUFFERS_RGBA(B) QV_GRAIN_PLANES(B) B(const float*, alphaPlane) QV_GRAIN_SIZES(B)
#define QV_GRAIN_BUFFERS_RGB(B) QV_GRAIN_PLANES(B) QV_GRAIN_SIZES(B)

// The settings after the buffers, in each family's order.
#define QV_GRAIN_DISPLAY_ONLY_SETTINGS(X, F) QV_PRINT_BLACK(X) QV_PRINT_DISPLAY(X) QV_PRINT_LIGHT(X)

#define QV_GRAIN_PRINT_STOCK_SETTINGS(X, F)                                                          \
  QV_PRINT_CURVE(F) QV_PRINT_GAMMA(X) QV_PRINT_CURVES_ACTIVE(F) QV_PRINT_GAMMA_NORMS(X)              \
  QV_PRINT_GAMMA_ACTIVE(X) QV_PRINT_MID_GREY(F) QV_PRINT_RANGE(X) X(int, profile, printProfile)

#define QV_GRAIN_VOZO_HEAD(X, F) X(int, inputGamut, inputGamut) QV_NEGATIVE_CURVE(F) QV_NEGATIVE_CURVES_ACTIVE(F)

#define QV_GRAIN_VOZO_SETTINGS(X, F) QV_GRAIN_VOZO_HEAD(X, F) QV_NEGATIVE_DENSITY(F)

// The bleach members: the grey pivot before the bleach run (its pivot read by
// no kernel), then Dmin, filmic pivot, Dmax and slope.
#define QV_GRAIN_VOZO_BLEACH_SETTINGS(X, F)                                                          \
  QV_GRAIN_VOZO_HEAD(X, F) F(float, curve.grey, vozoMidGrey) QV_LAB_BLEACH_EXPONENTS(F)              \
  QV_LAB_BLEACH_NORMS(F) QV_FILM_TRIPLE(F, density.dmin, vozoDmin) F(float, density.pivot, vozoFilmicPivot) \
  QV_FILM_TRIPLE(F, density.dmax, vozoDmax) F(float, density.slope, vozoFilmicSlope)

#define QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND(B, X, F, C, L) QV_GRAIN_BUFFERS_RGBA(B) QV_GRAIN_DISPLAY_ONLY_SETTINGS(X, F)
#define QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_RGB(B, X, F, C, L) QV_GRAIN_BUFFERS_RGB(B) QV_GRAIN_DISPLAY_ONLY_SETTINGS(X, F)
#define QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK(B, X, F, C, L) \
  QV_GRAIN_BUFFERS_RGBA(B) QV_GRAIN_PRINT_STOCK_SETTINGS(X, F)
#define QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK_RGB(B, X, F, C, L) \
  QV_GRAIN_BUFFERS_RGB(B) QV_GRAIN_PRINT_STOCK_SETTINGS(X, F)
#define QV_LIN_GRAIN_VOZO_EXPAND(B, X, F, C, L) QV_GRAIN_BUFFERS_RGBA(B) QV_GRAIN_VOZO_SETTINGS(X, F)
#define QV_LIN_GRAIN_VOZO_EXPAND_RGB(B, X, F, C, L) QV_GRAIN_BUFFERS_RGB(B) QV_GRAIN_VOZO_SETTINGS(X, F)
#define QV_LIN_GRAIN_VOZO_BLEACH_EXPAND(B, X, F, C, L) QV_GRAIN_BUFFERS_RGBA(B) QV_GRAIN_VOZO_BLEACH_SETTINGS(X, F)
#define QV_LIN_GRAIN_VOZO_BLEACH_EXPAND_RGB(B, X, F, C, L) QV_GRAIN_BUFFERS_RGB(B) QV_GRAIN_VOZO_BLEACH_SETTINGS(X, F)

// The sixteen kernels: (kernel, its list) of every member, RGBA ones first.
#define QV_GRAIN_COMPOSITE_KERNELS(K)                                                                   \
  K(lin_grain_display_only_expand, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND)                                    \
  K(lin_grain_display_only_expand_Y, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND)                                  \
  K(lin_grain_display_only_expand_print_stock, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK)            \
  K(lin_grain_display_only_expand_print_stock_Y, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK)          \
  K(lin_grain_vozo_expand, QV_LIN_GRAIN_VOZO_EXPAND)                                                    \
  K(lin_grain_vozo_expand_Y, QV_LIN_GRAIN_VOZO_EXPAND)                                                  \
  K(lin_grain_vozo_bleach_expand, QV_LIN_GRAIN_VOZO_BLEACH_EXPAND)                                      \
  K(lin_grain_vozo_bleach_expand_Y, QV_LIN_GRAIN_VOZO_BLEACH_EXPAND)                                    \
  K(lin_grain_display_only_expand_RGB, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_RGB)                            \
  K(lin_grain_display_only_expand_Y_RGB, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_RGB)                          \
  K(lin_grain_display_only_expand_print_stock_RGB, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK_RGB)    \
  K(lin_grain_display_only_expand_print_stock_Y_RGB, QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK_RGB)  \
  K(lin_grain_vozo_expand_RGB, QV_LIN_GRAIN_VOZO_EXPAND_RGB)                                            \
  K(lin_grain_vozo_expand_Y_RGB, QV_LIN_GRAIN_VOZO_EXPAND_RGB)                                          \
  K(lin_grain_vozo_bleach_expand_RGB, QV_LIN_GRAIN_VOZO_BLEACH_EXPAND_RGB)                              \
  K(lin_grain_vozo_bleach_expand_Y_RGB, QV_LIN_GRAIN_VOZO_BLEACH_EXPAND_RGB)

// The kernels.
#define QV_GRAIN_COMPOSITE_DECLARE(name, LIST) \
  __global__ void name(float* frame LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM));
QV_GRAIN_COMPOSITE_KERNELS(QV_GRAIN_COMPOSITE_DECLARE)
#undef QV_GRAIN_COMPOSITE_DECLARE

namespace qv::grain {

// The kernels' launch functions, in both forms.
#define QV_GRAIN_COMPOSITE_DECLARE(name, LIST)                                                                 \
  cudaError_t name(float* frame LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)); \
  cudaError_t name(float* frame LIST(QV_BUFFER_PARAM, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_PARAM), \
                   const RenderSettings& settings);
QV_GRAIN_COMPOSITE_KERNELS(QV_GRAIN_COMPOSITE_DECLARE)
#undef QV_GRAIN_COMPOSITE_DECLARE

// Launch helpers of the render pipelines. Each works on frameWidth x
// frameHeight when sizeSelector is 1 and on targetWidth x targetHeight for
// any other value, writes componentCount floats per pixel (the _n helpers:
// their `channels`), and launches one kernel on the current device's default
// stream without waiting:
//   display-only helpers: the print-stock member when printProfile is not 0,
//     else the display-only member;
//   negative helpers: the bleach member when lableachBypass is set, else the
//     plain member.
// With the print bleach (and a print stock), the print stage before the grain
// has already run the print curves and runs no print gamma: the helpers pass
// the print-stock member its gamma and curve switches off, so that the finish
// after grain is the bleach print's.
// The four-channel helpers are for four-channel frames (or channels 4);
// called with 3 they write three floats per pixel and no alpha.
void launch_grain_display_only_expand(float* frame, const float* redPlane, const float* greenPlane,
                                      const float* bluePlane, const float* alphaPlane, int sizeSelector,
                                      RenderSettings settings);
void launch_grain_display_only_expand_RGB(float* frame, const float* redPlane, const float* greenPlane,
                                          const float* bluePlane, int sizeSelector, RenderSettings settings);
void launch_grain_display_only_expand_Y(float* frame, const float* yPlane, const float* coPlane, const float* cgPlane,
                                        const float* alphaPlane, int sizeSelector, RenderSettings settings);
void launch_grain_display_only_expand_Y_RGB(float* frame, const float* yPlane, const float* coPlane,
                                            const float* cgPlane, int sizeSelector, RenderSettings settings);
void launch_grain_display_only_expand_n(float* frame, const float* redPlane, const float* greenPlane,
                                        const float* bluePlane, const float* alphaPlane, int sizeSelector,
                                        int channels, RenderSettings settings);
void launch_grain_vozo_expand(float* frame, const float* redPlane, const float* greenPlane, const float* bluePlane,
                              const float* alphaPlane, int sizeSelector, RenderSettings settings);
void launch_grain_vozo_expand_RGB(float* frame, const float* redPlane, const float* greenPlane,
                                  const float* bluePlane, int sizeSelector, RenderSettings settings);
void launch_grain_vozo_expand_Y(float* frame, const float* yPlane, const float* coPlane, const float* cgPlane,
                                const float* alphaPlane, int sizeSelector, RenderSettings settings);
void launch_grain_vozo_expand_Y_RGB(float* frame, const float* yPlane, const float* coPlane, const float* cgPlane,
                                    int sizeSelector, RenderSettings settings);
void launch_grain_vozo_expand_n(float* frame, const float* redPlane, const float* greenPlane, const float* bluePlane,
                                const float* alphaPlane, int sizeSelector, int channels, RenderSettings settings);

}  // namespace qv::grain
