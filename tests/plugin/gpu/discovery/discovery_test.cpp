// GPU discovery runs once per process, so every scenario starts the probe
// afresh with its own virtual devices (QUORVELIN_CPU_DEVICES) and NVML
// answers (QUORVELIN_FAKE_NVML) and compares what it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/gpu/GpuDiscovery.h"
#include "tests/support/subprocess.h"

namespace {

// One start of the probe. The environment pairs go to the child process, and expected is compared
// with its whole output, so a wrong count, a missing entry or an extra line each fail the case.
struct Scenario {
  const char* title;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string expected;  // the probe's output
};

// The newline is part of this ending, so callers of entry() pass just the six fields before it:
// CUDA ordinal, PCI domain, bus, device, name and display status, as the probe prints them.
const std::string kNoUuid = "|GPU PCI Bus UUID N/A\n";
std::string entry(const std::string& fields) { return fields + kNoUuid; }
// A list that holds some but fewer than four usable devices is filled up to four entries. The
// argument is the number of real entries: placeholders(1) starts at index 1 and gives three lines,
// the 2cd, 3rd and 4th. From 4 upwards the result is empty.
std::string placeholders(int from) {
  static const char* names[] = {"1st GPU unavailable", "2cd GPU unavailable", "3rd GPU unavailable",
                                "4th GPU unavailable"};
  std::string text;
  for (int k = from; k < 4; ++k) text += entry(std::string("0|0|0|0|") + names[k] + "|Display N/A");
  return text;
}
// The last line of each run, also where NVML is absent or its start fails: the second call
// returned the same list object, and NVML initialisation was attempted exactly once.
const std::string kOnce = "once=1 nvml-inits=1\n";

// Gives "name=G0,bus=1;name=G1,bus=2" and so on up to G4 on bus 6 minus one, with the separator
// before each device except the first.
std::string fiveDevices() {
  std::string list;
  for (int k = 0; k < 5; ++k) list += (k ? ";" : "") + std::string("name=G") + std::to_string(k) + ",bus=" +
                                      std::to_string(k + 1);
  return list;
}

// Expected entries carry the CUDA ordinal, not the position in the list. With Old rejected, New is
// the first entry but still prints ordinal 1, and cuda=2 counts both while usable=1 counts New
// alone.
std::vector<Scenario> scenarios() {
  std::string five;
  // Must stay in step with fiveDevices(): ordinal k sits on bus k + 1. No placeholders follow,
  // since the list already exceeds four.
  for (int k = 0; k < 5; ++k)
    five += entry(std::to_string(k) + "|0|" + std::to_string(k + 1) + "|0|G" + std::to_string(k) + "|Display N/A");
  // Some cases prove a step by what would go wrong. The CUDA count error of 999 would give status
  // -1 if CUDA were asked after NVML reports none, so status 0 shows it is not. In the order case
  // A and B share domain and bus, so a match that ignored the device number would give both the
  // same display status.
  return {
      {"capability 6.1 is rejected and 8.6 kept at ordinal 1",
       {{"QUORVELIN_CPU_DEVICES", "name=Old,cc=6.1,bus=1;name=New,cc=8.6,bus=2"}},
       "status=1 usable=1 cuda=2 entries=4\n" + entry("1|0|2|0|New|Display N/A") + placeholders(1) + kOnce},
      {"the capability floor is 7.5, compared in single precision",
       {{"QUORVELIN_CPU_DEVICES", "name=A,cc=7.0,bus=1;name=B,cc=7.2,bus=2;name=C,cc=7.5,bus=3;name=D,cc=6.1,bus=4"}},
       "status=1 usable=1 cuda=4 entries=4\n" + entry("2|0|3|0|C|Display N/A") + placeholders(1) + kOnce},
      {"a prohibited compute mode is rejected, exclusive modes are not",
       {{"QUORVELIN_CPU_DEVICES", "name=P,mode=2,bus=1;name=X,mode=1,bus=2;name=E,mode=3,bus=3"}},
       "status=1 usable=2 cuda=3 entries=4\n" + entry("1|0|2|0|X|Display N/A") + entry("2|0|3|0|E|Display N/A") +
           placeholders(2) + kOnce},
      {"an NVML count of 0 gives status 0 without asking CUDA",
       {{"QUORVELIN_FAKE_NVML", "order="}, {"QUORVELIN_CPU_DEVICE_COUNT_ERROR", "999"}},
       "status=0 usable=0 cuda=0 entries=0\n" + kOnce},
      {"a failed NVML shutdown gives -5 and keeps the list",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=7"}, {"QUORVELIN_FAKE_NVML", "shutdown=999,display=1"}},
       "status=-5 usable=1 cuda=1 entries=4\n" + entry("0|0|7|0|A|Display connected") + placeholders(1) + kOnce},
      {"a device without an NVML match shows Display N/A",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=1;name=B,bus=2"}, {"QUORVELIN_FAKE_NVML", "order=0,display=1"}},
       "status=1 usable=2 cuda=2 entries=4\n" + entry("0|0|1|0|A|Display connected") +
           entry("1|0|2|0|B|Display N/A") + placeholders(2) + kOnce},
      {"NVML order differs from CUDA order: the match is by PCI address",
       {{"QUORVELIN_CPU_DEVICES", "name=A,domain=1,bus=1,device=3;name=B,domain=1,bus=1,device=4;name=C,bus=9"},
        {"QUORVELIN_FAKE_NVML", "order=2:1:0,display=0:1:0"}},
       "status=1 usable=3 cuda=3 entries=4\n" + entry("0|1|1|3|A|Display N/A") + entry("1|1|1|4|B|Display connected") +
           entry("2|0|9|0|C|Display N/A") + placeholders(3) + kOnce},
      {"an NVML index whose queries fail never matches; the scan goes on",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=5"}, {"QUORVELIN_FAKE_NVML", "order=0:0:0,pcifail=0,display=1:1:0"}},
       "status=1 usable=1 cuda=1 entries=4\n" + entry("0|0|5|0|A|Display connected") + placeholders(1) + kOnce},
      {"a failed display-mode query shows Display N/A",
       {{"QUORVELIN_CPU_DEVICES", "name=A,bus=5"}, {"QUORVELIN_FAKE_NVML", "display=x"}},
       "status=1 usable=1 cuda=1 entries=4\n" + entry("0|0|5|0|A|Display N/A") + placeholders(1) + kOnce},
      {"five usable devices give a list of five",
       {{"QUORVELIN_CPU_DEVICES", fiveDevices()}},
       "status=1 usable=5 cuda=5 entries=5\n" + five + kOnce},
      {"every device rejected gives -3 and an empty list",
       {{"QUORVELIN_CPU_DEVICES", "cc=6.0;cc=5.3,bus=2;mode=2,bus=3"}},
       "status=-3 usable=0 cuda=3 entries=0\n" + kOnce},
      {"NVML initialisation failing gives -2", {{"QUORVELIN_FAKE_NVML", "init=9"}},
       "status=-2 usable=0 cuda=0 entries=0\n" + kOnce},
      {"a missing NVML library gives -2", {{"QUORVELIN_FAKE_NVML", "absent=1"}},
       "status=-2 usable=0 cuda=0 entries=0\n" + kOnce},
      {"the NVML count failing gives -1", {{"QUORVELIN_FAKE_NVML", "count=999"}},
       "status=-1 usable=0 cuda=0 entries=0\n" + kOnce},
      {"the CUDA count failing gives -1", {{"QUORVELIN_CPU_DEVICE_COUNT_ERROR", "3"}},
       "status=-1 usable=0 cuda=0 entries=0\n" + kOnce},
      {"no device at all: NVML reports none", {{"QUORVELIN_CPU_DEVICES", ""}},
       "status=0 usable=0 cuda=0 entries=0\n" + kOnce},
      {"an NVML device that CUDA does not see: the runtime reports no device as a failed count",
       {{"QUORVELIN_CPU_DEVICES", ""}, {"QUORVELIN_FAKE_NVML", "order=5"}},
       "status=-1 usable=0 cuda=0 entries=0\n" + kOnce},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// Scenario. Without it a failure would print the struct as raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.title; }

class Discovery : public testing::TestWithParam<Scenario> {};

// Both checks are non-fatal, so a probe that crashes still shows its error output together with
// whatever it printed before.
TEST_P(Discovery, InAFreshProcess) {
  const Scenario& s = GetParam();
  auto result = qv::test::runProcess(QUORVELIN_DISCOVERY_PROBE, {}, s.environment);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, s.expected) << s.title;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Discovery, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           // Test names may hold only letters, digits and underscores, which rules
                           // the titles out. The number is the position in scenarios(), so a case
                           // inserted in the middle renumbers those after it.
                           return "Case" + std::to_string(info.index);
                         });

// Plain lookups that need no probe process, because they don't depend on what discovery found.
TEST(SmVersion, CoresAndArchitectureByCapability) {
  struct Row {
    int major, minor, cores;
    const char* name;
  };
  // The minor version matters as well as the major: 6.0 has 64 cores and 6.1 has 128, while 8.6
  // and 8.9 differ in name only. The versions 2.1, 10.0 and 12.0 pin the fallback, 128 cores and
  // "Hopper", for values below and above the known ones.
  const Row rows[] = {{3, 0, 192, "Kepler"}, {3, 7, 192, "Kepler"}, {5, 3, 128, "Maxwell"}, {6, 0, 64, "Pascal"},
                      {6, 1, 128, "Pascal"}, {7, 0, 64, "Volta"},   {7, 2, 64, "Xavier"},   {7, 5, 64, "Turing"},
                      {8, 0, 64, "Ampere"},  {8, 6, 128, "Ampere"}, {8, 7, 128, "Ampere"},  {8, 9, 128, "Ada"},
                      {9, 0, 128, "Hopper"}, {10, 0, 128, "Hopper"}, {2, 1, 128, "Hopper"}, {12, 0, 128, "Hopper"}};
  for (const auto& r : rows) {
    EXPECT_EQ(qv::smVersionToCores(r.major, r.minor), r.cores) << r.major << "." << r.minor;
    EXPECT_STREQ(qv::smVersionToArchName(r.major, r.minor), r.name) << r.major << "." << r.minor;
  }
}

}  // namespace
