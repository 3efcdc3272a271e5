#pragma once
// Discovered-GPU entries for the tests of the GPU choice.
#include <string>

#include "plugin/gpu/GpuDiscovery.h"

namespace qv::schema::test {

inline GpuDeviceInfo gpu(int domain, int bus, int device, const std::string& name,
                         const std::string& display = "Display N/A") {
  GpuDeviceInfo g;
  g.pciDomain = domain;
  g.pciBus = bus;
  g.pciDevice = device;
  g.name = name;
  g.displayStatus = display;
  return g;
}

}  // namespace qv::schema::test
