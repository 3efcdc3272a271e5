/*
 * Turns numbers and image properties into report text. The enumeration labels are chosen by
 * integer value, with a bracketed fallback for unknown ones, and the assertions at the end tie
 * those integers to the support layer's enumerations at compile time.
 */
#include "plugin/interaction/Labels.h"

#include <cstdio>

namespace qv {

std::string intToString(int value) { return std::to_string(value); }

std::string toHex2(int value) {
  char text[16];
  // The width is a minimum, so larger values are not cut: 10 gives "0A" and -1 gives "FFFFFFFF",
  // which fits the buffer with its terminator.
  std::snprintf(text, sizeof(text), "%02X", static_cast<unsigned int>(value));
  return text;
}

std::string toHex4(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned int>(value));
  return text;
}

// Returns string literals, which callers may keep but must not free or modify.
const char* bitDepthLabel(int depth) {
  switch (depth) {
    case 0: return " - 0 BitDepthNone";
    case 1: return " - 8u BitDepthUByte:";
    case 2: return " - 16u BitDepthUShort";
    case 3: return " - 16f BitDepthHalf";
    case 4: return " - 32f BitDepthFloat";
    case 5: return " - BitDepthCustom";
    default: return "[Unknown bit depth]";
  }
}

const char* premultLabel(int premult) {
  switch (premult) {
    case 0: return "Opaque";
    case 1: return "PreMultiplied";
    case 2: return "UnPreMultiplied";
    default: return "[Unknown premult]";
  }
}

const char* fieldOrderLabel(int fieldOrder) {
  switch (fieldOrder) {
    case 0: return "None";
    case 1: return "Both";
    case 2: return "Lower";
    case 3: return "Upper";
    case 4: return "Single";
    case 5: return "Doubled";
    default: return "[Unknown field order]";
  }
}

std::string componentLabel(const std::string& components) {
  static const std::string prefix = "OfxImageComponent";
  std::string label = components;
  // The search covers the whole text, not just its start, and one occurrence is erased:
  // "OfxImageComponentRGBA" becomes "RGBA".
  auto at = label.find(prefix);
  if (at != std::string::npos) label.erase(at, prefix.size());
  return label;
}

}  // namespace qv

// The labels are indexed by the support layer's enumerations.
static_assert(OFX::eBitDepthNone == 0 && OFX::eBitDepthFloat == 4 && OFX::eBitDepthCustom == 5, "bit depth order");
// Renumbering a pinned enumerator stops the build here instead of silently shifting the labels.
static_assert(OFX::eImageOpaque == 0 && OFX::eImageUnPreMultiplied == 2, "premultiplication order");
static_assert(OFX::eFieldNone == 0 && OFX::eFieldBoth == 1 && OFX::eFieldDoubled == 5, "field order");
