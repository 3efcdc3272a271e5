// Launch functions of the grain compositing kernels, the checks of their
// parameter lists against the record, the settings structs and the
// kernels' documented lengths, and the launch helpers.
#include "gpu/grain/composite_launch.h"

#include "gpu/common/geometry.h"
#include "gpu/common/helper_size.h"
#include "gpu/grain/composite.h"

namespace qv::grain {

namespace {

// Every record field exists and fits its parameter; every role exists in the
// stage's settings with the parameter's type.
namespace print_roles {
using Settings = film::PrintSettings;
QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_CHECK, QV_FIELD_SKIP,
                                             QV_LITERAL_ROLE_CHECK)
QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND_PRINT_STOCK(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP,
                                             QV_LITERAL_ROLE_CHECK)
QV_LIN_GRAIN_DISPLAY_ONLY_EXPAND(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP,
                                 QV_LITERAL_ROLE_CHECK)
}  // namespace print_roles
namespace negative_roles {
using Settings = NegativeFinishSettings;
QV_LIN_GRAIN_VOZO_BLEACH_EXPAND(QV_BUFFER_SKIP, QV_FIELD_CHECK, QV_FIELD_CHECK, QV_FIELD_SKIP, QV_LITERAL_ROLE_CHECK)
QV_LIN_GRAIN_VOZO_BLEACH_EXPAND(QV_BUFFER_SKIP, QV_STAGE_ROLE_CHECK, QV_FIELD_SKIP, QV_FIELD_SKIP,
                                QV_LITERAL_ROLE_CHECK)
}  // namespace negative_roles

#define QV_GRAIN_COUNT_CHECK(name, count) \
  static_assert(kernelParameterCount(::name) == count, #name " takes " #count " parameters");
QV_GRAIN_COUNT_CHECK(lin_grain_display_only_expand, 16)
QV_GRAIN_COUNT_CHECK(lin_grain_display_only_expand_Y, 16)
QV_GRAIN_COUNT_CHECK(lin_grain_display_only_expand_RGB, 15)
QV_GRAIN_COUNT_CHECK(lin_grain_display_only_expand_Y_RGB, 15)
QV_GRAIN_COUNT_CHECK(lin_grain_display_only_expand_print_stock, 42)
QV_GRAIN_COUNT_CHECK(lin_grain_display_only_expand_print_stock_Y, 42)
QV_GRAIN_COUNT_CHECK(lin_grain_display_only_expand_print_stock_RGB, 41)
QV_GRAIN_COUNT_CHECK(lin_grain_display_only_expand_print_stock_Y_RGB, 41)
QV_GRAIN_COUNT_CHECK(lin_grain_vozo_expand, 30)
QV_GRAIN_COUNT_CHECK(lin_grain_vozo_expand_Y, 30)
QV_GRAIN_COUNT_CHECK(lin_grain_vozo_expand_RGB, 29)
QV_GRAIN_COUNT_CHECK(lin_grain_vozo_expand_Y_RGB, 29)
QV_GRAIN_COUNT_CHECK(lin_grain_vozo_bleach_expand, 37)
QV_GRAIN_COUNT_CHECK(lin_grain_vozo_bleach_expand_Y, 37)
QV_GRAIN_COUNT_CHECK(lin_grain_vozo_bleach_expand_RGB, 36)
QV_GRAIN_COUNT_CHECK(lin_grain_vozo_bleach_expand_Y_RGB, 36)
#undef QV_GRAIN_COUNT_CHECK

}  // namespace

#define QV_GRAIN_COMPOSITE_LAUNCH(name, LIST)                                                                  \
  cudaError_t name(float* frame                                                                                 \
                       LIST(QV_BUFFER_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_FIELD_PARAM, QV_LITERAL_PARAM)) { \
    return launchPixels(::name, width, height,                                                                  \
                        frame LIST(QV_BUFFER_NAME, QV_FIELD_NAME, QV_FIELD_NAME, QV_FIELD_NAME, QV_LITERAL_NAME)); \
  }                                                                                                             \
  cudaError_t name(float* frame LIST(QV_BUFFER_PARAM, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_FIELD_SKIP, QV_LITERAL_PARAM), \
                   const RenderSettings& settings) {                                                            \
    return name(frame LIST(QV_BUFFER_NAME, QV_FIELD_ARG, QV_FIELD_ARG, QV_FIELD_ARG, QV_LITERAL_VALUE));        \
  }
QV_GRAIN_COMPOSITE_KERNELS(QV_GRAIN_COMPOSITE_LAUNCH)
#undef QV_GRAIN_COMPOSITE_LAUNCH

namespace {

using FourChannels = cudaError_t (*)(float*, const float*, const float*, const float*, const float*, int, int, int,
                                     const RenderSettings&);
using ThreeChannels = cudaError_t (*)(float*, const float*, const float*, const float*, int, int, int,
                                      const RenderSettings&);

// The four members of a family.
struct Family {
  FourChannels rgba, yRgba;
  ThreeChannels rgb, yRgb;
};

const Family kDisplayOnly{lin_grain_display_only_expand, lin_grain_display_only_expand_Y,
                          lin_grain_display_only_expand_RGB, lin_grain_display_only_expand_Y_RGB};
const Family kPrintStock{lin_grain_display_only_expand_print_stock, lin_grain_display_only_expand_print_stock_Y,
                         lin_grain_display_only_expand_print_stock_RGB,
                         lin_grain_display_only_expand_print_stock_Y_RGB};
const Family kVozo{lin_grain_vozo_expand, lin_grain_vozo_expand_Y, lin_grain_vozo_expand_RGB,
                   lin_grain_vozo_expand_Y_RGB};
const Family kVozoBleach{lin_grain_vozo_bleach_expand, lin_grain_vozo_bleach_expand_Y,
                         lin_grain_vozo_bleach_expand_RGB, lin_grain_vozo_bleach_expand_Y_RGB};

// What the planes hold and what the frame receives.
enum class Layout { Rgba, YRgba, Rgb, YRgb };

void launchMember(const Family& family, Layout layout, float* frame, const float* p0, const float* p1,
                  const float* p2, const float* alphaPlane, int sizeSelector, int channels,
                  const RenderSettings& settings) {
  const HelperSize size = helperSize(settings, sizeSelector);
  const int w = size.width, h = size.height;
  switch (layout) {
    case Layout::Rgba: family.rgba(frame, p0, p1, p2, alphaPlane, w, h, channels, settings); break;
    case Layout::YRgba: family.yRgba(frame, p0, p1, p2, alphaPlane, w, h, channels, settings); break;
    case Layout::Rgb: family.rgb(frame, p0, p1, p2, w, h, channels, settings); break;
    case Layout::YRgb: family.yRgb(frame, p0, p1, p2, w, h, channels, settings); break;
  }
}

// The display finish: the print-stock member with a print stock, else the
// display-only one. The bleach print applied its curves before the grain
// and applies no print gamma: its finish runs neither.
void launchDisplay(Layout layout, float* frame, const float* p0, const float* p1, const float* p2,
                   const float* alphaPlane, int sizeSelector, int channels, RenderSettings settings) {
  if (settings.printProfile == 0) {
    launchMember(kDisplayOnly, layout, frame, p0, p1, p2, alphaPlane, sizeSelector, channels, settings);
    return;
  }
  if (settings.printBleach) {
    settings.printCurvesActive = false;
    settings.printGammaActiveRed = settings.printGammaActiveGreen = settings.printGammaActiveBlue = false;
  }
  launchMember(kPrintStock, layout, frame, p0, p1, p2, alphaPlane, sizeSelector, channels, settings);
}

// The negative finish: the bleach member with the lab bleach, else the plain one.
void launchVozo(Layout layout, float* frame, const float* p0, const float* p1, const float* p2,
                const float* alphaPlane, int sizeSelector, int channels, const RenderSettings& settings) {
  launchMember(settings.lableachBypass ? kVozoBleach : kVozo, layout, frame, p0, p1, p2, alphaPlane, sizeSelector,
               channels, settings);
}

}  // namespace

void launch_grain_display_only_expand(float* frame, const float* redPlane, const float* greenPlane,
                                      const float* bluePlane, const float* alphaPlane, int sizeSelector,
                                      RenderSettings settings) {
  launchDisplay(Layout::Rgba, frame, redPlane, greenPlane, bluePlane, alphaPlane, sizeSelector,
                settings.componentCount, settings);
}

void launch_grain_display_only_expand_RGB(float* frame, const float* redPlane, const float* greenPlane,
                                          const float* bluePlane, int sizeSelector, RenderSettings settings) {
  launchDisplay(Layout::Rgb, frame, redPlane, greenPlane, bluePlane, nullptr, sizeSelector, settings.componentCount,
                settings);
}

void launch_grain_display_only_expand_Y(float* frame, const float* yPlane, const float* coPlane, const float* cgPlane,
                                        const float* alphaPlane, int sizeSelector, RenderSettings settings) {
  launchDisplay(Layout::YRgba, frame, yPlane, coPlane, cgPlane, alphaPlane, sizeSelector, settings.componentCount,
                settings);
}

void launch_grain_display_only_expand_Y_RGB(float* frame, const float* yPlane, const float* coPlane,
                                            const float* cgPlane, int sizeSelector, RenderSettings settings) {
  launchDisplay(Layout::YRgb, frame, yPlane, coPlane, cgPlane, nullptr, sizeSelector, settings.componentCount,
                settings);
}

void launch_grain_display_only_expand_n(float* frame, const float* redPlane, const float* greenPlane,
                                        const float* bluePlane, const float* alphaPlane, int sizeSelector,
                                        int channels, RenderSettings settings) {
  launchDisplay(Layout::Rgba, frame, redPlane, greenPlane, bluePlane, alphaPlane, sizeSelector, channels, settings);
}

void launch_grain_vozo_expand(float* frame, const float* redPlane, const float* greenPlane, const float* bluePlane,
                              const float* alphaPlane, int sizeSelector, RenderSettings settings) {
  launchVozo(Layout::Rgba, frame, redPlane, greenPlane, bluePlane, alphaPlane, sizeSelector, settings.componentCount,
             settings);
}

void launch_grain_vozo_expand_RGB(float* frame, const float* redPlane, const float* greenPlane,
                                  const float* bluePlane, int sizeSelector, RenderSettings settings) {
  launchVozo(Layout::Rgb, frame, redPlane, greenPlane, bluePlane, nullptr, sizeSelector, settings.componentCount,
             settings);
}

void launch_grain_vozo_expand_Y(float* frame, const float* yPlane, const float* coPlane, const float* cgPlane,
                                const float* alphaPlane, int sizeSelector, RenderSettings settings) {
  launchVozo(Layout::YRgba, frame, yPlane, coPlane, cgPlane, alphaPlane, sizeSelector, settings.componentCount,
             settings);
}

void launch_grain_vozo_expand_Y_RGB(float* frame, const float* yPlane, const float* coPlane, const float* cgPlane,
                                    int sizeSelector, RenderSettings settings) {
  launchVozo(Layout::YRgb, frame, yPlane, coPlane, cgPlane, nullptr, sizeSelector, settings.componentCount, settings);
}

void launch_grain_vozo_expand_n(float* frame, const float* redPlane, const float* greenPlane, const float* bluePlane,
                                const float* alphaPlane, int sizeSelector, int channels, RenderSettings settings) {
  launchVozo(Layout::Rgba, frame, redPlane, greenPlane, bluePlane, alphaPlane, sizeSelector, channels, settings);
}

}  // namespace qv::grain
