#pragma once
// The plug-in's calls as text, and building the lists they are compared
// with: "set Name value", "show Name", "hide Name".
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/plugin/interaction/reacting.h"

namespace qv::test {

using Lines = std::vector<std::string>;

// A committed list of calls, one a line, from golden/.
inline Lines goldenLines(const std::string& file) {
  std::ifstream in(std::string(QV_INTERACTION_GOLDEN_DIR) + "/" + file);
  EXPECT_TRUE(in) << "missing " << file;
  Lines out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// An instance whose calls come back as text.
class CallLogInstance : public ReactingInstance {
 protected:
  // The calls since the last edit: "set Name value" (values as the host
  // logs them), "show Name", "hide Name", "begin Name", "end". Reads and the
  // enabled flag that goes with each visibility change are left out.
  Lines calls() {
    Lines out;
    for (const host::ParamCall& c : instance().paramLog()) {
      switch (c.kind) {
        case host::ParamCall::Set:
        case host::ParamCall::SetAtTime: out.push_back("set " + c.param + " " + c.value); break;
        case host::ParamCall::EditBegin: out.push_back("begin " + c.param); break;
        case host::ParamCall::EditEnd: out.push_back("end"); break;
        case host::ParamCall::Property:
          if (c.value == "secret=1") out.push_back("hide " + c.param);
          if (c.value == "secret=0") out.push_back("show " + c.param);
          break;
        default: break;
      }
    }
    return out;
  }

  // The names written since the last edit, in order.
  Lines written() {
    Lines out;
    for (const host::ParamCall& c : instance().paramLog())
      if (c.kind == host::ParamCall::Set || c.kind == host::ParamCall::SetAtTime) out.push_back(c.param);
    return out;
  }

  double number(const std::string& name) { return value(name).at(0); }
};

// The print stage on, both bleach bypasses off.
class PrintStageInstance : public CallLogInstance {
 protected:
  void SetUp() override {
    CallLogInstance::SetUp();
    set("PrintDisplayBypass", 0);
    set("LableachBypass", 0);
    set("Bleach", 0);
  }
};

inline void append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

// "set Name value" for each of the names.
inline Lines sets(std::initializer_list<const char*> names, const char* value) {
  Lines out;
  for (const char* n : names) out.push_back(std::string("set ") + n + " " + value);
  return out;
}

// "verb Name" for each of the names ("show", "hide").
inline Lines each(const char* verb, std::initializer_list<const char*> names) {
  Lines out;
  for (const char* n : names) out.push_back(std::string(verb) + " " + n);
  return out;
}

// Channel groups in the order the presets write them: red, green, blue,
// master.
inline constexpr const char* kDmin[] = {"VozoDminRed", "VozoDminGreen", "VozoDminBlue", "VozoDminRGB"};
inline constexpr const char* kDmax[] = {"VozoDmaxRed", "VozoDmaxGreen", "VozoDmaxBlue", "VozoDmaxRGB"};
inline constexpr const char* kBlack[] = {"PrintBlackRed", "PrintBlackGreen", "PrintBlackBlue", "PrintBlackRGB"};
inline constexpr const char* kLight[] = {"PrinterLightRed", "PrinterLightGreen", "PrinterLightBlue",
                                         "PrinterLightsRGB"};

// "set Name value" for each of a channel group's four.
inline Lines sets(const char* const (&group)[4], const char* value) {
  return sets({group[0], group[1], group[2], group[3]}, value);
}

// The print black point's red, green, blue and master, then the printer
// lights likewise.
inline Lines printPoints(const char* black, const char* light) {
  Lines out = sets(kBlack, black);
  append(out, sets(kLight, light));
  return out;
}

// Only the "set" lines.
inline Lines setsOf(const Lines& l) {
  Lines out;
  for (const std::string& s : l)
    if (s.rfind("set ", 0) == 0) out.push_back(s);
  return out;
}

}  // namespace qv::test
