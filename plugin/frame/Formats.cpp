#include "plugin/frame/Formats.h"

#include <cmath>

namespace qv {

namespace {
// Options 2 to 35, in order. Several option hints name other pixel aspects;
// the formats themselves are all square.
constexpr FormatSize kFixedFormats[] = {
    {2048, 1080, 1.0}, {1998, 1080, 1.0}, {2048, 858, 1.0},  {4096, 2160, 1.0}, {3996, 2160, 1.0},
    {4096, 1716, 1.0}, {1828, 1332, 1.0}, {1828, 1556, 1.0}, {3656, 2664, 1.0}, {3656, 3112, 1.0},
    {2048, 1556, 1.0}, {4096, 3112, 1.0}, {2048, 1152, 1.0}, {4096, 2304, 1.0}, {2048, 1024, 1.0},
    {4096, 2048, 1.0}, {1920, 1080, 1.0}, {3840, 2160, 1.0}, {7680, 4320, 1.0}, {1440, 1080, 1.0},
    {1280, 1080, 1.0}, {1280, 720, 1.0},  {960, 720, 1.0},   {720, 486, 1.0},   {720, 540, 1.0},
    {720, 486, 1.0},   {720, 576, 1.0},   {768, 576, 1.0},   {720, 576, 1.0},   {648, 486, 1.0},
    {640, 480, 1.0},   {720, 480, 1.0},   {352, 240, 1.0},   {320, 240, 1.0},
};
static_assert(sizeof(kFixedFormats) / sizeof(kFixedFormats[0]) == kLastFixedFormat - kFirstFixedFormat + 1,
              "one size for every fixed format");

// Truncation toward zero of a host's double extent; anything not finite or
// out of int range counts as 0.
int truncated(double extent) {
  if (!(std::fabs(extent) < 2147483647.0)) return 0;
  return static_cast<int>(extent);
}
}  // namespace

const FormatSize* fixedFormat(int index) {
  if (index < kFirstFixedFormat || index > kLastFixedFormat) return nullptr;
  return &kFixedFormats[index - kFirstFixedFormat];
}

void getFormatSize(int index, int& width, int& height, double& pixelAspect) {
  if (const FormatSize* f = fixedFormat(index)) {
    width = f->width;
    height = f->height;
    pixelAspect = f->pixelAspect;
  }
}

bool regionSizeOf(int format, int frameWidth, int frameHeight, int& width, int& height) {
  if (format == kFormatTimeline) {
    width = frameWidth;
    height = frameHeight;
    return true;
  }
  if (const FormatSize* f = fixedFormat(format)) {
    width = f->width;
    height = f->height;
    return true;
  }
  return false;
}

int sizeAtRenderScale(int size, double scale) {
  if (!(scale > 0.0 && scale < 1e6)) scale = 1.0;
  // A product a rounding error above a whole number stays on it.
  const double scaled = std::ceil(static_cast<double>(size) * scale - 1e-6);
  if (!(scaled >= 1.0)) return 1;
  return scaled < 2147483647.0 ? static_cast<int>(scaled) : 2147483647;
}

int matchFormat(int width, int height, double pixelAspect, bool comparePixelAspect) {
  for (int i = kFirstFixedFormat; i <= kLastFixedFormat; ++i) {
    const FormatSize& f = *fixedFormat(i);
    if (f.width != width || f.height != height) continue;
    if (comparePixelAspect && !(std::fabs(f.pixelAspect - pixelAspect) < 0.01)) continue;
    return i;
  }
  return kFormatCustomSize;
}

SourceFormat connectedSourceFormat(double regionWidth, double regionHeight, double pixelAspect) {
  SourceFormat s;
  s.width = truncated(regionWidth);
  s.height = truncated(regionHeight);
  s.format = matchFormat(s.width, s.height, pixelAspect == 0.0 ? 1.0 : pixelAspect, true);
  s.showSizeControls = s.format == kFormatCustomSize;
  s.showSpatialEnhancement = true;
  return s;
}

SourceFormat projectFormat(double projectWidth, double projectHeight) {
  SourceFormat s;
  s.width = truncated(projectWidth);
  s.height = truncated(projectHeight);
  s.format = matchFormat(s.width, s.height, 1.0, false);
  s.showSizeControls = s.format == kFormatCustomSize;
  s.showSpatialEnhancement = s.showSizeControls;
  return s;
}

}  // namespace qv
