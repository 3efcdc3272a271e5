// Saving a Look through the test host: the dialog's request, the file's
// bytes for the default state and for chosen values (whatever the host's
// locale), and every outcome: cancel, a dialog error, a read-only target, a
// directory in the target's place, a write that fails midway. A failed save
// leaves the old file as it was and no temporary file; the dialog's path is
// released every time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/scripted.h"
#include "tests/plugin/interaction/reacting.h"
#include "tests/support/environment.h"
#include "tests/support/file_kinds.h"

namespace fs = std::filesystem;

namespace {

using qv::test::kChanged;

constexpr const char* kCreateFailed = "Quorvelin : Unable to create Look file. Check file and folder permissions";
constexpr const char* kDialogFailed = "Quorvelin : Unable to save Look files. Check folder permissions";

std::optional<std::string> contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string defaultFile() { return *contents(QV_LOOK_DEFAULT_FILE); }

// Line n of a file's text, without its line feed.
std::string lineOf(const std::string& text, int n) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < n; ++i) std::getline(in, line);
  return line;
}

class SaveLook : public qv::test::ReactingInstance {
 protected:
  void SetUp() override {
    ReactingInstance::SetUp();
    char pattern[] = "/tmp/quorvelin-looks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    target_ = folder_ + "/mine.prm";
  }
  void TearDown() override {
    qv::dialog::clearScript();
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder_, ignored);
  }

  // Presses Save Look with the dialog answering `step` ("path:<p>",
  // "cancel", "error:<text>").
  void save(const std::string& step) {
    qv::dialog::setScript("save:" + step);
    host().clearMessages();
    ASSERT_EQ(userEdit("SaveLooks", 1), kChanged);
    EXPECT_EQ(qv::dialog::outstandingPaths(), 0) << "the chosen path is released";
  }
  std::string saved() { return contents(target_).value_or("<no file>"); }

  std::vector<std::string> messageTexts() {
    std::vector<std::string> out;
    for (const auto& m : host().messages()) out.push_back(m.text);
    return out;
  }
  std::vector<std::string> folderEntries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
  std::string target_;
};

TEST_F(SaveLook, TheDefaultStateIsTheGoldenFile) {
  save("path:" + target_);
  // After an intended change of the default state or of the format, run
  // with QUORVELIN_UPDATE_GOLDEN=1 to rewrite the file and review the diff.
  if (const char* update = std::getenv("QUORVELIN_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(QV_LOOK_DEFAULT_FILE, std::ios::binary) << saved();
    GTEST_SKIP() << "rewrote " << QV_LOOK_DEFAULT_FILE;
  }
  EXPECT_EQ(saved(), defaultFile());
  EXPECT_TRUE(host().messages().empty());

  const std::vector<qv::dialog::Call> calls = qv::dialog::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "save");
  EXPECT_THAT(calls[0].filterNames, testing::ElementsAre("Quorvelin Look file"));
  EXPECT_THAT(calls[0].filterSpecs, testing::ElementsAre("prm"));
  EXPECT_EQ(calls[0].defaultPath, std::string(std::getenv("QUORVELIN_CONFIG_DIR")) + "/");
  EXPECT_EQ(calls[0].defaultName, "Default.prm");
}

// A host that runs in a German locale (decimal comma) gets the same bytes.
TEST_F(SaveLook, TheHostsLocaleChangesNoByte) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing (locales-all)";
  set("Exposure", 0.25);
  save("path:" + target_);
  std::setlocale(LC_ALL, "C");
  std::string expected = defaultFile();
  const std::string defaultExposure = "Exposure(-1.0 - 1.0)---------------|0.0000\n";
  expected.replace(expected.find(defaultExposure), defaultExposure.size(),
                   "Exposure(-1.0 - 1.0)---------------|0.2500\n");
  EXPECT_EQ(saved(), expected);
}

TEST_F(SaveLook, ValuesAsTheHostHoldsThemAtTheActionsTime) {
  struct Case {
    const char* param;
    double value;
    int line;
    const char* expected;
  };
  const Case cases[] = {
      {"Exposure", 0.00005, 2, "Exposure(-1.0 - 1.0)---------------|0.0000"},
      {"Exposure", 0.12345678, 2, "Exposure(-1.0 - 1.0)---------------|0.1235"},
      {"SaturationCustomHue", 123.45, 57, "Vozo Sat-CusH(0 - 360.0)-----------|123.4"},
      {"HueZone", 1, 75, "Vozo Hue-Zones(0,1,2)--------------|1"},
      {"ChrZone", 2, 90, "Vozo Chroma-Zones(0,1,2)-----------|2"},
      {"CameraCast", 5600, 46, "Vozo Camera Cast(3000 - 14000)-----|5600"},
      {"PrintDisplayBypass", 0, 352, "Print Bypass Off/On(0, 1)----------|0"},
      {"VozoDmaxGreen", -0.5, 331, "Vozo Dmax-G(0.0 - 1.0)-------------|-0.5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    set(c.param, c.value);
    save("path:" + target_);
    EXPECT_EQ(lineOf(saved(), c.line), c.expected);
  }
}

TEST_F(SaveLook, TheEnhancerLinesHoldTheSettingThatIsOn) {
  set("HorizontalEnhancer", 1.5);
  set("VerticalEnhancer", 2.5);
  set("CombinedEnhancer", 3.5);
  set("HorizontalDetails", 4.25);
  set("VerticalDetails", 5.75);
  set("CombinedDetails", 6.125);
  struct Case {
    int enhancement, enhancer;
    std::vector<std::string> lines;  // 29 to 32, values only
  };
  const Case cases[] = {
      {2, 1, {"2", "1.5000", "2.5000", "3.5000"}},
      {0, 1, {"1", "4.2500", "5.7500", "6.1250"}},
      {0, 0, {"0", "0.0000", "0.0000", "0.0000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enhancement << " " << c.enhancer);
    set("SpatialEnhancement", c.enhancement);
    set("SpatialEnhancer", c.enhancer);
    save("path:" + target_);
    const std::string text = saved();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lineOf(text, 29 + k).substr(36), c.lines[k]) << 29 + k;
  }
}

TEST_F(SaveLook, CancelAndDialogErrors) {
  save("cancel");
  EXPECT_TRUE(folderEntries().empty());
  EXPECT_TRUE(host().messages().empty());
  EXPECT_TRUE(writes().empty()) << "a save writes no parameter";

  save("error");
  EXPECT_TRUE(folderEntries().empty());
  EXPECT_THAT(messageTexts(), testing::ElementsAre(kDialogFailed)) << "an error without a reason";

  // The dialog layer's reason takes the place of the permissions hint.
  save("error:The portal is gone.");
  EXPECT_TRUE(folderEntries().empty());
  EXPECT_THAT(messageTexts(), testing::ElementsAre("Quorvelin : Unable to save Look files. The portal is gone."));

  // Without a display: no dialog, and the message says so.
  const qv::test::SavedEnvironment environment({"DISPLAY", "WAYLAND_DISPLAY"});
  qv::dialog::clearScript();
  unsetenv("QUORVELIN_DIALOG");
  host().clearMessages();
  ASSERT_EQ(userEdit("SaveLooks", 1), kChanged);
  EXPECT_THAT(messageTexts(),
              testing::ElementsAre("Quorvelin : Unable to save Look files. No file dialog is available: no display "
                                   "was found (neither DISPLAY nor WAYLAND_DISPLAY is set)."));
  EXPECT_TRUE(folderEntries().empty());
}

// A Look saved through a symbolic link replaces the link's target, and the
// link stays; a read-only target is refused through the link as well.
TEST_F(SaveLook, ThroughASymbolicLinkTheTargetIsReplaced) {
  const std::string real = folder_ + "/looks";
  fs::create_directory(real);
  std::ofstream(real + "/mine.prm", std::ios::binary) << "an older Look\n";
  fs::create_symlink("looks/mine.prm", target_);
  save("path:" + target_);
  EXPECT_TRUE(host().messages().empty());
  EXPECT_TRUE(fs::is_symlink(target_));
  EXPECT_EQ(fs::read_symlink(target_), "looks/mine.prm");
  EXPECT_EQ(contents(real + "/mine.prm"), defaultFile());
  EXPECT_THAT(folderEntries(), testing::ElementsAre("looks", "mine.prm"));
  int inLooks = 0;
  for (const auto& e : fs::directory_iterator(real)) inLooks += e.path().filename() == "mine.prm" ? 1 : 100;
  EXPECT_EQ(inLooks, 1) << "no temporary file left beside the target";

  chmod((real + "/mine.prm").c_str(), 0444);
  set("Exposure", 0.25);
  save("path:" + target_);
  EXPECT_THAT(messageTexts(), testing::ElementsAre(kCreateFailed));
  EXPECT_TRUE(fs::is_symlink(target_));
  EXPECT_EQ(contents(real + "/mine.prm"), defaultFile());
}

// A Look replaces a regular file or takes a missing name, through any chain
// of links; anything else at the end of the links (a user's link to a null
// device, a FIFO, a folder, a socket) is left exactly as it was, with the
// message. No temporary file is left in either case.
TEST_F(SaveLook, OnlyARegularFileOrNothingIsReplaced) {
  using qv::test::FileKind;
  const std::string store = folder_ + "/store";
  for (FileKind kind : qv::test::kAllFileKinds) {
    SCOPED_TRACE(qv::test::fileKindName(kind));
    for (const auto& e : fs::directory_iterator(folder_)) fs::remove_all(e.path());
    fs::create_directory(store);
    const qv::test::PlacedFile placed = qv::test::placeFile(kind, target_, store, "an older Look\n");
    if (!placed.made) {
      std::cerr << qv::test::fileKindName(kind) << ": cannot be made here, left out\n";
      continue;
    }
    const qv::test::FileIdentity before = qv::test::identityOf(placed.end);
    save("path:" + target_);
    if (qv::test::replaceable(kind)) {
      EXPECT_TRUE(host().messages().empty());
      EXPECT_EQ(contents(placed.end), defaultFile());
    } else {
      EXPECT_THAT(messageTexts(), testing::ElementsAre(kCreateFailed));
      EXPECT_EQ(qv::test::identityOf(placed.end), before) << "left as it was";
    }
    if (placed.end != target_) EXPECT_TRUE(fs::is_symlink(target_)) << "the link stays";
    for (const std::string& dir : {folder_, store})
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
  }
}

TEST_F(SaveLook, AnExistingFileIsReplacedWhole) {
  {
    std::ofstream(target_, std::ios::binary) << std::string(20000, 'x') << "\n";
  }
  save("path:" + target_);
  EXPECT_EQ(saved(), defaultFile());
  EXPECT_THAT(folderEntries(), testing::ElementsAre("mine.prm"));
}

// Each failure: the message, the old file byte for byte, nothing else left.
TEST_F(SaveLook, FailuresLeaveTheOldFile) {
  const std::string old = "an older Look\n";
  {
    SCOPED_TRACE("a read-only file");
    std::ofstream(target_, std::ios::binary) << old;
    chmod(target_.c_str(), 0444);
    save("path:" + target_);
    EXPECT_THAT(messageTexts(), testing::ElementsAre(kCreateFailed));
    EXPECT_EQ(saved(), old);
    EXPECT_THAT(folderEntries(), testing::ElementsAre("mine.prm"));
    chmod(target_.c_str(), 0644);
  }
  {
    SCOPED_TRACE("a directory in the file's place: the rename fails");
    const std::string directory = folder_ + "/taken.prm";
    fs::create_directory(directory);
    std::ofstream(directory + "/inside", std::ios::binary) << old;
    save("path:" + directory);
    EXPECT_THAT(messageTexts(), testing::ElementsAre(kCreateFailed));
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_EQ(contents(directory + "/inside"), old);
    EXPECT_THAT(folderEntries(), testing::ElementsAre("mine.prm", "taken.prm"));
  }
  {
    SCOPED_TRACE("a folder that does not exist");
    save("path:" + folder_ + "/missing/mine.prm");
    EXPECT_THAT(messageTexts(), testing::ElementsAre(kCreateFailed));
    EXPECT_THAT(folderEntries(), testing::ElementsAre("mine.prm", "taken.prm"));
  }
  {
    SCOPED_TRACE("a folder without write permission (not for root, who may write anywhere)");
    if (geteuid() != 0) {
      chmod(folder_.c_str(), 0555);
      save("path:" + target_);
      chmod(folder_.c_str(), 0755);
      EXPECT_THAT(messageTexts(), testing::ElementsAre(kCreateFailed));
      EXPECT_EQ(saved(), old);
    }
  }
}

// In a child process whose files may not grow past 4 KiB the write fails
// midway (the Look is about 16 KiB).
TEST_F(SaveLook, AWriteThatFailsMidwayLeavesTheOldFile) {
  const std::string old = "an older Look\n";
  std::ofstream(target_, std::ios::binary) << old;
  qv::dialog::setScript("save:path:" + target_);
  host().clearMessages();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool reacted = userEdit("SaveLooks", 1) == kChanged;
    const std::vector<std::string> messages = messageTexts();
    const bool reported = messages.size() == 1 && messages[0] == kCreateFailed;
    _exit(reacted && reported && qv::dialog::outstandingPaths() == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure is reported once and the path released";
  EXPECT_EQ(saved(), old);
  EXPECT_THAT(folderEntries(), testing::ElementsAre("mine.prm"));
}

}  // namespace
