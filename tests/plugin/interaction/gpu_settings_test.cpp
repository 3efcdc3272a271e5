// The GPU choice, the grain depth and About on a live instance: what the
// configuration file holds afterwards, the shared record's two fields, the
// messages and where the choice stands, for usable and unavailable GPUs and
// for writes the file system refuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/SharedRecord.h"
#include "plugin/interaction/GpuSettings.h"
#include "plugin/interaction/Reaction.h"
#include "plugin/interaction/Reactions.h"
#include "tests/plugin/interaction/reacting.h"
#include "tests/support/config_folder.h"

namespace {

using qv::GpuDeviceInfo;
using qv::GpuDeviceInfoList;
using qv::RenderSettings;
using qv::interaction::Reaction;
using qv::test::ConfigFolder;

// The usable GPUs come first and placeholders fill the list up to four: gpuList(2) holds two GPUs,
// then the third and fourth placeholder. Above four there are none, so kPlaceholders is never read
// past its end. Zero gives an empty list, not four placeholders, to cover a process that found
// nothing.
GpuDeviceInfoList gpuList(int usable) {
  static const char* const kPlaceholders[4] = {"1st GPU unavailable", "2cd GPU unavailable", "3rd GPU unavailable",
                                               "4th GPU unavailable"};
  GpuDeviceInfoList list;
  if (usable == 0) return list;
  for (int k = 0; k < 4 || k < usable; ++k) {
    GpuDeviceInfo entry;
    entry.name = k < usable ? "Quorvelin GPU " + std::to_string(k) : kPlaceholders[k];
    list.push_back(entry);
  }
  return list;
}

// The caller names the refused position and the three others in words, with the ordinals spelled
// as in the placeholder names, since messages are compared character for character.
std::string unavailable(const char* which, const char* others) {
  return std::string("Quorvelin : ") + which + " GPU unavailable. Select " + others +
         " available GPU from Quorvelin's list. To help ID available GPUs, run 'quorvelin-cuda-devices' from the "
         "Command line";
}
const std::string kGpuActivated = "Quorvelin : To activate changes, reload Quorvelin or restart Natron";
const std::string kDepthActivated =
    "Quorvelin : To activate Grain Depth Resolution change, reload Quorvelin or restart Natron";
std::string depthNotSaved(const std::string& folder) {
  return "Quorvelin :  Unable to edit 'quorvelin_natron_gpu_config.txt' file in '" + folder +
         "'. Check file and folder permissions. Grain Depth Resolution remains unchanged";
}
std::string gpuNotSaved(const std::string& folder) {
  return "Quorvelin : Unable to edit | create 'quorvelin_natron_gpu_config.txt' file in '" + folder +
         "'. The GPU selection change can't be saved. Check file and folder permissions";
}

// How the file system treats the write.
enum class Refusal { None, DirectoryInPlace, FileSizeLimit, ReadOnlyFile };

// While alive, files of this process cannot grow past a few bytes and the
// signal that would end it is ignored, so the write sees its error.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, so no write can meet the limit while the signal
  // still ends the process. Only the soft limit is lowered: the hard one stays, and an
  // unprivileged process may therefore raise the soft limit again afterwards. Sixteen bytes are
  // less than the first line of the configuration file, so writing it must fail.
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  // The reverse order of the constructor, for the same reason: the limit goes up first, and only
  // then does the signal get its old handling back.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  sighandler_t previous_ = SIG_DFL;
};

struct Edit {
  const char* param;  // "NatronGPU" or "GrainDepth"
  int value;
};

// A successful edit leaves writes empty, because the host already holds the user's value. A
// refused one has a single write, which puts the choice back on the value in force, so choiceAfter
// always agrees with selectionAfter and depthAfter.
struct Case {
  const char* title;
  int usable;  // GPUs in the list (0: an empty list)
  int selection, depth;  // the shared record's fields and the file's lines before
  Refusal refusal;
  std::vector<Edit> edits;
  // Not looked at for DirectoryInPlace, where there is no file to read.
  std::string fileAfter;  // "" for "as before, byte for byte"
  int selectionAfter, depthAfter;
  std::vector<std::string> messages;  // "@depth" and "@gpu" stand for the failure texts
  std::vector<std::string> writes;
  std::vector<int> choiceAfter;  // NatronGPU and GrainDepth on the host
};

class GpuSettings : public qv::test::ReactingInstance {
 protected:
  // Brings the file, the shared record and the host's choices to the same starting values, puts
  // the obstacle in place, plays the edits and compares all of them again. The reactions are
  // called directly, not through the host, so that a case can bring its own GPU list.
  void run(const Case& c) {
    ConfigFolder folder(c.selection, c.depth);
    Reaction::writeShared(&RenderSettings::gpuSelection, c.selection);
    Reaction::writeShared(&RenderSettings::grainDepth, c.depth);
    set("NatronGPU", c.selection);
    set("GrainDepth", c.depth);
    // Has to be read before the obstacle is set up, since DirectoryInPlace removes the file.
    const std::string before = folder.contents();
    if (c.refusal == Refusal::DirectoryInPlace) {
      std::filesystem::remove(folder.path());
      std::filesystem::create_directory(folder.path());
    }
    if (c.refusal == Refusal::ReadOnlyFile) chmod(folder.path().c_str(), 0444);
    // The set calls above are part of the set-up; clearing here leaves only what the reactions
    // send and write.
    host().clearMessages();
    instance().clearParamLog();
    const GpuDeviceInfoList gpus = gpuList(c.usable);
    {
      // Holds a limit only for the cases that ask for one. The limit applies to the whole process,
      // so the inner block ends it before the checks below, whose output may itself go to a file.
      std::unique_ptr<FileSizeLimit> limit;
      if (c.refusal == Refusal::FileSizeLimit) limit = std::make_unique<FileSizeLimit>();
      // Each edit first puts the user's value on the host, as a real edit would, and then runs its
      // reaction with a fresh Reaction. Later edits see what earlier ones left in the record and
      // the file.
      for (const Edit& e : c.edits) {
        set(e.param, e.value);
        Reaction r(effect(), effect(), nullptr, 0.0);
        if (std::string(e.param) == "NatronGPU")
          qv::interaction::chooseGpu(r, gpus);
        else
          qv::interaction::saveGrainDepth(r, e.param);
      }
    }

    if (c.refusal == Refusal::DirectoryInPlace)
      EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
    else
      EXPECT_EQ(folder.contents(), c.fileAfter.empty() ? before : c.fileAfter);
    EXPECT_EQ(Reaction::readShared(&RenderSettings::gpuSelection), c.selectionAfter);
    EXPECT_EQ(Reaction::readShared(&RenderSettings::grainDepth), c.depthAfter);
    // The failure texts name the folder, which is known only once ConfigFolder exists; the table
    // therefore holds marks that are replaced here.
    std::vector<std::string> expected;
    for (const std::string& m : c.messages) {
      if (m == "@depth")
        expected.push_back(depthNotSaved(folder.folder()));
      else
        expected.push_back(m == "@gpu" ? gpuNotSaved(folder.folder()) : m);
    }
    std::vector<std::string> sent;
    for (const qv::host::MessageRecord& m : host().messages()) {
      EXPECT_EQ(m.kind, qv::host::MessageRecord::Message);
      sent.push_back(m.text);
    }
    // Compares whole lists, so a missing, extra or reordered message fails as well as a wrong one.
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(writes(), c.writes);
    EXPECT_EQ(value("NatronGPU")[0], c.choiceAfter[0]);
    EXPECT_EQ(value("GrainDepth")[0], c.choiceAfter[1]);
  }
};

TEST_F(GpuSettings, TheFileTheRecordTheMessagesAndTheChoice) {
  // GPU 1 with depth 5: the GPU selection is the first argument, the grain depth the second.
  const std::string text15 = ConfigFolder::text(1, 5);
  // The two-edit case starts from 0 and 3: the GPU edit makes that 1 and 3, and the depth edit
  // must then write 1 and 5, not fall back to GPU 0. "GPU option 4" uses five GPUs so that entry 4
  // exists and is usable; it is refused because the choice ends at 3, and without a message,
  // unlike a placeholder. The first case spells out the file's text, which ties the layout down
  // independently of ConfigFolder::text.
  const Case cases[] = {
      {"grain depth 5 with GPU 1 in force", 2, 1, 3, Refusal::None, {{"GrainDepth", 5}},
       "Natron GPU selection(0,1,2,3)----------|1\nFilm Grain Depth(0,1,2,3,4,5,6,7)------|5\n", 1, 5,
       {kDepthActivated}, {}, {1, 5}},
      {"grain depth, a folder stands where the file goes", 1, 0, 3, Refusal::DirectoryInPlace, {{"GrainDepth", 6}},
       "", 0, 3, {"@depth"}, {"set GrainDepth"}, {0, 3}},
      {"grain depth, the file cannot grow", 1, 2, 4, Refusal::FileSizeLimit, {{"GrainDepth", 7}}, "", 2, 4,
       {"@depth"}, {"set GrainDepth"}, {2, 4}},
      {"grain depth, a read-only file", 1, 0, 2, Refusal::ReadOnlyFile, {{"GrainDepth", 0}}, "", 0, 2, {"@depth"},
       {"set GrainDepth"}, {0, 2}},
      // An index the choice does not offer (a script's) is refused like
      // the GPU choice's: the choice back on the depth in force, no file.
      {"grain depth 9, past the options", 1, 1, 4, Refusal::None, {{"GrainDepth", 9}}, "", 1, 4, {},
       {"set GrainDepth"}, {1, 4}},
      {"grain depth -1", 1, 0, 6, Refusal::None, {{"GrainDepth", -1}}, "", 0, 6, {}, {"set GrainDepth"}, {0, 6}},
      {"GPU option 4, past the options", 5, 2, 3, Refusal::None, {{"NatronGPU", 4}}, "", 2, 3, {},
       {"set NatronGPU"}, {2, 3}},
      {"two GPUs, option 2", 2, 0, 3, Refusal::None, {{"NatronGPU", 2}}, "", 0, 3,
       {unavailable("3rd", "1st, 2cd, or 4th")}, {"set NatronGPU"}, {0, 3}},
      {"two GPUs, option 3, GPU 1 in force", 2, 1, 3, Refusal::None, {{"NatronGPU", 3}}, "", 1, 3,
       {unavailable("4th", "1st, 2cd, or 3rd")}, {"set NatronGPU"}, {1, 3}},
      {"one GPU, option 1", 1, 0, 3, Refusal::None, {{"NatronGPU", 1}}, "", 0, 3,
       {unavailable("2cd", "1st, 3rd, or 4th")}, {"set NatronGPU"}, {0, 3}},
      {"an empty list, option 0", 0, 0, 3, Refusal::None, {{"NatronGPU", 0}}, "", 0, 3,
       {unavailable("1st", "2cd, 3rd, or 4th")}, {"set NatronGPU"}, {0, 3}},
      {"two GPUs, option 1", 2, 0, 3, Refusal::None, {{"NatronGPU", 1}}, ConfigFolder::text(1, 3), 1, 3,
       {kGpuActivated}, {}, {1, 3}},
      {"option 1, then grain depth 5 keeps GPU 1", 2, 0, 3, Refusal::None, {{"NatronGPU", 1}, {"GrainDepth", 5}},
       text15, 1, 5, {kGpuActivated, kDepthActivated}, {}, {1, 5}},
      {"GPU choice, the file cannot grow", 2, 0, 3, Refusal::FileSizeLimit, {{"NatronGPU", 1}}, "", 0, 3, {"@gpu"},
       {"set NatronGPU"}, {0, 3}},
      {"GPU choice, a folder stands where the file goes", 3, 2, 6, Refusal::DirectoryInPlace, {{"NatronGPU", 0}},
       "", 2, 6, {"@gpu"}, {"set NatronGPU"}, {2, 6}},
      {"five GPUs, option 3", 5, 0, 3, Refusal::None, {{"NatronGPU", 3}}, ConfigFolder::text(3, 3), 3, 3,
       {kGpuActivated}, {}, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    run(c);
  }
}

// Any other content is replaced whole by the two lines.
TEST_F(GpuSettings, AFileOfAnyOtherContentIsReplacedWhole) {
  ConfigFolder folder;
  // The first line starts like a valid one but carries a 9 that must not survive. The new file
  // takes its GPU from the edit (1) and its depth from the shared record (7), neither of which
  // stands in the old content.
  folder.put("Natron GPU selection(0,1,2,3)----------|9 and more\nsomething else\n\n\n");
  Reaction::writeShared(&RenderSettings::gpuSelection, 0);
  Reaction::writeShared(&RenderSettings::grainDepth, 7);
  set("NatronGPU", 1);
  Reaction r(effect(), effect(), nullptr, 0.0);
  qv::interaction::chooseGpu(r, gpuList(2));
  EXPECT_EQ(folder.contents(), ConfigFolder::text(1, 7));
}

// Entry k is a placeholder when its first 19 characters are the placeholder
// of position k; the rest of the name does not matter.
TEST(GpuEntries, UnavailableByPositionAndTheFirst19Characters) {
  struct Entry {
    std::vector<std::string> names;
    int k;
    bool unavailable;
  };
  // "2cd GPU unavailable" is exactly 19 characters, so a longer name still counts as the
  // placeholder and one cut by a letter does not. The comparison minds upper and lower case, and a
  // position past the end of the list counts as unavailable.
  const Entry entries[] = {
      {{"Quorvelin GPU"}, 0, false},
      {{"1st GPU unavailable"}, 0, true},
      {{"A", "2cd GPU unavailable"}, 1, true},
      {{"A", "2cd GPU unavailable, spare board"}, 1, true},
      {{"A", "2cd GPU unavailabl"}, 1, false},  // 18 characters
      {{"A", "3rd GPU unavailable"}, 1, false},  // another position's text
      {{"A", "2CD GPU UNAVAILABLE"}, 1, false},
      {{"A", "B"}, 2, true},  // no such entry
      {{}, 0, true},
      {{"A", "B", "C", "4th GPU unavailable"}, 3, true},
  };
  for (const Entry& e : entries) {
    GpuDeviceInfoList list;
    for (const std::string& name : e.names) list.push_back(GpuDeviceInfo{0, 0, 0, 0, name, "Display N/A"});
    EXPECT_EQ(qv::interaction::gpuEntryUnavailable(list, e.k), e.unavailable)
        << (e.names.empty() ? std::string("(empty)") : e.names.back()) << " at " << e.k;
  }
}

// Through the host: the three rows reach their reactions, the GPU choice
// against the process's own list (one virtual GPU and its placeholders).
TEST_F(GpuSettings, UserEditsReachTheReactions) {
  ConfigFolder folder(0, 3);
  Reaction::writeShared(&RenderSettings::gpuSelection, 0);
  Reaction::writeShared(&RenderSettings::grainDepth, 3);
  const GpuDeviceInfoList& gpus = qv::GpuDeviceList();
  // The expectations below need entry 0 usable and entry 1 a placeholder. This is checked before
  // the first edit, so a skipped run has changed nothing through the host.
  if (gpus.size() != 4 || qv::interaction::gpuEntryUnavailable(gpus, 0) ||
      !qv::interaction::gpuEntryUnavailable(gpus, 1))
    GTEST_SKIP() << "needs the one GPU the cpu back-end offers by default";

  // Entry 1 is a placeholder, so the choice returns to 0. The next edit picks the GPU already in
  // force, which still counts as a successful choice and sends its message.
  EXPECT_EQ(instance().userEdit("NatronGPU", {1}), qv::test::kChanged);
  EXPECT_EQ(value("NatronGPU")[0], 0);
  EXPECT_EQ(instance().userEdit("NatronGPU", {0}), qv::test::kChanged);
  EXPECT_EQ(instance().userEdit("GrainDepth", {6}), qv::test::kChanged);
  EXPECT_EQ(folder.contents(), ConfigFolder::text(0, 6));
  EXPECT_EQ(instance().userEdit("About", {}), qv::test::kChanged);

  std::vector<std::string> sent;
  for (const qv::host::MessageRecord& m : host().messages()) sent.push_back(m.text);
  // Four messages for four edits, in the order of the edits: the refusal, the two confirmations
  // and the About text.
  EXPECT_EQ(sent, (std::vector<std::string>{unavailable("2cd", "1st, 3rd, or 4th"), kGpuActivated, kDepthActivated,
                                            qv::interaction::aboutText()}));
}

// The test above only shows that the button sends whatever aboutText() returns; the wording, with
// its line breaks and leading spaces, is fixed here.
TEST(About, TheText) {
  EXPECT_EQ(qv::interaction::aboutText(),
            "\nQuorvelin for Natron, ver 3.7.\n\n\n"
            "  Film Lab Processing, Cine Camera and Print Film Stocks, Halation, Film Grain, Resizing, Textures, "
            "Details.\n"
            " Contact : Quorvelin <quorvelin@localhost>\n"
            " Note : Quorvelin requires nVidia Studio - or Game Ready - Driver ver. 527.41, or higher");
}

}  // namespace
