// cpu back-end: NVML answered from the stand-in runtime's virtual devices and
// the test's choices (see nvml/fake.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "device/cpu/control.h"
#include "nvml/fake.h"

namespace qv::nvml {
namespace fake {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

bool toInt(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return end && *end == '\0';
}

std::vector<int> intList(const std::string& text, bool allowNotSupported) {
  std::vector<int> values;
  if (text.empty()) return values;
  for (const auto& item : split(text, ':')) {
    long v = 0;
    if (item == "x") values.push_back(kQueryFails);
    else if (allowNotSupported && item == "na") values.push_back(kNotSupported);
    else if (toInt(item, v)) values.push_back(static_cast<int>(v));
    else values.push_back(0);
  }
  return values;
}

struct State {
  std::mutex mutex;
  Config environment;
  Config config;
  int open = 0;
  CallCounts calls;
  State() {
    const char* text = std::getenv("QUORVELIN_FAKE_NVML");
    environment = text ? parse(text) : Config{};
    config = environment;
  }
};

State& state() {
  static State s;  // destroyed when the library is unloaded
  return s;
}

bool listed(const std::vector<unsigned>& list, unsigned index) {
  for (unsigned v : list)
    if (v == index) return true;
  return false;
}

// Handles carry the NVML index (plus one, so that no handle is null).
nvmlDevice_t handleOf(unsigned index) {
  return reinterpret_cast<nvmlDevice_t>(static_cast<std::uintptr_t>(index) + 1);
}

unsigned deviceCount(const Config& c) {
  return c.customOrder ? static_cast<unsigned>(c.order.size())
                       : static_cast<unsigned>(qv::cpu::devices().size());
}

// The NVML index a handle stands for, if it is one of the current devices.
bool indexOf(nvmlDevice_t device, const Config& c, unsigned& index) {
  auto value = reinterpret_cast<std::uintptr_t>(device);
  if (value == 0 || value > deviceCount(c)) return false;
  index = static_cast<unsigned>(value - 1);
  return true;
}

int perDevice(const std::vector<int>& values, unsigned index, int fallback) {
  return index < values.size() ? values[index] : fallback;
}

}  // namespace

Config parse(const std::string& text) {
  Config c;
  for (const auto& item : split(text, ',')) {
    auto eq = item.find('=');
    if (eq == std::string::npos) continue;
    std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    long v = 0;
    if (key == "absent") c.libraryAbsent = value == "1";
    else if (key == "init" && toInt(value, v)) c.initResult = static_cast<nvmlReturn_t>(v);
    else if (key == "count" && toInt(value, v)) c.countResult = static_cast<nvmlReturn_t>(v);
    else if (key == "shutdown" && toInt(value, v)) c.shutdownResult = static_cast<nvmlReturn_t>(v);
    else if (key == "order") {
      c.customOrder = true;
      c.order = intList(value, false);
    } else if (key == "display") c.displayMode = intList(value, false);
    else if (key == "util") c.utilisation = intList(value, true);
    else if (key == "handlefail" || key == "pcifail") {
      auto& list = key == "handlefail" ? c.handleFails : c.pciFails;
      for (int index : intList(value, false))
        if (index >= 0) list.push_back(static_cast<unsigned>(index));
    } else if (key == "driver") {
      c.driverVersionFails = value == "x";
      if (!c.driverVersionFails) c.driverVersion = value;
    }
  }
  return c;
}

void configure(const Config& config) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.config = config;
}

Config current() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.config;
}

void reset() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.config = s.environment;
}

int openInitialisations() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.open;
}

CallCounts calls() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls;
}

void resetCalls() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls = CallCounts{};
}

}  // namespace fake

using fake::state;

nvmlReturn_t nvmlInit_v2(void) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.init++;
  if (s.config.libraryAbsent) return NVML_ERROR_LIBRARY_NOT_FOUND;
  if (s.config.initResult != NVML_SUCCESS) return s.config.initResult;
  s.open++;
  return NVML_SUCCESS;
}

nvmlReturn_t nvmlShutdown(void) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.shutdown++;
  if (s.open == 0) return NVML_ERROR_UNINITIALIZED;
  s.open--;
  return s.config.shutdownResult;
}

nvmlReturn_t nvmlSystemGetDriverVersion(char* version, unsigned int length) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.open == 0) return NVML_ERROR_UNINITIALIZED;
  if (!version) return NVML_ERROR_INVALID_ARGUMENT;
  if (s.config.driverVersionFails) return NVML_ERROR_UNKNOWN;
  if (length < s.config.driverVersion.size() + 1) return NVML_ERROR_INSUFFICIENT_SIZE;
  std::memcpy(version, s.config.driverVersion.c_str(), s.config.driverVersion.size() + 1);
  return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetCount_v2(unsigned int* deviceCount) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.count++;
  if (s.open == 0) return NVML_ERROR_UNINITIALIZED;
  if (!deviceCount) return NVML_ERROR_INVALID_ARGUMENT;
  if (s.config.countResult != NVML_SUCCESS) return s.config.countResult;
  *deviceCount = fake::deviceCount(s.config);
  return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetHandleByIndex_v2(unsigned int index, nvmlDevice_t* device) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.handle++;
  if (s.open == 0) return NVML_ERROR_UNINITIALIZED;
  if (!device || index >= fake::deviceCount(s.config)) return NVML_ERROR_INVALID_ARGUMENT;
  if (fake::listed(s.config.handleFails, index)) return NVML_ERROR_UNKNOWN;
  *device = fake::handleOf(index);
  return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetPciInfo_v3(nvmlDevice_t device, nvmlPciInfo_t* pci) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.pci++;
  if (s.open == 0) return NVML_ERROR_UNINITIALIZED;
  unsigned index = 0;
  if (!pci || !fake::indexOf(device, s.config, index)) return NVML_ERROR_INVALID_ARGUMENT;
  if (fake::listed(s.config.pciFails, index)) return NVML_ERROR_UNKNOWN;
  auto devices = qv::cpu::devices();
  int virtualIndex = s.config.customOrder ? s.config.order[index] : static_cast<int>(index);
  std::memset(pci, 0, sizeof(*pci));
  if (virtualIndex >= 0 && virtualIndex < static_cast<int>(devices.size())) {
    const auto& d = devices[static_cast<std::size_t>(virtualIndex)];
    pci->domain = static_cast<unsigned>(d.pciDomain);
    pci->bus = static_cast<unsigned>(d.pciBus);
    pci->device = static_cast<unsigned>(d.pciDevice);
  } else {
    pci->domain = 0xffff;
    pci->bus = 0xff;
    pci->device = 0x1f;
  }
  pci->pciDeviceId = 0x220410deu;
  std::snprintf(pci->busId, sizeof(pci->busId), "%08X:%02X:%02X.0", pci->domain, pci->bus, pci->device);
  std::snprintf(pci->busIdLegacy, sizeof(pci->busIdLegacy), "%04X:%02X:%02X.0", pci->domain & 0xffffu,
                pci->bus & 0xffu, pci->device & 0xffu);
  return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetDisplayMode(nvmlDevice_t device, nvmlEnableState_t* display) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.display++;
  if (s.open == 0) return NVML_ERROR_UNINITIALIZED;
  unsigned index = 0;
  if (!display || !fake::indexOf(device, s.config, index)) return NVML_ERROR_INVALID_ARGUMENT;
  int mode = fake::perDevice(s.config.displayMode, index, 0);
  if (mode == fake::kQueryFails) return NVML_ERROR_UNKNOWN;
  *display = mode == 1 ? NVML_FEATURE_ENABLED : NVML_FEATURE_DISABLED;
  return NVML_SUCCESS;
}

nvmlReturn_t nvmlDeviceGetUtilizationRates(nvmlDevice_t device, nvmlUtilization_t* utilization) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.open == 0) return NVML_ERROR_UNINITIALIZED;
  unsigned index = 0;
  if (!utilization || !fake::indexOf(device, s.config, index)) return NVML_ERROR_INVALID_ARGUMENT;
  int percent = fake::perDevice(s.config.utilisation, index, 0);
  if (percent == fake::kQueryFails) return NVML_ERROR_UNKNOWN;
  if (percent == fake::kNotSupported) return NVML_ERROR_NOT_SUPPORTED;
  utilization->gpu = static_cast<unsigned>(percent);
  utilization->memory = 0;
  return NVML_SUCCESS;
}

}  // namespace qv::nvml
