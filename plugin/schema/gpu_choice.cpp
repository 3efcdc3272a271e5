#include "plugin/schema/gpu_choice.h"

#include <cstdio>

namespace qv::schema {
namespace {

// Upper-case hexadecimal, zero-padded to at least `digits` digits; a negative
// value prints as its 32-bit two's complement.
std::string hex(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace

GpuOption gpuOption(int pciDomain, int pciBus, int pciDevice, const std::string& name,
                    const std::string& displayStatus) {
  return {"PCIe Dom:" + hex(pciDomain, 4) + "-Bus:" + hex(pciBus, 2) + "-Id:" + hex(pciDevice, 2) +
              " (Hex)",
          name + ", " + displayStatus};
}

GpuOption gpuPlaceholderOption(int k) {
  static const char* const kNames[kGpuChoiceOptions] = {
      "1st GPU unavailable", "2cd GPU unavailable", "3rd GPU unavailable", "4th GPU unavailable"};
  return gpuOption(0, 0, 0, kNames[k], "Display N/A");
}

}  // namespace qv::schema
