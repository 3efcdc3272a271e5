// The file-dialog calls: the scripted back-end's answers and records, the
// call log, path ownership, and the error without a display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dialog/nfd.h"
#include "dialog/scripted.h"
#include "tests/support/environment.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const nfdu8filteritem_t kLookFilter[] = {{"Quorvelin Look file", "prm"}};

class Dialog : public ::testing::Test {
 protected:
  void TearDown() override {
    qv::dialog::clearScript();
    for (const char* v : {"QUORVELIN_DIALOG", "QUORVELIN_DIALOG_SCRIPT", "QUORVELIN_DIALOG_LOG"}) unsetenv(v);
  }
};

TEST_F(Dialog, ScriptedAnswersInOrderPerKind) {
  qv::dialog::setScript("open:path:/looks/a.prm;save:cancel;init:error:Failed to initialize COM.;"
                        "open:error:No access;save:path:/looks/b.prm");
  EXPECT_EQ(NFD_Init(), NFD_ERROR);
  EXPECT_STREQ(NFD_GetError(), "Failed to initialize COM.");
  const int inits = qv::dialog::initCount();
  EXPECT_EQ(NFD_Init(), NFD_OKAY);  // no init step left: success
  EXPECT_EQ(qv::dialog::initCount(), inits + 1);

  nfdu8char_t* path = nullptr;
  ASSERT_EQ(NFD_OpenDialogU8(&path, kLookFilter, 1, "/looks"), NFD_OKAY);
  EXPECT_STREQ(path, "/looks/a.prm");
  EXPECT_EQ(qv::dialog::outstandingPaths(), 1);
  NFD_FreePathU8(path);
  EXPECT_EQ(qv::dialog::outstandingPaths(), 0);

  EXPECT_EQ(NFD_SaveDialogU8(&path, kLookFilter, 1, "/looks", "Default.prm"), NFD_CANCEL);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(NFD_OpenDialog(&path, kLookFilter, 1, nullptr), NFD_ERROR);
  EXPECT_STREQ(NFD_GetError(), "No access");
  ASSERT_EQ(NFD_SaveDialog(&path, kLookFilter, 1, "/looks", "Default.prm"), NFD_OKAY);
  EXPECT_STREQ(path, "/looks/b.prm");
  NFD_FreePath(path);
  EXPECT_EQ(NFD_OpenDialogU8(&path, kLookFilter, 1, "/looks"), NFD_CANCEL);  // script used up
  NFD_Quit();

  const auto calls = qv::dialog::calls();
  std::vector<std::string> kinds;
  for (const auto& c : calls) kinds.push_back(c.kind);
  EXPECT_THAT(kinds, ElementsAre("init", "init", "open", "save", "open", "save", "open", "quit"));
  EXPECT_THAT(calls[3].filterNames, ElementsAre("Quorvelin Look file"));
  EXPECT_THAT(calls[3].filterSpecs, ElementsAre("prm"));
  EXPECT_EQ(calls[3].defaultPath, "/looks");
  EXPECT_EQ(calls[3].defaultName, "Default.prm");
  EXPECT_EQ(calls[4].result, NFD_ERROR);
  EXPECT_EQ(calls[4].defaultPath, "");
}

TEST_F(Dialog, EnvironmentScriptIsReadAgainWhenItChangesAndCallsAreLogged) {
  const std::string log = (std::filesystem::temp_directory_path() / "quorvelin-dialog-test.log").string();
  std::filesystem::remove(log);
  setenv("QUORVELIN_DIALOG", "scripted", 1);
  setenv("QUORVELIN_DIALOG_LOG", log.c_str(), 1);
  setenv("QUORVELIN_DIALOG_SCRIPT", "open:path:/x.prm", 1);
  nfdu8char_t* path = nullptr;
  ASSERT_EQ(NFD_OpenDialogU8(&path, kLookFilter, 1, "/d"), NFD_OKAY);
  NFD_FreePathU8(path);
  EXPECT_EQ(NFD_OpenDialogU8(&path, kLookFilter, 1, "/d"), NFD_CANCEL);
  setenv("QUORVELIN_DIALOG_SCRIPT", "init:error:No display;save:path:/y.prm", 1);
  EXPECT_EQ(NFD_Init(), NFD_ERROR);
  ASSERT_EQ(NFD_SaveDialogU8(&path, kLookFilter, 1, "/d", "Default.prm"), NFD_OKAY);
  NFD_FreePathU8(path);

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_THAT(lines, ElementsAre("open Quorvelin Look file|prm /d -> okay /x.prm",
                                 "open Quorvelin Look file|prm /d -> cancel", "init error No display",
                                 "save Quorvelin Look file|prm /d Default.prm -> okay /y.prm"));
  std::filesystem::remove(log);
}

TEST_F(Dialog, WithoutADisplayInitialisationSucceedsAndDialogsExplain) {
  const qv::test::SavedEnvironment environment({"DISPLAY", "WAYLAND_DISPLAY"});
  for (const char* backend : {"", "none", "gtk"}) {
    SCOPED_TRACE(backend);
    if (*backend)
      setenv("QUORVELIN_DIALOG", backend, 1);
    else
      unsetenv("QUORVELIN_DIALOG");
    EXPECT_EQ(NFD_Init(), NFD_OKAY);
    nfdu8char_t* path = nullptr;
    EXPECT_EQ(NFD_OpenDialogU8(&path, kLookFilter, 1, "/looks"), NFD_ERROR);
    EXPECT_EQ(path, nullptr);
    // Switched off, the text says so, not that a display is missing.
    EXPECT_THAT(NFD_GetError(), HasSubstr(std::string(backend) == "none" ? "QUORVELIN_DIALOG is set to none"
                                                                         : "no display was found"));
    NFD_ClearError();
    EXPECT_STREQ(NFD_GetError(), "");
    NFD_Quit();
  }
  EXPECT_EQ(NFD_OpenDialogU8(nullptr, kLookFilter, 1, nullptr), NFD_ERROR);
}

}  // namespace
