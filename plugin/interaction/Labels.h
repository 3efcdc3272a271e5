#pragma once
// Texts of the reports and of option labels: numbers in decimal and
// hexadecimal, and the labels of the clip report. Reentrant; keep no state.
#include <string>

#include "ofx/ofxsCore.h"

namespace qv {

// Decimal text of an int, as a text stream writes it.
std::string intToString(int value);
// Upper-case hexadecimal, zero-padded to at least 2 (4) digits; a negative
// value gives the 8 digits of its 32-bit two's complement.
std::string toHex2(int value);
std::string toHex4(int value);

// Labels of the clip report, by the support layer's enumeration values:
// bit depth none, ubyte, ushort, half, float, custom (0-5); premultiplication
// opaque, premultiplied, unpremultiplied (0-2); field order none, both, lower,
// upper, single, doubled (0-5).
const char* bitDepthLabel(int depth);
const char* premultLabel(int premult);
const char* fieldOrderLabel(int fieldOrder);
inline const char* bitDepthLabel(OFX::BitDepthEnum depth) { return bitDepthLabel(static_cast<int>(depth)); }
inline const char* premultLabel(OFX::PreMultiplicationEnum premult) { return premultLabel(static_cast<int>(premult)); }
inline const char* fieldOrderLabel(OFX::FieldEnum fieldOrder) { return fieldOrderLabel(static_cast<int>(fieldOrder)); }
// The component text without its first "OfxImageComponent"; a text without
// that prefix (a host's own component name) is returned unchanged.
std::string componentLabel(const std::string& components);

}  // namespace qv
