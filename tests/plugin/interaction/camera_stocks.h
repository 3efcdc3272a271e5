#pragma once
// An instance for the camera stock tests: the negative section on, the
// corrector, refine and tone sections open.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/plugin/interaction/call_lines.h"

namespace qv::test {

class CameraStockInstance : public CallLogInstance {
 protected:
  void SetUp() override {
    ReactingInstance::SetUp();
    set("VozoBypass", 0);
    set("ColorCorrection", 2);
    set("ColorRefine", 3);
    set("ToneCurves", 2);
    set("PrintProfile", 2);
  }

  OfxStatus chooseStock(int option) { return userEdit("CameraStock", option); }
};

}  // namespace qv::test
