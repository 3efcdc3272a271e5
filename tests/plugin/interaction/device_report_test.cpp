// The device report over sets of virtual devices and NVML answers: the
// exact text of a full report, then one table of machines, each with the
// lines it must hold and the lines it must not. Every case also checks that
// NVML and NVAPI are left as they were found and that the calling thread's
// current device did not move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/compat.h"
#include "device/cpu/control.h"
#include "nvapi/nvapi.h"
#include "nvml/fake.h"
#include "plugin/interaction/DeviceReport.h"
#include "tests/plugin/interaction/reacting.h"

namespace {

namespace fake = qv::nvml::fake;
using qv::cpu::VirtualDeviceConfig;

// Positional shorthand for one virtual device. What it does not take, such as the multiprocessor
// count and the compute mode, keeps the default of VirtualDeviceConfig, and the expected texts
// below rely on those defaults: 16 multiprocessors and compute mode Default for device A.
VirtualDeviceConfig gpu(const std::string& name, int major, int minor, int bus, int domain = 0, bool tcc = false) {
  VirtualDeviceConfig c;
  c.name = name;
  c.major = major;
  c.minor = minor;
  c.pciBus = bus;
  c.pciDomain = domain;
  c.tccDriver = tcc;
  return c;
}

// The machine a case describes; everything goes back as it was afterwards.
struct Machine {
  // The position in this list is the CUDA device number the report prints. The cases fill Machine
  // by position, so a new field belongs at the end, or every braced machine below changes its
  // meaning.
  std::vector<VirtualDeviceConfig> devices;
  // An empty string leaves NVML working with its defaults. Entry i of order names the virtual
  // device that NVML lists as number i, and util follows the NVML numbers:
  // order=2:0:1,util=10:20:30 gives CUDA device 0 the 20, device 1 the 30 and device 2 the 10.
  std::string nvml;  // QUORVELIN_FAKE_NVML's form
  cudaError_t countError = cudaSuccess;
  qv::nvapi::NvAPI_Status nvapiInit = qv::nvapi::NVAPI_OK;
};

class DeviceReport : public testing::Test {
 protected:
  // Taken before a test body runs, because report() replaces the process-wide device list;
  // TearDown puts this copy back.
  void SetUp() override { saved_ = qv::cpu::devices(); }
  void TearDown() override {
    qv::cpu::configureDevices(saved_);
    qv::cpu::setDeviceCountError(cudaSuccess);
    qv::nvapi::setInitializeFailure(qv::nvapi::NVAPI_OK);
    fake::reset();
  }

  // Sets up the whole machine, takes the report and checks its side effects. Every setting is
  // written on each call, also the ones a case leaves at their defaults, so a table of machines
  // can run in one test without one case's failure leaking into the next.
  std::string report(const Machine& m) {
    qv::cpu::configureDevices(m.devices);
    // CUDA codes a version as 1000 * major + 100 * minor, so 13000 has to appear as 13.0 in the
    // report.
    qv::cpu::setDriverVersion(13000);
    qv::cpu::setRuntimeVersion(13000);
    qv::cpu::setDeviceCountError(m.countError);
    qv::nvapi::setInitializeFailure(m.nvapiInit);
    fake::configure(fake::parse(m.nvml));
    // With two or more devices the last one is made current, so that a report which leaves the
    // thread on device 0 is noticed. With none (last is -1) or one there is no other device to
    // move to, and the check is left out.
    const int last = static_cast<int>(m.devices.size()) - 1;
    if (last > 0) EXPECT_EQ(cudaSetDevice(last), cudaSuccess);
    // The counts are compared with their values just before the call, not with zero, so
    // initialisations that something else in the process holds open do not disturb the check. It
    // also covers the early exits: a report that stops on a failure must still have closed what it
    // opened.
    const int nvmlOpen = fake::openInitialisations();
    const int nvapiOpen = qv::nvapi::openInitialisations();

    const std::string text = qv::interaction::deviceReport();

    EXPECT_EQ(fake::openInitialisations(), nvmlOpen);
    EXPECT_EQ(qv::nvapi::openInitialisations(), nvapiOpen);
    if (last > 0) {
      // Starts at -1, which can never equal last here, so a query that writes nothing cannot pass
      // for the right device.
      int current = -1;
      EXPECT_EQ(cudaGetDevice(&current), cudaSuccess);
      EXPECT_EQ(current, last);
    }
    return text;
  }

 private:
  std::vector<VirtualDeviceConfig> saved_;
};

// Counts every position at which part starts. The search goes on one character after the last hit,
// so overlapping hits count too: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Two devices that NVML lists the other way round, of which the second
// runs with the TCC flag, in PCI domain 0x10000, bus 10.
TEST_F(DeviceReport, TheWholeTextOfTwoDevices) {
  // The expected text multiplies out per device: capability 8.6 goes with 128 cores per
  // multiprocessor, so 16 * 128 = 2048, and 7.5 goes with 64, so the 40 set below give 2560.
  VirtualDeviceConfig a = gpu("Quorvelin RTX A", 8, 6, 1);
  VirtualDeviceConfig b = gpu("Quorvelin T4", 7, 5, 10, 0x10000, true);
  b.computeMode = 3;
  b.multiProcessorCount = 40;
  // NVML number 0 is CUDA device 1 here. The 37 percent and "Device 0" of the NVML line therefore
  // belong in the section of GPU 1, and the 80 percent in that of GPU 0.
  const std::string text = report({{a, b}, "order=1:0,util=37:80,driver=531.05"});
  EXPECT_EQ(text,
            "\n    Quorvelin : nVidia Graphics Driver ver : 531.05\n\n.-"
            "    Number of available CUDA GPUs : 2\n\n.-"
            "    CUDA - Driver ver : 13.0, Runtime ver : 13.0\n\n.-"
            "    GPU 0, Quorvelin RTX A, Ampere\n\n.-"
            "    CC Major.Minor : 8.6\n.-"
            "    GPU Utilization : 80 Percent\n\n.-"
            "16 Multiprocessors (MP), 128 Cores / MP, 2048 Total Cores\n.-"
            "    1D Textures : 131072    , 2D Textures : 131072\n.-"
            "    CUDA (deviceQuery) Device 0, PCIe: Domain 0:Bus 1:ID 0 (Dec.)\n.-"
            "    NVML (nVidia-smi) Device 1, PCIe: Domain 0x0000:Bus 0x01:ID 0x00 (Hex.)\n.-"
            "\n    Compute Mode : Default.-\n"
            "    Device Driver Mode : Linux. - \n\n"
            "    GPU 1, Quorvelin T4, Turing\n\n.-"
            "    CC Major.Minor : 7.5\n.-"
            "    GPU Utilization : 37 Percent\n\n.-"
            "40 Multiprocessors (MP), 64 Cores / MP, 2560 Total Cores\n.-"
            "    1D Textures : 131072    , 2D Textures : 131072\n.-"
            "    CUDA (deviceQuery) Device 1, PCIe: Domain 65536:Bus 10:ID 0 (Dec.)\n.-"
            "    NVML (nVidia-smi) Device 0, PCIe: Domain 0x10000:Bus 0x0A:ID 0x00 (Hex.)\n.-"
            "\n    Compute Mode : Exclusive Process.-\n"
            "    Device Driver Mode : Linux\n\n"
            "\n\n");
}

struct Case {
  const char* title;
  Machine machine;
  // When empty, the text as a whole is not compared and only the lists below speak for the case.
  std::string exact;                // the whole report, when given
  std::vector<std::string> holds;   // lines the report holds
  std::vector<std::string> lacks;   // and must not hold
  // Counted by the "CC Major.Minor" line, which stands once in each device section, also in one
  // whose later queries fail.
  std::size_t sections = 0;         // device sections, when not 0
};

// Capability 8.9 is what the report names Ada. Device i sits on bus i + 1, so no two share a PCI
// location and each can be matched to its NVML entry without doubt.
std::vector<VirtualDeviceConfig> many(int n, bool tcc = false) {
  std::vector<VirtualDeviceConfig> list;
  for (int i = 0; i < n; ++i) list.push_back(gpu("G" + std::to_string(i), 8, 9, i + 1, 0, tcc));
  return list;
}

const std::string kNoNvml =
    "\n    Quorvelin : Failed to initialise nVidia's NVML library\n\n"
    "\n    Quorvelin : Failed to retrieve CUDA devices through nVidia's NVML library\n\n";
// Stands inside the section of a device that has no NVML match, but ahead of all sections when an
// NVML handle query fails; the cases below pin both places.
const std::string kNoUtilisation = "\n    Failed to get GPU Utilization info\n\n.-";

TEST_F(DeviceReport, MachinesAndTheirLines) {
  // Goes second in its case, so its messages name device 1. Its section is dropped while those of
  // devices 0 and 2 stay, which makes two sections for three devices.
  VirtualDeviceConfig badProperties = gpu("B", 8, 6, 2);
  badProperties.propertiesError = cudaErrorInvalidValue;
  // Only the attribute queries fail on this one: the lines built from them give way to messages,
  // while the section itself and its texture line remain.
  VirtualDeviceConfig badAttributes = gpu("C", 8, 6, 3);
  badAttributes.attributeError = cudaErrorNotSupported;
  const std::string badName = cudaGetErrorName(cudaErrorInvalidValue);
  const std::string unknown = qv::nvml::nvmlErrorString(qv::nvml::NVML_ERROR_UNKNOWN);
  // The number 35 is spelled out and the description is fetched from the runtime, so the test
  // fixes the code and the layout but not the runtime's own wording.
  const std::string countFailure = std::string(
      "\n    Quorvelin : Failed to get the CUDA device count through nVidia's CUDA API. "
      "cudaGetDeviceCount() returned : 35, ") + cudaGetErrorString(cudaErrorInsufficientDriver) + "\n\n";

  // In "NVML queries that fail never match", NVML entries 0 and 2 both list device 0, and the PCI
  // query of entry 0 fails. Device 0 must then match entry 2 and show 3 percent, device 1 matches
  // entry 1 and shows 2, and the 1 percent of entry 0 appears nowhere. The driver cases pin the
  // two-digit minor number: 531.05 must not become 531.5, and 527.41.02 is shown as 527.41.
  const Case cases[] = {
      {"NVML does not start", {many(2), "init=9"}, kNoNvml, {}, {}},
      {"NVML is missing", {many(2), "absent=1"}, kNoNvml, {}, {}},
      {"NVML lists no device", {many(2), "order="},
       "\n    Quorvelin : Failed to find any CUDA devices through nVidia's NVML library\n\n", {}, {}},
      {"the NVML count fails", {many(2), "count=999"},
       "\n    Quorvelin : Failed to retrieve CUDA devices through nVidia's NVML library\n\n", {}, {}},
      {"the CUDA count fails", {many(2), "", cudaErrorInsufficientDriver}, countFailure, {}, {}},
      {"the NVML shutdown fails", {many(1), "shutdown=999"}, "",
       {"\n\n\nQuorvelin : Failed to shutdown the NVML library. Error : 999\n\n"}, {}},
      {"NVAPI is missing", {many(2), "", cudaSuccess, qv::nvapi::NVAPI_LIBRARY_NOT_FOUND}, "",
       {"\n    Quorvelin : Failed to find nVidia's NVAPI Library\n\n.-    Number of available CUDA GPUs : 2\n\n.-",
        "    GPU 1, G1, Ada\n\n.-"},
       {"Utilization"}, 2},
      {"NVAPI fails to load", {many(1), "", cudaSuccess, qv::nvapi::NVAPI_ERROR}, "",
       {"\n    Quorvelin : Failed to load nVidia's NVAPI Library. Error : NVAPI_ERROR\n\n.-"}, {"Utilization"}, 1},
      {"the driver version query fails", {many(2), "driver=x"}, "",
       {"\n\n    Quorvelin : Failed to retrieve the nVidia Graphics Driver version. Error : NVAPI_ERROR\n\n.-"
        "    Number of available CUDA GPUs : 2"},
       {"Utilization", "Graphics Driver ver : "}, 2},
      {"driver 527.41", {many(1), "driver=527.41.02"}, "", {"Graphics Driver ver : 527.41\n"}, {}},
      {"driver 531.05", {many(1), "driver=531.05"}, "", {"Graphics Driver ver : 531.05\n"}, {"531.5\n"}},
      {"capabilities 7.0, 7.5 and 8.6",
       {{gpu("V", 7, 0, 1), gpu("T", 7, 5, 2), gpu("A", 8, 6, 3)}, ""}, "",
       {"    GPU 0, V, Volta\n\n.-    CC Major.Minor : 7.0\n.-"
        "    Quorvelin requires CC 7.5 (Turing), or higher. Found : 7.0\n.-",
        "    GPU 1, T, Turing\n\n.-    CC Major.Minor : 7.5\n.-    GPU Utilization",
        "    GPU 2, A, Ampere\n\n.-    CC Major.Minor : 8.6\n.-    GPU Utilization : 0 Percent\n\n.-"
        "16 Multiprocessors (MP), 128 Cores / MP, 2048 Total Cores\n.-"},
       {"Found : 7.5", "Found : 8.6"}, 3},
      {"each device shows its own utilisation, NVML in another order",
       {many(3), "order=2:0:1,util=10:20:30"}, "",
       {"    GPU 0, G0, Ada\n\n.-    CC Major.Minor : 8.9\n.-    GPU Utilization : 20 Percent",
        "    GPU 1, G1, Ada\n\n.-    CC Major.Minor : 8.9\n.-    GPU Utilization : 30 Percent",
        "    GPU 2, G2, Ada\n\n.-    CC Major.Minor : 8.9\n.-    GPU Utilization : 10 Percent",
        "NVML (nVidia-smi) Device 1, PCIe: Domain 0x0000:Bus 0x01",
        "NVML (nVidia-smi) Device 2, PCIe: Domain 0x0000:Bus 0x02",
        "NVML (nVidia-smi) Device 0, PCIe: Domain 0x0000:Bus 0x03"},
       {}, 3},
      {"a device without an NVML match", {{gpu("A", 8, 6, 1), gpu("B", 8, 6, 12, 3)}, "order=0,util=55"}, "",
       {"    GPU 1, B, Ampere\n\n.-    CC Major.Minor : 8.6\n.-" + kNoUtilisation,
        "    CUDA (deviceQuery) Device 1, PCIe: Domain 3:Bus 12:ID 0 (Dec.)\n.-"
        "    NVML (nVidia-smi) Device -1, PCIe: Domain 0x0003:Bus 0x0C:ID 0x00 (Hex.)\n.-",
        "GPU Utilization : 55 Percent"},
       {}, 2},
      {"NVML queries that fail never match", {many(2), "order=0:1:0,pcifail=0,util=1:2:3"}, "",
       {"    CUDA - Driver ver : 13.0, Runtime ver : 13.0\n\n.-"
        "    Quorvelin : gpuPciLocation(physical GPU 0) returned : -1, NVAPI_ERROR\n.-"
        "    Quorvelin : nvmlDeviceGetPciInfo_v3(NVML device 0, &pci) returned : 999, " + unknown + "\n.-"
        "    GPU 0, G0",
        "    GPU Utilization : 3 Percent", "    GPU Utilization : 2 Percent",
        "NVML (nVidia-smi) Device 2, PCIe: Domain 0x0000:Bus 0x01",
        "NVML (nVidia-smi) Device 1, PCIe: Domain 0x0000:Bus 0x02"},
       {"Utilization : 1 Percent"}, 2},
      {"a failed NVML handle query", {many(2), "order=0:1,handlefail=1"}, "",
       {"    CUDA - Driver ver : 13.0, Runtime ver : 13.0\n\n.-" + kNoUtilisation +
        "    Quorvelin : nvmlDeviceGetHandleByIndex_v2(1, &device) returned : 999, " + unknown + "\n.-"
        "    GPU 0, G0",
        "NVML (nVidia-smi) Device 0, PCIe: Domain 0x0000:Bus 0x01",
        "NVML (nVidia-smi) Device -1, PCIe: Domain 0x0000:Bus 0x02"},
       {"Utilization : "}, 2},
      {"utilisation unsupported, and a failing utilisation query", {many(2), "util=na:x"}, "",
       {"    GPU 0, G0, Ada\n\n.-    CC Major.Minor : 8.9\n.-\n    GPU Utilization query unsupported\n\n.-",
        "    GPU 1, G1, Ada\n\n.-    CC Major.Minor : 8.9\n.-\n    Quorvelin : NvAPI_GPU_GetDynamicPstatesInfoEx("
        "physical GPU 1, &info) returned : -1, NVAPI_ERROR\n\n.-"},
       {}, 2},
      {"TCC flag on one device and not on the other", {{gpu("A", 8, 6, 1, 0, true), gpu("B", 8, 6, 2)}, ""}, "",
       {"    Device Driver Mode : Linux\n\n    GPU 1", "    Device Driver Mode : Linux. - \n\n\n\n"},
       {"Peer-to-Peer"}, 2},
      {"two TCC devices give two peer lines", {many(2, true), ""}, "",
       {"    Device Driver Mode : Linux\n\n"
        "\n    Peer-to-Peer GPU access from :  (Dev 0) to :  (Dev 1) - Yes\n"
        "\n    Peer-to-Peer GPU access from :  (Dev 1) to :  (Dev 0) - Yes\n\n\n"},
       {"Linux. - "}, 2},
      {"a failed property query", {{gpu("A", 8, 6, 1), badProperties, gpu("C", 8, 6, 3)}, ""}, "",
       {"    Device Driver Mode : Linux. - \n\n"
        "    Quorvelin : cudaGetDeviceProperties(&prop, 1) returned : 1, " + badName + "\n\n"
        "    GPU 2, C, Ampere\n\n.-",
        "    Device Driver Mode : Linux. - \n\n"
        "\n    Quorvelin : cudaGetDeviceProperties(&prop[i], i) returned : 1, " + badName + "\n\n\n"},
       {"GPU 1, "}, 2},
      {"failed attribute queries", {{badAttributes}, ""}, "",
       {"    Quorvelin : cudaDeviceGetAttribute(&multiProcessors, cudaDevAttrMultiProcessorCount, 0) returned : ",
        "\n    Quorvelin : cudaDeviceGetAttribute(&computeMode, cudaDevAttrComputeMode, 0) returned : ",
        "    1D Textures : 131072    , 2D Textures : 131072\n.-"},
       {"Multiprocessors (MP)", "Compute Mode : "}, 1},
      {"70 devices", {many(70), ""}, "",
       {"    GPU 69, G69, Ada\n\n.-", "Device 69, PCIe: Domain 0:Bus 70:ID 0"}, {}, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string text = report(c.machine);
    if (!c.exact.empty()) EXPECT_EQ(text, c.exact);
    // A failure prints the line looked for and then the full report, since a near miss is usually
    // a matter of spaces or line breaks.
    for (const std::string& line : c.holds) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (const std::string& line : c.lacks) EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
    if (c.sections) EXPECT_EQ(occurrences(text, "    CC Major.Minor : "), c.sections);
  }
}

// Through the host: the button sends the report as one plain message.
class DeviceReportButton : public qv::test::ReactingInstance {};

// The expected text is a second report on the same devices, so the test holds on whatever devices
// the process has. The size is asserted first because sent[0] is read next, and the empty write
// list shows that the button changes no parameter.
TEST_F(DeviceReportButton, SendsTheReportAsOneMessage) {
  EXPECT_EQ(instance().userEdit("CudaInfo", {}), qv::test::kChanged);
  const std::vector<qv::host::MessageRecord> sent = host().messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, qv::host::MessageRecord::Message);
  EXPECT_EQ(sent[0].text, qv::interaction::deviceReport());
  EXPECT_TRUE(writes().empty());
}

}  // namespace
