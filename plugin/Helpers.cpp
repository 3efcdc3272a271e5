#include "plugin/Helpers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

int findKeyValue(char* output, std::size_t outputCapacity, const char* key, char* line) {
  if (!output || outputCapacity == 0 || !key || !line || line[0] == '\0') return 0;
  const char* at = std::strstr(line, key);
  if (!at) return 0;

  std::string result(line, static_cast<std::size_t>(at - line));
  const char* rest = at + std::strlen(key);
  std::size_t restLength = std::strlen(rest);
  if (restLength == 0) {
    result = line;  // nothing after the key: the line stays whole
  } else {
    if (rest[restLength - 1] == '\n') {
      --restLength;
      if (restLength > 0 && rest[restLength - 1] == '\r') --restLength;
    }
    result.append(rest, restLength);
  }
  std::size_t start = 0;
  while (start < result.size() && std::isspace(static_cast<unsigned char>(result[start]))) ++start;
  result.erase(0, start);
  if (result.size() + 1 > outputCapacity) return 0;

  std::memcpy(line, result.c_str(), result.size() + 1);  // never longer than the line was
  for (std::size_t i = 0; i <= result.size(); ++i)
    output[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(result.c_str()[i])));
  return 1;
}

std::string intToString(int value) { return std::to_string(value); }

std::string toHex2(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02X", static_cast<unsigned int>(value));
  return text;
}

std::string toHex4(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned int>(value));
  return text;
}

void rgbToHue(double r, double g, double b, double& hue) {
  const double max = std::fmax(r, std::fmax(g, b));
  const double min = std::fmin(r, std::fmin(g, b));
  const double delta = max - min;
  if (delta == 0.0) {
    hue = 0.0;
    return;
  }
  double h;
  if (r == max) h = (g - b) / delta;
  else if (g == max) h = (b - r) / delta + 2.0;
  else h = (r - g) / delta + 4.0;
  h *= 0.16666666666666666;
  if (h < 0.0) h += 1.0;
  // A hue a hair below 0 rounds up to a whole turn: that is hue 0.
  if (h >= 1.0) h = 0.0;
  hue = h;
}

void hsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
  if (s == 0.0) {
    r = g = b = v;
    return;
  }
  if (!std::isfinite(h)) h = 0.0;
  const double x = h * 6.0;
  const double i = std::floor(x);
  const double f = x - i;
  double sector = std::fmod(i, 6.0);
  if (sector < 0.0) sector += 6.0;
  const double p = (1.0 - s) * v;
  const double q = (1.0 - f * s) * v;
  const double t = (1.0 - (1.0 - f) * s) * v;
  switch (static_cast<int>(sector)) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
}

void setParamDescriptorHidden(OFX::ParamDescriptor* param, bool hide) {
  if (!param) return;
  param->setEnabled(!hide);
  param->setIsSecret(hide);
}

void setParamHidden(OFX::Param* param, bool hide) {
  if (!param) return;
  param->setEnabled(!hide);
  param->setIsSecret(hide);
}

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
  auto at = label.find(prefix);
  if (at != std::string::npos) label.erase(at, prefix.size());
  return label;
}

const char* cudaErrorName(cudaError_t status) { return cudaGetErrorName(status); }

std::string cudaErrorText(cudaError_t status, const char* expression, const char* file, int line) {
  const char* name = cudaErrorName(status);
  int length = std::snprintf(nullptr, 0, "CUDA error at %s:%d code=%d(%s) \"%s\" \n", file ? file : "", line,
                             static_cast<int>(status), name ? name : "", expression ? expression : "");
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    std::snprintf(&text[0], text.size() + 1, "CUDA error at %s:%d code=%d(%s) \"%s\" \n", file ? file : "", line,
                  static_cast<int>(status), name ? name : "", expression ? expression : "");
  return text;
}

bool checkCudaError(cudaError_t status, const char* expression, const char* file, int line) {
  if (status == cudaSuccess) return true;
  const std::string text = cudaErrorText(status, expression, file, line);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return false;
}

}  // namespace qv

// The labels are indexed by the support layer's enumerations.
static_assert(OFX::eBitDepthNone == 0 && OFX::eBitDepthFloat == 4 && OFX::eBitDepthCustom == 5, "bit depth order");
static_assert(OFX::eImageOpaque == 0 && OFX::eImageUnPreMultiplied == 2, "premultiplication order");
static_assert(OFX::eFieldNone == 0 && OFX::eFieldBoth == 1 && OFX::eFieldDoubled == 5, "field order");
