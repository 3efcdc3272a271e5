#pragma once
// An instance for the camera stock tests: the negative section on, the
// corrector, refine and tone sections open, and the plug-in's calls as text
// with the values the host was sent.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/plugin/interaction/reacting.h"

namespace qv::test {

using Lines = std::vector<std::string>;

// A committed list of calls, one a line.
inline Lines goldenLines(const std::string& file) {
  std::ifstream in(std::string(QV_CAMERA_STOCK_GOLDEN_DIR) + "/" + file);
  EXPECT_TRUE(in) << "missing " << file;
  Lines out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

class CameraStockInstance : public ReactingInstance {
 protected:
  void SetUp() override {
    ReactingInstance::SetUp();
    set("VozoBypass", 0);
    set("ColorCorrection", 2);
    set("ColorRefine", 3);
    set("ToneCurves", 2);
    set("PrintProfile", 2);
  }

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

  OfxStatus chooseStock(int option) { return userEdit("CameraStock", option); }
};

}  // namespace qv::test
