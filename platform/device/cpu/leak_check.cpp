// A GoogleTest listener, linked into a test binary by
// quorvelin::device_leak_check: every test must end with as many live device
// allocations (device and pinned memory, arrays, texture objects) as it
// started with.
#include <gtest/gtest.h>

#include "device/cpu/control.h"

namespace {

class LeakCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { live_ = qv::cpu::liveAllocations(); }
  // End events run in reverse order of the listeners, so this one reports
  // before the result printer closes the test.
  void OnTestEnd(const ::testing::TestInfo&) override {
    const int now = qv::cpu::liveAllocations();
    EXPECT_EQ(now, live_) << "the test left " << now - live_ << " device allocation(s) live (cpu back-end leak check)";
  }

 private:
  int live_ = 0;
};

const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
  return true;
}();

}  // namespace
