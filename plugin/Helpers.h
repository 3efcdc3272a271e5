#pragma once
// Small helpers that several parts of the plug-in share: the key/value reader
// of the configuration and Look files, number texts for reports and option
// labels, hue conversions for the colour swatches, the labels of the clip
// report and the CUDA status check of the device report. All are reentrant
// and keep no state.
#include <cstddef>
#include <string>

#include "device/compat.h"
#include "gpu/common/hash.h"  // hashUint, shared with the grain kernels
#include "ofx/ofxsCore.h"
#include "ofx/ofxsParam.h"

namespace qv {

// The value of an RGB colour parameter, before its hue is taken.
struct RgbTriple {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

// Finds `key` anywhere in `line` (case-sensitive). When found, the line is
// rewritten in place to the text before the key followed by the text after it,
// less a trailing line feed (and a carriage return before that line feed);
// when nothing follows the key the line keeps the key. Leading white space is
// removed, the line is copied into `output` and the copy lower-cased.
// Returns 1 when the key was found and the result fits `outputCapacity`
// (terminator included); otherwise 0, with `output` and `line` untouched.
int findKeyValue(char* output, std::size_t outputCapacity, const char* key, char* line);

// Decimal text of an int, as a text stream writes it.
std::string intToString(int value);
// Upper-case hexadecimal, zero-padded to at least 2 (4) digits; a negative
// value gives the 8 digits of its 32-bit two's complement.
std::string toHex2(int value);
std::string toHex4(int value);

// Hue of an RGB colour as a fraction of a turn in [0, 1); a grey gives 0.
// When components share the maximum, red wins over green and green over blue.
void rgbToHue(double r, double g, double b, double& hue);
// Six-sector HSV to RGB. Every hue is accepted: hues wrap modulo 1 (negative
// ones included); a hue that is not finite is taken as 0.
void hsvToRgb(double h, double s, double v, double& r, double& g, double& b);

// Hides a parameter (disabled, then secret) or shows it (enabled, then not
// secret): the first while the effect is described, the second on an
// instance's parameter. A null parameter is left alone. A host that refuses
// a property raises the support layer's exception (the enabled state may then
// already have changed).
void setParamDescriptorHidden(OFX::ParamDescriptor* param, bool hide);
void setParamHidden(OFX::Param* param, bool hide);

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

// The runtime's name of a CUDA status.
const char* cudaErrorName(cudaError_t status);
// The line checkCudaError reports:
// "CUDA error at <file>:<line> code=<status>(<name>) \"<expression>\" \n".
std::string cudaErrorText(cudaError_t status, const char* expression, const char* file, int line);
// Status 0: nothing, returns true. Otherwise writes cudaErrorText to the
// standard error stream and returns false; the caller fails its action (or
// reports the failure) -- the process is never ended here.
bool checkCudaError(cudaError_t status, const char* expression, const char* file, int line);

}  // namespace qv
