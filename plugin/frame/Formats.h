#pragma once
// The output formats: the options of the resolution choices InResolution and
// OutResolution, one table for both. Option 0 ("Timeline") takes the source
// clip's size, 1 ("Custom Size") the size the user enters, and 2 to 35 are
// fixed sizes, every one with square pixels. Read by the source clip change,
// the reactions to the format choices, the render and the identity test.
namespace qv {

inline constexpr int kFormatTimeline = 0;
inline constexpr int kFormatCustomSize = 1;
inline constexpr int kFirstFixedFormat = 2;
inline constexpr int kLastFixedFormat = 35;

struct FormatSize {
  int width;
  int height;
  double pixelAspect;
};

// The size of fixed format `index` (2-35); null for any other index.
const FormatSize* fixedFormat(int index);

// Writes the size of fixed format `index` (2-35) into the outputs; any other
// index leaves them as they are.
void getFormatSize(int index, int& width, int& height, double& pixelAspect);

// The size resolution choice `format` gives its region in a frame of
// `frameWidth` x `frameHeight`: the frame for "Timeline", the table's for a
// fixed format. False for "Custom Size" and any index outside the options:
// their region has the size parameters' size, and the outputs are left as
// they are. The render and the identity test follow the choice itself, so
// a host that never sends change actions, where the format reactions never
// write the size parameters, still renders the format chosen; where the
// reactions run, they write these same sizes.
bool regionSizeOf(int format, int frameWidth, int frameHeight, int& width, int& height);

// A region size given in pixels of the full-resolution frame (a fixed
// format's, or the size parameters') at a render scale, so that a proxy
// render frames what the full render frames: size x scale rounded up, as a
// host rounds a frame's scaled extent out, and at least 1. A scale that is
// not a positive finite number counts as 1. The frame's own size ("Timeline")
// comes scaled from the host and is not scaled again.
int sizeAtRenderScale(int size, double scale);

// The first fixed format, in increasing index, of exactly this size and,
// when `comparePixelAspect`, a pixel aspect strictly within 0.01 of
// `pixelAspect`; kFormatCustomSize when none is.
int matchFormat(int width, int height, double pixelAspect, bool comparePixelAspect);

// What a new source does to the format controls: both choices take `format`,
// the four size controls `width` x `height`, and the size and offset
// controls and the spatial enhancer are shown or hidden.
struct SourceFormat {
  int format = kFormatCustomSize;
  int width = 0;
  int height = 0;
  bool showSizeControls = true;
  bool showSpatialEnhancement = true;
};

// A connected source: its region of definition's extent (each truncated
// toward zero) and pixel aspect (0 counts as 1). A fixed format must match
// the size and the pixel aspect.
SourceFormat connectedSourceFormat(double regionWidth, double regionHeight, double pixelAspect);
// No source: the project's size (each truncated toward zero), matched by
// size alone; the spatial enhancer is hidden with the size controls.
SourceFormat projectFormat(double projectWidth, double projectHeight);

}  // namespace qv
