// quorvelin-cuda-devices, run as the user runs it, against the virtual
// devices (QUORVELIN_CPU_DEVICES) and the NVML stand-in (QUORVELIN_FAKE_NVML):
// exact standard output and exit code per situation, and the exported
// NvOptimusEnablementCuda.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/compat.h"
#include "tests/support/subprocess.h"

namespace {

struct Case {
  const char* title;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string out;
  int exitCode;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

std::string lines(const std::string& name, int cc, int index, int domain, int bus, int device, int nvml,
                  const char* hex) {
  return name + " (Compute Capability " + std::to_string(cc / 10) + "." + std::to_string(cc % 10) + ")\n" +
         "        CUDA (deviceQuery) Device " + std::to_string(index) + ", PCIe : Domain " + std::to_string(domain) +
         ":Bus " + std::to_string(bus) + ":ID " + std::to_string(device) + " (Decimal)\n" +
         "        NVML(nVidia-smi) Device " + std::to_string(nvml) + ", PCIe : " + hex + " (Hexadecimal)\n";
}

std::string manyDevices(int n) {
  std::string list;
  for (int k = 0; k < n; ++k) list += (k ? ";" : "") + std::string("name=G,bus=") + std::to_string(k);
  return list;
}

std::string manyListed(int n) {
  std::string text;
  char hex[64];
  for (int k = 0; k < n; ++k) {
    std::snprintf(hex, sizeof(hex), "Domain 0000:Bus %02x:ID 00.0", k);
    text += lines("G", 86, k, 0, k, 0, k, hex);
  }
  return text;
}

std::vector<Case> cases() {
  const std::string countFailure = std::string("quorvelin-cuda-devices : cudaGetDeviceCount returned 3\n-> ") +
                                   cudaGetErrorString(static_cast<cudaError_t>(3)) + "\nResult = FAIL\n";
  const std::string noDevice = std::string("quorvelin-cuda-devices : cudaGetDeviceCount returned 100\n-> ") +
                               cudaGetErrorString(cudaErrorNoDevice) + "\nResult = FAIL\n";
  const std::string nvmlInit = "quorvelin-cuda-devices : failed to initialise nVidia NVML lib... exiting\n";
  return {
      {"NVML start-up fails: only its message", {{"QUORVELIN_FAKE_NVML", "init=9"}}, nvmlInit, 1},
      {"the NVML library is missing", {{"QUORVELIN_FAKE_NVML", "absent=1"}}, nvmlInit, 1},
      {"the CUDA count fails", {{"QUORVELIN_CPU_DEVICE_COUNT_ERROR", "3"}}, countFailure, 1},
      {"no CUDA device: the runtime reports a failed count",
       {{"QUORVELIN_CPU_DEVICES", ""}, {"QUORVELIN_FAKE_NVML", "order=0"}}, noDevice, 1},
      {"the NVML count fails", {{"QUORVELIN_FAKE_NVML", "count=999"}},
       "quorvelin-cuda-devices there are no available NVML lib device(s) that support CUDA\n", 1},
      {"an NVML count of 0 lists every device unmatched",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=3;name=B,bus=4"}, {"QUORVELIN_FAKE_NVML", "order="}},
       lines("A", 86, 0, 0, 3, 0, -1, "Domain 0000:Bus 03:ID 00.0") +
           lines("B", 86, 1, 0, 4, 0, -1, "Domain 0000:Bus 04:ID 00.0"),
       0},
      {"bus 65 at NVML index 1",
       {{"QUORVELIN_CPU_DEVICES", "name=Card A,cc=8.9,bus=65;name=Card B,cc=7.5,bus=2"},
        {"QUORVELIN_FAKE_NVML", "order=1:0"}},
       lines("Card A", 89, 0, 0, 65, 0, 1, "Domain 0000:Bus 41:ID 00.0") +
           lines("Card B", 75, 1, 0, 2, 0, 0, "Domain 0000:Bus 02:ID 00.0"),
       0},
      {"PCI domain 0x10000 prints all its digits",
       {{"QUORVELIN_CPU_DEVICES", "name=Wide,domain=0x10000,bus=0x1a,device=3"}},
       lines("Wide", 86, 0, 65536, 26, 3, 0, "Domain 10000:Bus 1a:ID 03.0"), 0},
      {"two devices at one PCI address: the lowest NVML index for both",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=9;name=B,bus=9"}, {"QUORVELIN_FAKE_NVML", "order=1:0"}},
       lines("A", 86, 0, 0, 9, 0, 0, "Domain 0000:Bus 09:ID 00.0") +
           lines("B", 86, 1, 0, 9, 0, 0, "Domain 0000:Bus 09:ID 00.0"),
       0},
      {"same domain and bus, another device number: no match",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=9,device=1;name=B,bus=9,device=2"}, {"QUORVELIN_FAKE_NVML", "order=1"}},
       lines("A", 86, 0, 0, 9, 1, -1, "Domain 0000:Bus 09:ID 01.0") +
           lines("B", 86, 1, 0, 9, 2, 0, "Domain 0000:Bus 09:ID 02.0"),
       0},
      {"a failed NVML query is reported and never matches",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=5"}, {"QUORVELIN_FAKE_NVML", "order=0:0:0,handlefail=0,pcifail=1"}},
       lines("A", 86, 0, 0, 5, 0, 2, "Domain 0000:Bus 05:ID 00.0") +
           "        NVML(nVidia-smi) Device 0 : nvmlDeviceGetHandleByIndex_v2 failed, error : 999\n"
           "        NVML(nVidia-smi) Device 1 : nvmlDeviceGetPciInfo_v3 failed, error : 999\n",
       0},
      {"NVML shutdown fails after the whole listing",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=1"}, {"QUORVELIN_FAKE_NVML", "shutdown=999"}},
       lines("A", 86, 0, 0, 1, 0, 0, "Domain 0000:Bus 01:ID 00.0") +
           "quorvelin-cuda-devices failed to shutdown nvml lib, error : 999\n",
       1},
      {"seventy devices", {{"QUORVELIN_CPU_DEVICES", manyDevices(70)}}, manyListed(70), 0},
  };
}

class Lister : public testing::TestWithParam<Case> {};

TEST_P(Lister, OutputAndExitCode) {
  const Case& c = GetParam();
  auto result = qv::test::runProcess(QUORVELIN_CUDA_DEVICES, {}, c.environment);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Situations, Lister, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

// Reads the program's dynamic symbol table: the symbol must be exported, and
// its initial value (in the file's data) must be 1.
TEST(Lister, ExportsNvOptimusEnablementCudaWithValue1) {
  std::ifstream in(QUORVELIN_CUDA_DEVICES, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string image = buffer.str();
  ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof(header));
  ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), image.data() + header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr));
  bool found = false;
  for (const auto& section : sections) {
    if (section.sh_type != SHT_DYNSYM) continue;
    const auto& strings = sections[section.sh_link];
    for (std::size_t k = 0; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + section.sh_offset + k * sizeof(Elf64_Sym), sizeof(symbol));
      const char* name = image.data() + strings.sh_offset + symbol.st_name;
      if (std::strcmp(name, "NvOptimusEnablementCuda") != 0) continue;
      found = true;
      EXPECT_EQ(ELF64_ST_BIND(symbol.st_info), STB_GLOBAL);
      EXPECT_EQ(ELF64_ST_TYPE(symbol.st_info), STT_OBJECT);
      EXPECT_EQ(symbol.st_size, 4u);
      ASSERT_LT(symbol.st_shndx, sections.size());
      const auto& data = sections[symbol.st_shndx];
      ASSERT_EQ(data.sh_type, static_cast<Elf64_Word>(SHT_PROGBITS)) << "initialised data";
      std::int32_t value = 0;
      std::memcpy(&value, image.data() + data.sh_offset + (symbol.st_value - data.sh_addr), sizeof(value));
      EXPECT_EQ(value, 1);
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
