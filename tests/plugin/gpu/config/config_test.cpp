// The GPU configuration file: what each content reads as, the messages it
// gives and the exact bytes left behind; the folder rules; read-only files;
// a write that fails midway; readers and writers from several threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/gpu/GpuConfig.h"
#include "tests/support/file_kinds.h"

namespace fs = std::filesystem;

namespace {

// Both labels are 40 characters long. The tests rely on this: with a 44-character read, four
// characters remain for the number, anything after it and the line feed.
const std::string kSel = "Natron GPU selection(0,1,2,3)----------|";
const std::string kDepth = "Film Grain Depth(0,1,2,3,4,5,6,7)------|";
// Builds the exact 84 bytes of a file with two one-digit numbers. The numbers are not checked
// here, so out-of-range files such as fileOf(7, 5) can be built too.
std::string fileOf(int s, int d) { return kSel + std::to_string(s) + "\n" + kDepth + std::to_string(d) + "\n"; }

// Returns nullopt for a file that cannot be opened, which keeps a missing file distinct from an
// empty one. Binary mode keeps carriage returns and a missing last line feed visible to the
// comparison.
std::optional<std::string> contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Gives each test its own root folder and points QUORVELIN_CONFIG_DIR into it. The message helpers
// build their text from folder_ at the time of the call, so a test that changes folder_ must set
// the variable again as well.
class ConfigFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quorvelin-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The settings folder is named but not created here. Tests that need a file in place create it
    // first, while the others leave that to the code under test. The trailing slash matters
    // because path() simply appends the file name.
    folder_ = root_ + "/settings/";
    setenv("QUORVELIN_CONFIG_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUORVELIN_CONFIG_DIR");
    std::error_code ignored;
    // Gives the owner full rights again before the removal, because a folder without write
    // permission cannot be emptied.
    for (auto& entry : fs::recursive_directory_iterator(root_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  std::string path() const { return folder_ + "quorvelin_natron_gpu_config.txt"; }

  // The message texts, written out in full.
  std::string firstUse() const {
    return "Quorvelin : For very first-time use of Quorvelin, disregard this message : Unable to open Quorvelin's GPU "
           "config file - '" + path() + "'. Quorvelin will use Natron's Primary GPU.";
  }
  std::string unreadableSelection() const {
    return "Quorvelin : Unable to read 'Natron GPU selection(0,1,2,3)----------|' in '" + path() +
           "'. Quorvelin will use Natron's Primary GPU.";
  }
  std::string invalidGpu() const {
    return "Quorvelin : Invalid GPU set in '" + path() +
           "'. Set 'Natron GPU selection(0,1,2,3)----------|' to 0, 1, 2, or 3. Quorvelin will use Natron's Primary "
           "GPU.";
  }
  std::string unreadableDepth() const {
    return "Quorvelin : Unable to read 'Film Grain Depth(0,1,2,3,4,5,6,7)------|' in '" + path() + "'.";
  }
  std::string invalidDepth() const { return "Quorvelin : Invalid Grain Depth set in '" + path() + "'."; }
  std::string createFailed() const {
    return "Quorvelin : Unable to create quorvelin_natron_gpu_config.txt in '" + folder_ +
           "'. Check file and folder permissions.";
  }

  std::string root_;
  std::string folder_;
};

// The message texts contain the path of the running test, so the tables hold these names and the
// tests turn them into text when they compare.
enum Message { FirstUse, UnreadableSelection, InvalidGpu, UnreadableDepth, InvalidDepth, CreateFailed };

struct Row {
  const char* title;
  // An empty string is still a value: "" puts an empty file in place, while nullopt puts none.
  std::optional<std::string> before;  // nullopt: no file
  bool readOnly;
  int selection, depth;
  // Compared as a whole vector, so the order of the messages counts as well as their text.
  std::vector<Message> messages;
  std::optional<std::string> after;
};

// Each row goes through one readGpuConfig call, which may also write: it creates a missing file
// and rewrites one with a bad value. In the 1234 row the first read takes the label and "1234", 44
// characters, and leaves just the line feed for the second. So the selection is out of range, the
// depth label is missing, and both defaults are written.
TEST_F(ConfigFile, ContentsToValuesMessagesAndBytes) {
  const std::string defaults = kSel + "0\n" + kDepth + "3\n";
  const std::vector<Row> rows = {
      {"no file: created with the defaults", std::nullopt, false, 0, 3, {FirstUse}, defaults},
      {"empty file: defaults, no message, left empty", "", false, 0, 3, {}, ""},
      {"valid file stays as it is", fileOf(2, 5), false, 2, 5, {}, fileOf(2, 5)},
      {"selection 7, depth 5: rewritten with 0 and 5", fileOf(7, 5), false, 0, 5, {InvalidGpu}, fileOf(0, 5)},
      {"selection -1 is out of range", fileOf(-1, 4), false, 0, 4, {InvalidGpu}, fileOf(0, 4)},
      {"1234 is split by the 44-character read", kSel + "1234\n" + kDepth + "5\n", false, 0, 3,
       {InvalidGpu, UnreadableDepth}, defaults},
      {"depth 8: the selection is kept, the depth reset", fileOf(2, 8), false, 2, 3, {InvalidDepth}, fileOf(2, 3)},
      {"line 1 without its label", "GPU 2\n" + kDepth + "5\n", false, 0, 3, {UnreadableSelection}, defaults},
      {"line 2 without its label", kSel + "1\nGrain 5\n", false, 1, 3, {UnreadableDepth}, fileOf(1, 3)},
      {"a blank before the number and a letter after it", kSel + " 2a\n" + kDepth + " 6x\n", false, 2, 6, {},
       kSel + " 2a\n" + kDepth + " 6x\n"},
      {"a line longer than 44 characters is split into two reads", kSel + "  2ab\n" + kDepth + "5\n", false, 2, 3,
       {UnreadableDepth}, fileOf(2, 3)},
      {"text in front of the label makes the value 0", "x" + kSel + "2\n" + kDepth + "4\n", false, 0, 4, {},
       "x" + kSel + "2\n" + kDepth + "4\n"},
      {"a valid line 1 and no line 2", kSel + "3\n", false, 3, 3, {}, kSel + "3\n"},
      {"an invalid line 1 and no line 2", kSel + "9\n", false, 0, 3, {InvalidGpu}, defaults},
      {"last line without a line feed", kSel + "1\n" + kDepth + "7", false, 1, 7, {}, kSel + "1\n" + kDepth + "7"},
      {"carriage returns before the line feeds", kSel + "2\r\n" + kDepth + "5\r\n", false, 2, 5, {},
       kSel + "2\r\n" + kDepth + "5\r\n"},
      {"read-only, valid: its values, no write", fileOf(1, 6), true, 1, 6, {}, fileOf(1, 6)},
      {"read-only, bad depth: both messages, file unchanged", fileOf(1, 9), true, 1, 3,
       {InvalidDepth, CreateFailed}, fileOf(1, 9)},
      {"read-only, bad selection: both messages, file unchanged", fileOf(5, 2), true, 0, 2,
       {InvalidGpu, CreateFailed}, fileOf(5, 2)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    // Every row starts without the folder, so the row with no file also checks that the folder
    // gets created.
    fs::remove_all(folder_);
    if (row.before) {
      fs::create_directories(folder_);
      put(path(), *row.before);
      // The mode changes after the text is in place, since put() could not normally open a
      // read-only file for writing.
      if (row.readOnly) chmod(path().c_str(), 0444);
    }
    qv::GpuConfigRead read = qv::readGpuConfig();
    EXPECT_EQ(read.gpuSelection, row.selection);
    EXPECT_EQ(read.grainDepth, row.depth);
    std::vector<std::string> expected;
    // Builds the expected texts in the row's order. A read-only file with a bad depth, for
    // instance, expects invalidDepth() and then createFailed().
    for (Message m : row.messages) {
      switch (m) {
        case FirstUse: expected.push_back(firstUse()); break;
        case UnreadableSelection: expected.push_back(unreadableSelection()); break;
        case InvalidGpu: expected.push_back(invalidGpu()); break;
        case UnreadableDepth: expected.push_back(unreadableDepth()); break;
        case InvalidDepth: expected.push_back(invalidDepth()); break;
        case CreateFailed: expected.push_back(createFailed()); break;
      }
    }
    EXPECT_EQ(read.messages, expected);
    EXPECT_EQ(contents(path()), row.after);
    // Nothing but the file is left in the folder.
    int entries = 0;
    // directory_iterator throws if the folder is missing, so this loop also needs the read to have
    // created it in the row with no file.
    for (auto& e : fs::directory_iterator(folder_)) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, row.after ? 1 : 0);
  }
}

TEST_F(ConfigFile, AFolderThatCannotBeCreated) {
  fs::create_directories(root_);
  // A regular file in the middle of a path makes creating a folder below it fail whatever the
  // user's permissions are, so the test does not depend on who runs it.
  put(root_ + "/blocker", "a file where a folder should be");
  folder_ = root_ + "/blocker/quorvelin/";
  // SetUp passed the old folder to the environment, so the variable is set again to match folder_.
  // Otherwise the expected messages would name a different path from the one being read.
  setenv("QUORVELIN_CONFIG_DIR", folder_.c_str(), 1);
  qv::GpuConfigRead read = qv::readGpuConfig();
  EXPECT_EQ(read.gpuSelection, 0);
  EXPECT_EQ(read.grainDepth, 3);
  // The failed open is reported before the failed creation, and the defaults 0 and 3 are returned
  // all the same.
  EXPECT_EQ(read.messages, (std::vector<std::string>{firstUse(), createFailed()}));
  EXPECT_FALSE(qv::writeGpuConfig(1, 2));
}

// Only a regular file is read: a FIFO (whose read would wait for a writer
// for good) or a folder in the file's place is a file that cannot be opened.
// Neither is replaced: the file's creation fails and each stays as it was.
TEST_F(ConfigFile, OnlyARegularFileIsRead) {
  struct Case {
    const char* title;
    // Puts the object at the given path. An ASSERT inside one of these functions leaves that
    // function alone, and the loop below goes on.
    std::function<void(const std::string&)> make;
    std::vector<Message> messages;
    fs::file_type left;  // what the name leads to afterwards
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, {FirstUse, CreateFailed},
       fs::file_type::fifo},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, {FirstUse, CreateFailed},
       fs::file_type::directory},
      {"a folder holding a valid file's text",
       [](const std::string& p) {
         fs::create_directory(p);
         // The valid text says 2 and 5 while the test expects 0 and 3, so a reader that looked
         // inside the folder would be noticed.
         put(p + "/inside", fileOf(2, 5));
       },
       {FirstUse, CreateFailed}, fs::file_type::directory},
      {"a link to a FIFO", [this](const std::string& p) {
         // The FIFO lies in root_, outside the settings folder, so clearing that folder does not
         // remove it. The loop removes it separately, because mkfifo fails on a name that exists.
         ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0644), 0);
         fs::create_symlink(root_ + "/pipe", p);
       }, {FirstUse, CreateFailed}, fs::file_type::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove_all(folder_);
    fs::remove(root_ + "/pipe");
    fs::create_directories(folder_);
    c.make(path());
    // Runs in its own thread so that a read blocked on a FIFO becomes a test failure after five
    // seconds instead of hanging the whole run.
    std::future<qv::GpuConfigRead> reading = std::async(std::launch::async, [] { return qv::readGpuConfig(); });
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits on the FIFO";
      const int writer = open(path().c_str(), O_WRONLY);  // a writer that comes and goes ends the wait
      if (writer >= 0) close(writer);
    }
    // get() waits without a limit, which is why a blocked read must be released by the writer
    // above first.
    const qv::GpuConfigRead read = reading.get();
    EXPECT_EQ(read.gpuSelection, 0);
    EXPECT_EQ(read.grainDepth, 3);
    std::vector<std::string> expected;
    // The cases use just these two messages, so anything other than FirstUse stands for
    // CreateFailed.
    for (Message m : c.messages) expected.push_back(m == FirstUse ? firstUse() : createFailed());
    EXPECT_EQ(read.messages, expected);
    // fs::status follows links, so the link to a FIFO is expected to show as fifo and not as a
    // symlink.
    EXPECT_EQ(fs::status(path()).type(), c.left);
  }
}

// A write replaces a regular file or creates a missing one, through any
// chain of links; anything else at the end of the links (a device, a FIFO,
// a folder, a socket) is left exactly as it was, and the write fails with
// the permissions message. No temporary file is left in either case.
TEST_F(ConfigFile, WritesReplaceOnlyARegularFileOrNothing) {
  using qv::test::FileKind;
  // A second folder, handed to placeFile beside the configuration path. It is cleared for each
  // kind and searched for leftover temporary files too.
  const std::string store = root_ + "/store";
  for (FileKind kind : qv::test::kAllFileKinds) {
    SCOPED_TRACE(qv::test::fileKindName(kind));
    fs::remove_all(folder_);
    fs::remove_all(store);
    fs::create_directories(folder_);
    fs::create_directories(store);
    // Selection 9 is out of range on purpose: where a regular file exists, the read must report it
    // and write a correction, so both the read and the later call exercise writing.
    const qv::test::PlacedFile placed = qv::test::placeFile(kind, path(), store, fileOf(9, 5));
    // A kind that cannot be made in this environment is reported and passed over, not counted as a
    // failure.
    if (!placed.made) {
      std::cerr << qv::test::fileKindName(kind) << ": cannot be made here, left out\n";
      continue;
    }
    // Taken before the read, because the read itself may try to create or rewrite the file.
    const qv::test::FileIdentity before = qv::test::identityOf(placed.end);
    const qv::GpuConfigRead read = qv::readGpuConfig();
    const bool written = qv::writeGpuConfig(1, 6);
    if (qv::test::replaceable(kind)) {
      const bool existed = before.exists;
      // A replaceable kind either held the file with selection 9, which gives the invalid GPU
      // message, or led to nothing, which gives the first-use message.
      EXPECT_EQ(read.messages, std::vector<std::string>{existed ? invalidGpu() : firstUse()});
      EXPECT_TRUE(written);
      EXPECT_EQ(contents(placed.end), fileOf(1, 6));
    } else {
      EXPECT_EQ(read.messages, (std::vector<std::string>{firstUse(), createFailed()}));
      EXPECT_FALSE(written);
      EXPECT_EQ(qv::test::identityOf(placed.end), before) << "left as it was";
    }
    // When the end differs from the configured path, that path is a link, and it must still be one
    // after the write.
    if (placed.end != path()) EXPECT_TRUE(fs::is_symlink(path())) << "the link stays";
    for (const std::string& dir : {folder_, store})
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
  }
}

// A configuration file that is a symbolic link (to a file kept elsewhere,
// relative or absolute, through a chain of links, or not there yet) is read
// through the link, and a write replaces the link's target and keeps the
// link. A read-only target is not replaced through the link either.
TEST_F(ConfigFile, WritesThroughASymbolicLinkReplaceItsTarget) {
  struct Case {
    const char* title;
    // A leading '@' is replaced by root_ when the link is made. Relative names resolve from the
    // folder holding the link: "deep/config.txt" named by kept/link.txt leads to
    // kept/deep/config.txt.
    std::vector<std::pair<std::string, std::string>> links;  // link (in root_) -> what it names
    std::string target;                                       // the file the chain ends in (in root_)
    bool targetExists;
  };
  const Case cases[] = {
      {"a relative link", {{"settings/quorvelin_natron_gpu_config.txt", "../kept/config.txt"}}, "kept/config.txt", true},
      {"an absolute link", {{"settings/quorvelin_natron_gpu_config.txt", "@/kept/config.txt"}}, "kept/config.txt", true},
      {"a chain of two links",
       {{"settings/quorvelin_natron_gpu_config.txt", "../kept/link.txt"}, {"kept/link.txt", "deep/config.txt"}},
       "kept/deep/config.txt", true},
      {"a link to a file not there yet", {{"settings/quorvelin_natron_gpu_config.txt", "../kept/config.txt"}},
       "kept/config.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove_all(root_ + "/settings");
    fs::remove_all(root_ + "/kept");
    fs::create_directories(root_ + "/settings");
    fs::create_directories(root_ + "/kept/deep");
    if (c.targetExists) put(root_ + "/" + c.target, fileOf(2, 5));
    for (const auto& [link, named] : c.links)
      fs::create_symlink(named[0] == '@' ? root_ + named.substr(1) : named, root_ + "/" + link);

    const qv::GpuConfigRead read = qv::readGpuConfig();
    // An existing target is read as 2 and 5 and then overwritten with 1 and 6. For a missing one
    // the read alone creates the target, so the defaults 0 and 3 are expected there.
    if (c.targetExists) {
      EXPECT_EQ(read.gpuSelection, 2);
      EXPECT_EQ(read.grainDepth, 5);
      EXPECT_TRUE(read.messages.empty());
      EXPECT_TRUE(qv::writeGpuConfig(1, 6));
    } else {
      EXPECT_EQ(read.messages, std::vector<std::string>{firstUse()}) << "created through the link";
    }
    EXPECT_TRUE(fs::is_symlink(path())) << "the link stays";
    EXPECT_EQ(contents(root_ + "/" + c.target), c.targetExists ? fileOf(1, 6) : fileOf(0, 3));
    EXPECT_EQ(contents(path()), contents(root_ + "/" + c.target));
    // Nothing but the link in the folder and the target beside its links.
    std::vector<std::string> names;
    for (const char* dir : {"/settings", "/kept", "/kept/deep"})
      for (auto& e : fs::directory_iterator(root_ + dir)) names.push_back(e.path().lexically_relative(root_).string());
    std::sort(names.begin(), names.end());
    // kept/deep is created for every case and so is always listed. The settings link appears here
    // and again among the case's links, and the sort followed by unique removes the duplicate.
    std::vector<std::string> expected = {"kept/deep", "settings/quorvelin_natron_gpu_config.txt", c.target};
    for (const auto& [link, named] : c.links) expected.push_back(link);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(names, expected);
  }
  // Continues from what the last case left behind: a link to kept/config.txt holding 0 and 3.
  // Changing the order of the cases would break these checks.
  chmod((root_ + "/kept/config.txt").c_str(), 0444);
  EXPECT_FALSE(qv::writeGpuConfig(3, 1)) << "a read-only target is not replaced";
  EXPECT_TRUE(fs::is_symlink(path()));
  EXPECT_EQ(contents(root_ + "/kept/config.txt"), fileOf(0, 3));
}

// The old text has neither label, so the write must succeed without finding anything usable in the
// file it replaces.
TEST_F(ConfigFile, WritesReplaceTheWholeFile) {
  fs::create_directories(folder_);
  put(path(), "something else entirely, and longer than the two lines of the configuration file\n\n\n");
  EXPECT_TRUE(qv::writeGpuConfig(3, 7));
  EXPECT_EQ(contents(path()), fileOf(3, 7));
  // Replacing a file by renaming needs write permission on the folder, not on the file, so a
  // writer working that way must check the file's own mode to refuse here.
  chmod(path().c_str(), 0444);
  EXPECT_FALSE(qv::writeGpuConfig(1, 1)) << "a read-only file is not replaced";
  EXPECT_EQ(contents(path()), fileOf(3, 7));
}

TEST_F(ConfigFile, AFailedWriteNeverLeavesATruncatedFile) {
  fs::create_directories(folder_);
  put(path(), fileOf(2, 4));
  // In a child process whose files may not grow past 20 bytes the write fails midway.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Going past the size limit raises SIGXFSZ, which would end the child. Once it is ignored, the
    // write call returns an error that the code can report.
    signal(SIGXFSZ, SIG_IGN);
    // The full text is 84 bytes, so a 20-byte limit stops it inside the first label. The hard
    // limit is lowered too, which an ordinary process cannot undo, so this belongs in a child.
    rlimit limit{20, 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The result is turned round: exit code 0 means the write reported failure, as it should.
    // _exit skips the exit handlers and buffered output inherited from the parent, and the child
    // never returns into the test framework.
    _exit(qv::writeGpuConfig(1, 5) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // False if a signal ended the child, in which case there would be no exit code to examine.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report its failure";
  EXPECT_EQ(contents(path()), fileOf(2, 4)) << "the old file stays whole";
  int entries = 0;
  for (auto& e : fs::directory_iterator(folder_)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

// Checks the order of the sources: QUORVELIN_CONFIG_DIR is used as the folder itself, then
// XDG_CONFIG_HOME with quorvelin below it, then .config/quorvelin under HOME.
TEST_F(ConfigFile, TheFolderFollowsTheEnvironment) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copies the values now, since later setenv calls may invalidate the pointers from getenv. After
  // this the pointers just tell whether a variable was set at all.
  const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

  setenv("QUORVELIN_CONFIG_DIR", (root_ + "/explicit").c_str(), 1);
  // The value given has no trailing slash and the result has one, so a file name can be appended
  // directly.
  EXPECT_EQ(qv::gpuConfigFolder(), root_ + "/explicit/");
  unsetenv("QUORVELIN_CONFIG_DIR");
  setenv("XDG_CONFIG_HOME", (root_ + "/xdg").c_str(), 1);
  EXPECT_EQ(qv::gpuConfigFolder(), root_ + "/xdg/quorvelin/");
  // An empty XDG_CONFIG_HOME counts as not set, so the folder comes from HOME.
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", (root_ + "/home").c_str(), 1);
  EXPECT_EQ(qv::gpuConfigFolder(), root_ + "/home/.config/quorvelin/");
  EXPECT_EQ(qv::gpuConfigPath(), root_ + "/home/.config/quorvelin/quorvelin_natron_gpu_config.txt");

  // The missing folders are created and the file with them.
  qv::GpuConfigRead read = qv::readGpuConfig();
  EXPECT_EQ(read.messages.size(), 1u);
  // firstUse() cannot be used here, because path() still names the fixture's settings folder and
  // not the one under HOME.
  EXPECT_THAT(read.messages[0], testing::HasSubstr("'" + root_ + "/home/.config/quorvelin/quorvelin_natron_gpu_config.txt'"));
  EXPECT_EQ(contents(root_ + "/home/.config/quorvelin/quorvelin_natron_gpu_config.txt"), fileOf(0, 3));

  // The environment belongs to the whole process, so later tests would see these changes. A
  // variable that was unset is removed again instead of being left empty.
  if (savedXdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  if (savedHome) setenv("HOME", home.c_str(), 1);
  else unsetenv("HOME");
}

TEST_F(ConfigFile, ReadersNeverSeeAHalfWrittenFile) {
  fs::create_directories(folder_);
  // The file exists before the threads start, so no reader can get the first-use message.
  ASSERT_TRUE(qv::writeGpuConfig(0, 3));
  std::vector<std::thread> threads;
  // Sized in advance with one slot per thread, so the threads need no lock. The slots are checked
  // after the joins.
  std::vector<std::string> problems(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &problems] {
      for (int k = 0; k < 40; ++k) {
        if (t % 2 == 0) {
          // Even threads write and odd ones read. The values stay in range, t / 2 from 0 to 3 and
          // k % 8 from 0 to 7: thread 6 at k = 13 writes 3 and 5. A message seen by a reader
          // therefore cannot come from a bad number that was written on purpose.
          if (!qv::writeGpuConfig(t / 2, k % 8)) problems[t] = "a write failed";
        } else {
          qv::GpuConfigRead read = qv::readGpuConfig();
          if (!read.messages.empty()) problems[t] = read.messages.front();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& p : problems) EXPECT_EQ(p, "");
}

}  // namespace
