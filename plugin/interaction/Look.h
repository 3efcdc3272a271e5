#pragma once
// The Look file's lines as data (look.def): 372 labelled lines, each storing
// one parameter, read by the writer, the parser and the loader alike. A
// line accepts exactly the values its parameter's declared range allows.
#include <cstddef>
#include <string>
#include <string_view>

#include "plugin/interaction/ParamRef.h"

namespace qv::interaction {

inline constexpr int kLookLineCount = 372;
// Label and separator: 35 characters, then '|'.
inline constexpr std::size_t kLookLabelLength = 36;

// How a line's value is written: "%d", "%.4f" or "%.1f" (reals rounded to
// single precision first).
enum class LookFormat { Int, Real4, Real1 };

// What replaces a value a line does not accept.
enum class LookFallbackRule {
  Constant,      // `value`
  SourceWidth,   // the "Source" clip image's width at the action's time, 1920 without an image
  SourceHeight,  // its height, 1080 without an image
  OutputWidth,   // the "Output" clip image's width, 1920 without an image
  OutputHeight,  // its height, 1080 without an image
  EnhancerValue, // 2.0 when line 29 holds an enhancer (not 0), else 0.0
  PeakWhite,     // 0.203 when line 365 holds an HDR display gamut, else 0.1
};

struct LookFallback {
  LookFallbackRule rule = LookFallbackRule::Constant;
  double value = 0.0;
};

// What follows a line. "When read": only after the line was applied.
// "Always": also when the file ended before the line. "In place": the line
// writes its parameter through this update, not directly.
enum class LookUpdate {
  None,
  GamutSwitches,         // when read (line 1): a linear input hides ProcessLinear and shows HDRcomp, others the reverse
  Master,                // always: `param` := the mean of the `count` lines ending here
  SoftClipVisibility,    // always (line 16): the soft clip controls for the value of line 12
  HdrSwitch,             // in place (line 17): HDRcomp, allowed for a linear input only
  LinearSwitch,          // in place (line 18): ProcessLinear, refused for a linear input
  SourceSizeVisibility,  // when read (line 19): the source size controls shown for Custom Size
  TargetSizeVisibility,  // when read (line 24): the target size controls likewise
  Enhancer,              // in place (lines 29 to 31): held, written by the enhancer update; `param` the Details twin
  EnhancerLast,          // in place (line 32): held; then always the enhancer update; `param` the Details twin
  SoupBypass,            // in place (line 40): VozoBypass, and camera stock None when on
  CameraStock,           // in place (line 45): CameraStock, None after a soup bypass
  Swatch,                // when read: `param` := the swatch of the value as a hue
  ChromaSwatch,          // when read (line 87): the same with the hue raised to 0.1
  RefineZone,            // when read: the zone sliders of refine group `count` (its ColorRefine option)
  LabBleachMaster,       // always (line 302): a Master of three, then the lab bleach neutral case
  LabBleachBypass,       // in place (line 319): LableachBypass, off with camera stock None
  PatternVisibility,     // when read (line 336): UniformPattern shown for dispersion 3 or 4
  PrintBleach,           // in place (line 358): Bleach, off with the print bypassed or the lab bleach on
  RaiseTo,               // applied by the parser (line 366): values below `level` become `level`
};

struct LookLineUpdate {
  LookUpdate kind = LookUpdate::None;
  ParamRef param{};
  int count = 0;
  double level = 0.0;
};

struct LookLine {
  const char* label;  // with its separator, as written and searched
  ParamRef param;
  LookFormat format;
  LookFallback fallback;
  char message;  // suffix code 'a' to 'z'
  LookLineUpdate update;
};

// Line n, 1 to kLookLineCount.
const LookLine& lookLine(int n);
// The line that stores parameter `name` (lines 29 to 32 by their Enhancer
// names), or 0.
int findLookLine(std::string_view name);

// The values a line accepts: its parameter's declared range, both ends
// included (a choice's option indices, 0 and 1 for a switch).
struct LookRange {
  double min;
  double max;
};
LookRange acceptedRange(const LookLine& line);

// Whether the update runs after a line the file did not hold, and whether
// it makes the line's write itself.
bool runsWhenNotRead(LookUpdate kind);
bool replacesWrite(LookUpdate kind);

// The suffix of message code `code`.
std::string_view lookMessageSuffix(char code);
// "Quorvelin : Set '<label>' to <suffix>": the message of a value the line
// does not accept.
std::string lookValueMessage(const LookLine& line);
// "Quorvelin : Unable to read '<label>'. The Look file was not loaded and
// nothing was changed": the one message of a rejected file, naming the first
// line that fails (its label missing, or the line cut short or too long).
std::string lookRejectedMessage(const LookLine& line);

}  // namespace qv::interaction
