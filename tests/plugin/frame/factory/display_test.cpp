// The plug-in where no file dialog can be shown: no display, a display that
// is named but does not answer (a stale X display over ssh, a render node),
// a Wayland display without its compositor, both, or the dialogs switched
// off. In each the host finds, describes, instantiates and renders the
// effect, and Load Look and Save Look say why there is no dialog. The
// dialog layer runs its real back-ends here (GTK tries the dead display),
// so the test runs as the GTK tests do, under a virtual X server, whose
// display it never uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ofx/host/session.h"
#include "tests/support/config_folder.h"
#include "tests/support/dead_display.h"
#include "tests/support/environment.h"

namespace {

const testing::Environment* const kConfigFolder =
    testing::AddGlobalTestEnvironment(new qv::test::ConfigFolderEnvironment);

using qv::host::HostImage;
using qv::host::Session;
using ::testing::ElementsAre;

struct Case {
  const char* title;
  bool x;               // DISPLAY names a dead X display
  bool wayland;         // WAYLAND_DISPLAY names a compositor that is not there
  const char* backend;  // QUORVELIN_DIALOG, "" for unset
  // The dialog layer's reason; "@" stands for the names of the dead displays.
  std::string reason;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

class NoDialog : public testing::TestWithParam<Case> {};

TEST_P(NoDialog, TheEffectLoadsRendersAndTheLookButtonsSayWhy) {
  const Case& c = GetParam();
  const qv::test::SavedEnvironment saved(
      {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QUORVELIN_DIALOG", "QUORVELIN_DIALOG_SCRIPT"});
  // A runtime folder of the test's own, so that no compositor can be found.
  char pattern[] = "/tmp/quorvelin-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string runtime = pattern;
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::vector<std::string> named;
  if (c.x) {
    const std::string display = qv::test::deadXDisplay();
    setenv("DISPLAY", display.c_str(), 1);
    named.push_back("DISPLAY=" + display);
  }
  if (c.wayland) {
    setenv("WAYLAND_DISPLAY", "wayland-quorvelin", 1);
    named.push_back("WAYLAND_DISPLAY=wayland-quorvelin");
  }
  if (*c.backend) setenv("QUORVELIN_DIALOG", c.backend, 1);
  std::string reason = c.reason;
  if (const std::size_t at = reason.find('@'); at != std::string::npos) {
    std::string names;
    for (const std::string& n : named) names += (names.empty() ? "" : ", ") + n;
    reason.replace(at, 1, names);
  }

  Session s;
  ASSERT_EQ(s.plugin().load(), kOfxStatOK);
  testing::internal::CaptureStderr();
  const OfxStatus described = s.plugin().describe();
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_EQ(described, kOfxStatOK);
  EXPECT_EQ(printed, "") << "describe is quiet";
  EXPECT_EQ(s.plugin().descriptor().props().getString(kOfxPropLabel), "Quorvelin_Natron_3_7");
  ASSERT_EQ(s.plugin().describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
  OfxStatus created = kOfxStatFailed;
  auto instance = s.plugin().createInstance(kOfxImageEffectContextFilter, &created);
  ASSERT_EQ(created, kOfxStatOK);

  // The default settings give the source back.
  auto src = std::make_shared<HostImage>(OfxRectI{0, 0, 8, 4});
  src->fill([](int x, int y, int ch) { return float(x + 10 * y + 100 * ch) / 512.0f; });
  auto out = std::make_shared<HostImage>(OfxRectI{0, 0, 8, 4});
  instance->clip("Source")->setImage(src);
  instance->clip("Output")->setImage(out);
  ASSERT_EQ(instance->render({0, 0, 8, 4}), kOfxStatOK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(out->at(x, y, ch), src->at(x, y, ch)) << x << " " << y << " " << ch;

  s.host().clearMessages();
  // A reaction answers as every instance-changed action does: the host's default.
  ASSERT_EQ(instance->userEdit("LoadLooks", {1}), kOfxStatReplyDefault);
  ASSERT_EQ(instance->userEdit("SaveLooks", {1}), kOfxStatReplyDefault);
  std::vector<std::string> texts;
  for (const auto& m : s.host().messages()) texts.push_back(m.text);
  EXPECT_THAT(texts, ElementsAre("Quorvelin : Unable to load Look file. " + reason,
                                 "Quorvelin : Unable to save Look files. " + reason));
  EXPECT_EQ(instance->destroy(), kOfxStatOK);
  std::filesystem::remove_all(runtime);
}

const std::string kNoDisplay =
    "No file dialog is available: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set).";
const std::string kNotAnswering = "No file dialog is available: GTK could not open the display (@).";
const std::string kSwitchedOff = "No file dialog is available: QUORVELIN_DIALOG is set to none.";

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDialog,
    testing::Values(Case{"NoDisplay", false, false, "", kNoDisplay},
                    Case{"DeadX", true, false, "", kNotAnswering},
                    Case{"NoCompositor", false, true, "", kNotAnswering},
                    Case{"DeadXAndNoCompositor", true, true, "", kNotAnswering},
                    Case{"DeadXWithGtkChosen", true, false, "gtk", kNotAnswering},
                    Case{"DialogsOffWithDeadX", true, false, "none", kSwitchedOff},
                    Case{"DialogsOffWithoutDisplay", false, false, "none", kSwitchedOff}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.title); });

}  // namespace
