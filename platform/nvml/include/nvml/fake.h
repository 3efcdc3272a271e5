#pragma once
// cpu back-end: what NVML answers. NVML device j is one of the stand-in
// runtime's virtual devices (qv::cpu::devices()), with that device's PCI
// address; by default NVML device j is virtual device j. Tests choose the
// order, the display modes, the utilisation, the driver version and which
// calls fail, either through configure() or, for a fresh process, through the
// environment variable QUORVELIN_FAKE_NVML, read on the first NVML call:
//
//   QUORVELIN_FAKE_NVML  ','-separated key=value items (lists use ':'):
//     absent=1        the library is missing: nvmlInit_v2 answers
//                     NVML_ERROR_LIBRARY_NOT_FOUND
//     init=N          nvmlInit_v2 answers status N (and stays uninitialised)
//     count=N         nvmlDeviceGetCount_v2 answers status N
//     shutdown=N      nvmlShutdown answers status N (the reference is dropped anyway)
//     order=a:b:...   NVML device j is virtual device a_j; "order=" gives no
//                     NVML device. An index past the virtual devices is a
//                     device that CUDA does not see (PCI ffff:ff:1f).
//     display=m:m:... display mode of NVML device j: 1 enabled, 0 disabled,
//                     x the query fails. Devices not listed: disabled.
//     util=p:p:...    GPU utilisation of NVML device j in percent, na for
//                     NVML_ERROR_NOT_SUPPORTED, x for a failing query.
//                     Devices not listed: 0 percent.
//     handlefail=j:j  NVML indices whose handle query fails
//     pcifail=j:j     NVML indices whose PCI query fails
//     driver=T        driver version text (default "550.54.14"); x: the query fails
//
//   Example: QUORVELIN_FAKE_NVML="order=1:0,display=1,shutdown=999"
//
// Calls other than nvmlInit_v2 answer NVML_ERROR_UNINITIALIZED while no
// initialisation is open, as NVML does.
#include <string>
#include <vector>

#include "nvml/nvml.h"

namespace qv::nvml::fake {

// Per-device answers: a value, or a failure of the query.
inline constexpr int kQueryFails = -1;
inline constexpr int kNotSupported = -2;

struct Config {
  bool libraryAbsent = false;
  nvmlReturn_t initResult = NVML_SUCCESS;
  nvmlReturn_t countResult = NVML_SUCCESS;
  nvmlReturn_t shutdownResult = NVML_SUCCESS;
  bool customOrder = false;  // false: NVML device j is virtual device j
  std::vector<int> order;
  std::vector<int> displayMode;  // 0, 1 or kQueryFails per NVML index
  std::vector<int> utilisation;  // percent, kNotSupported or kQueryFails per NVML index
  std::vector<unsigned> handleFails;
  std::vector<unsigned> pciFails;
  std::string driverVersion = "550.54.14";
  bool driverVersionFails = false;
};

// Parses the QUORVELIN_FAKE_NVML format; unknown keys and bad values are ignored.
Config parse(const std::string& text);

// Replaces the answers (the open initialisations are kept).
void configure(const Config& config);
Config current();
// Back to what the environment chose.
void reset();

// Initialisations not yet balanced by a shutdown, and the calls counted so far
// (for tests that check what a caller asked and that it cleans up).
int openInitialisations();
struct CallCounts {
  int init = 0;
  int shutdown = 0;
  int count = 0;
  int handle = 0;
  int pci = 0;
  int display = 0;
};
CallCounts calls();
void resetCalls();

}  // namespace qv::nvml::fake
