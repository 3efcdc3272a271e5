// Loading a Look through the test host: the dialog's outcomes, the check of
// the whole file before any write (a rejected file changes no value and no
// visibility and sends one message), the line rules and the updates of the
// load, save-then-load round trips over fixed and random states, and a
// seeded fuzz of damaged files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/scripted.h"
#include "plugin/files/LineCodec.h"
#include "plugin/interaction/Corrector.h"
#include "plugin/interaction/CustomHue.h"
#include "plugin/interaction/DeclaredRange.h"
#include "plugin/interaction/Look.h"
#include "plugin/interaction/LookText.h"
#include "plugin/interaction/ModeRules.h"
#include "plugin/interaction/PrintDisplay.h"
#include "plugin/interaction/PrintStockPresets.h"
#include "plugin/settings/InputClasses.h"
#include "tests/plugin/interaction/reacting.h"
#include "tests/support/environment.h"

namespace fs = std::filesystem;
namespace qi = qv::interaction;

namespace {

// Expected when the dialog fails without giving a reason. When it does give one, that text takes
// the place of the sentence about permissions.
constexpr const char* kDialogFailed = "Quorvelin : Unable to load Look file. Check file and/or folder permissions";
// Expected when a path was chosen but cannot be opened as a regular file: it is absent, a folder
// or a FIFO.
constexpr const char* kOpenFailed = "Quorvelin : Unable to open Look file. Check file and folder permissions";

// Binary mode keeps line ends and stray bytes as they are, which the byte comparison of two saves
// needs. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the text ended in a newline is lost here: "a\nb" and "a\nb\n" both give two lines. A
// carriage return stays at the end of its line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
// Puts a newline after the last line too, so a text without one has to be cut after joining.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Line numbers count from 1, so code that indexes a vector of lines or values with them subtracts
// 1.
int line(const char* param) { return qi::findLookLine(param); }

// The default Look with a camera stock and the soup on, and some lines'
// values replaced.
std::string lookWith(std::map<int, std::string> values) {
  std::vector<std::string> lines = splitLines(readAll(QV_LOOK_DEFAULT_FILE));
  // emplace does nothing when the key exists, so a caller's own VozoBypass or CameraStock wins
  // over these two defaults.
  values.emplace(line("VozoBypass"), "0");
  values.emplace(line("CameraStock"), "2");
  // Keeps the label, which is the fixed-length start of the line, and replaces everything after
  // it. The check of the labels therefore still passes, and only the value is under test.
  for (const auto& [n, v] : values) lines[n - 1] = lines[n - 1].substr(0, qi::kLookLabelLength) + v;
  return joinLines(lines);
}

// Every parameter's value and visibility.
struct Snapshot {
  std::map<std::string, std::vector<double>> values;
  // 0 means shown, which is also the entry for a parameter that has no such property.
  std::map<std::string, int> secret;
};

// A test gives a Look to load or loadText, which presses the button with a scripted dialog answer,
// and then reads the messages, values and visibility. press clears the messages and the parameter
// log first, so both describe the latest press only.
class LoadLook : public testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the X characters.
    char pattern[] = "/tmp/quorvelin-load-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    a_ = plugin_.instance();
  }
  void TearDown() override {
    // The script is set through free functions and not held by the fixture, so an answer left over
    // would still be there for the next test.
    qv::dialog::clearScript();
    // Passing an error code selects the overload of remove_all that reports a failure there
    // instead of throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  qv::host::Instance& a() { return *a_; }
  std::unique_ptr<qv::host::Instance> fresh() { return plugin_.instance(); }

  void set(qv::host::Instance& in, const std::string& name, double v) { in.param(name).setStatic({v}); }
  double value(qv::host::Instance& in, const std::string& name) { return in.param(name).staticValue().at(0); }
  bool hidden(qv::host::Instance& in, const std::string& name) {
    auto& props = in.param(name).props();
    // Asks for the property only if it exists; a parameter without it counts as shown.
    return props.has(kOfxParamPropSecret) && props.getInt(kOfxParamPropSecret) != 0;
  }

  std::string write(const std::string& text, const std::string& name = "look.prm") {
    const std::string path = folder_ + "/" + name;
    // The stream is a temporary, destroyed at the end of this statement. The file is thus flushed
    // and closed before the path is handed to a load. A second write under the same name replaces
    // the first.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Presses a button with the dialog answering `step`; messages and the
  // parameter log are cleared first.
  void press(qv::host::Instance& in, const char* button, const std::string& step) {
    // The answer must be in place before the edit, since the dialog is asked while userEdit runs.
    qv::dialog::setScript(step);
    plugin_.host().clearMessages();
    in.clearParamLog();
    // A fatal failure here leaves press but not the test that called it, so the caller goes on
    // with its own checks.
    ASSERT_EQ(in.userEdit(button, {1.0}), qv::test::kChanged);
    EXPECT_EQ(qv::dialog::outstandingPaths(), 0) << "the chosen path is released";
  }
  void load(qv::host::Instance& in, const std::string& path) { press(in, "LoadLooks", "open:path:" + path); }
  void loadText(qv::host::Instance& in, const std::string& text) { load(in, write(text)); }
  // Returns the bytes of the file, which are empty if nothing was written to a new path. The same
  // name is used for each save, so a second save in one test overwrites the first.
  std::string save(qv::host::Instance& in) {
    const std::string path = folder_ + "/saved.prm";
    press(in, "SaveLooks", "save:path:" + path);
    return readAll(path);
  }

  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& m : plugin_.host().messages()) out.push_back(m.text);
    return out;
  }
  Snapshot snapshot(qv::host::Instance& in) {
    Snapshot s;
    for (const auto& p : in.params().params()) {
      // Parameters that hold no value have no staticValue to record, so they are left out of both
      // maps.
      if (!p->holdsValue()) continue;
      s.values[p->name()] = p->staticValue();
      s.secret[p->name()] = p->props().has(kOfxParamPropSecret) ? p->props().getInt(kOfxParamPropSecret) : 0;
    }
    return s;
  }
  // Puts back the values and not the visibility. A caller that needs both has to load a Look
  // afterwards, as the fuzz does.
  void restore(qv::host::Instance& in, const Snapshot& s) {
    for (const auto& [name, v] : s.values) in.param(name).setStatic(v);
  }
  // The parameters whose value or visibility differ.
  std::set<std::string> changed(const Snapshot& before, const Snapshot& after) {
    // Goes by the names in `before`; both snapshots must cover the same parameters, since at()
    // throws for a missing one.
    std::set<std::string> out;
    for (const auto& [name, v] : before.values)
      if (after.values.at(name) != v || after.secret.at(name) != before.secret.at(name)) out.insert(name);
    return out;
  }

  // Declared before the instance it creates. Members are destroyed in reverse order, so the
  // instance goes first and the plugin after it.
  qv::test::LinkedPlugin plugin_;
  std::unique_ptr<qv::host::Instance> a_;
  std::string folder_;
};

std::string rejected(int n) { return qi::lookRejectedMessage(qi::lookLine(n)); }

// None of these outcomes gets as far as parsing a Look, so a single snapshot taken at the start
// serves as the reference for all five presses.
TEST_F(LoadLook, DialogOutcomes) {
  const Snapshot before = snapshot(a());
  press(a(), "LoadLooks", "open:cancel");
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(a().paramLog().empty()) << "cancel reads nothing and writes nothing";

  press(a(), "LoadLooks", "open:error");
  EXPECT_THAT(messages(), testing::ElementsAre(kDialogFailed)) << "an error without a reason";
  press(a(), "LoadLooks", "open:error:The portal is gone.");
  EXPECT_THAT(messages(), testing::ElementsAre("Quorvelin : Unable to load Look file. The portal is gone."));
  press(a(), "LoadLooks", "open:path:" + folder_ + "/absent.prm");
  EXPECT_THAT(messages(), testing::ElementsAre(kOpenFailed));
  press(a(), "LoadLooks", "open:path:" + folder_);
  EXPECT_THAT(messages(), testing::ElementsAre(kOpenFailed)) << "a folder in the file's place";
  EXPECT_TRUE(changed(before, snapshot(a())).empty());

  const std::vector<qv::dialog::Call> calls = qv::dialog::calls();
  // Five presses have been made, yet one call is expected: setting a script is taken to start a
  // new record, so the details below belong to the last press.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "open");
  EXPECT_THAT(calls[0].filterNames, testing::ElementsAre("Quorvelin Look file"));
  EXPECT_THAT(calls[0].filterSpecs, testing::ElementsAre("prm"));
  // The dialog starts in the configuration folder, with a closing slash so that the path names a
  // folder. The variable must be set, since a string cannot be built from a null pointer.
  EXPECT_EQ(calls[0].defaultPath, std::string(std::getenv("QUORVELIN_CONFIG_DIR")) + "/");
}

// Without a display (or without GTK) the dialog layer says why no dialog
// came, and the message passes that on in place of the permissions hint.
TEST_F(LoadLook, ADialogThatCannotOpenSaysWhy) {
  // The second case needs both display variables to be absent; with either one present the
  // expected reason would not be given.
  const qv::test::SavedEnvironment environment({"QUORVELIN_DIALOG", "DISPLAY", "WAYLAND_DISPLAY"});
  const Snapshot before = snapshot(a());
  struct Case {
    const char* backend;  // forced, or chosen for want of a display
    const char* reason;
  };
  for (const Case& c : {Case{"none", "QUORVELIN_DIALOG is set to none."},
                        Case{"", "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)."}}) {
    SCOPED_TRACE(c.backend);
    // A script would answer in place of the real choice of backend. For the same reason the edit
    // is made directly and not through press, which sets one.
    qv::dialog::clearScript();
    setenv("QUORVELIN_DIALOG", c.backend, 1);
    plugin_.host().clearMessages();
    ASSERT_EQ(a().userEdit("LoadLooks", {1.0}), qv::test::kChanged);
    EXPECT_THAT(messages(), testing::ElementsAre(std::string("Quorvelin : Unable to load Look file. No file dialog is "
                                                             "available: ") + c.reason));
  }
  EXPECT_TRUE(changed(before, snapshot(a())).empty());
}

// A FIFO in the file's place is not read (a read would wait for a writer
// for good): it is a file that cannot be opened.
TEST_F(LoadLook, AFifoIsNotAFileToRead) {
  const std::string fifo = folder_ + "/pipe.prm";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const Snapshot before = snapshot(a());
  // The load runs on a thread of its own, so that a read that blocks can be noticed after five
  // seconds instead of hanging the whole run.
  std::future<void> loading = std::async(std::launch::async, [&] { load(a(), fifo); });
  if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the load waits on the FIFO";
    // A writer that comes and goes lets the blocked read end.
    const int writer = open(fifo.c_str(), O_WRONLY);
    if (writer >= 0) close(writer);
  }
  // Waits for the thread to finish, so the checks below do not touch the instance while it is in
  // use. It also passes on an exception from the load.
  loading.get();
  EXPECT_THAT(messages(), testing::ElementsAre(kOpenFailed));
  EXPECT_TRUE(changed(before, snapshot(a())).empty());
}

// Each rejected file: one message naming the first line that fails, and no
// value or visibility changed, starting from a state a Look gave.
TEST_F(LoadLook, DamagedFilesAreRejectedWhole) {
  // Three values are moved off the default first. The damaged texts below are built from the
  // default Look, so one that was applied in part would show as a difference.
  loadText(a(), lookWith({{line("Exposure"), "0.2500"}, {line("ColorCorrection"), "2"}, {line("PrintProfile"), "4"}}));
  ASSERT_TRUE(messages().empty());
  const Snapshot before = snapshot(a());
  std::vector<std::string> valid = splitLines(readAll(QV_LOOK_DEFAULT_FILE));

  auto swapped = valid;
  std::swap(swapped[4], swapped[5]);
  auto inserted = valid;
  inserted.insert(inserted.begin() + 199, "Extra line(0 - 1.0)----------------|0.5000");
  auto recased = valid;
  for (char& c : recased[9]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto longLine = valid;
  longLine[49] += std::string(40, '0');
  auto longLast = valid;
  longLast.back() += std::string(40, '0');
  // The file cut inside its last value: 0.9090 becomes 0.90, no line end.
  std::string cutLast = joinLines(valid);
  ASSERT_EQ(cutLast.substr(cutLast.size() - 7), "0.9090\n");
  cutLast.resize(cutLast.size() - 3);
  std::string binary;
  std::mt19937 bytes(7);
  for (int i = 0; i < 4000; ++i) binary += static_cast<char>(bytes() & 0xff);

  struct Case {
    const char* what;
    std::string text;
    // Counts from 1. For a file that ends early it is the first line that is absent: 121 after 120
    // lines, and 1 for an empty file.
    int failing;  // the line the message names
  };
  const Case cases[] = {
      {"not a Look", "[Settings]\ncolour=1\n", 1},
      {"empty", "", 1},
      {"ends after line 120", joinLines({valid.begin(), valid.begin() + 120}), 121},
      {"lines 5 and 6 swapped", joinLines(swapped), 5},
      {"a line inserted at 200", joinLines(inserted), 200},
      {"a label in other case", joinLines(recased), 10},
      {"an over-long line", joinLines(longLine), 51},
      {"an over-long last line", joinLines(longLast), 372},
      {"cut inside the last value", cutLast, 372},
      {"binary data", binary, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadText(a(), c.text);
    EXPECT_THAT(messages(), testing::ElementsAre(rejected(c.failing)));
    EXPECT_TRUE(changed(before, snapshot(a())).empty());
    // The snapshots cannot show a write that put the same value back, but the log can. Reads are
    // allowed; setting a value or a property is not.
    EXPECT_TRUE(a().paramLog().empty() || std::none_of(a().paramLog().begin(), a().paramLog().end(),
                                                       [](const auto& call) {
                                                         return call.kind == qv::host::ParamCall::Set ||
                                                                call.kind == qv::host::ParamCall::Property;
                                                       }))
        << "nothing written, nothing shown or hidden";
  }
  // Lines after the 372nd are never read.
  loadText(a(), readAll(QV_LOOK_DEFAULT_FILE) + std::string(100000, 'x') + "\n");
  EXPECT_TRUE(messages().empty());
}

// Three ways for a number to be bad: text after it, nan, and an overflow. They do not reject the
// file. Each gets a message of its own, in file order, and its fallback, while the rest of the
// file loads.
TEST_F(LoadLook, BadValuesGetTheirMessageAndFallback) {
  loadText(a(),
           lookWith({{line("Exposure"), "0.5x"}, {line("HalationBreadth"), "nan"}, {line("CameraCast"), "1e999"}}));
  EXPECT_THAT(messages(), testing::ElementsAre(qi::lookValueMessage(qi::lookLine(line("Exposure"))),
                                               qi::lookValueMessage(qi::lookLine(line("HalationBreadth"))),
                                               qi::lookValueMessage(qi::lookLine(line("CameraCast")))));
  EXPECT_EQ(value(a(), "Exposure"), 0.0);
  EXPECT_EQ(value(a(), "HalationBreadth"), 0.25);
  // lookWith sets a camera stock, so 6504 comes from the fallback here and not from the reset that
  // a load without a camera stock makes.
  EXPECT_EQ(value(a(), "CameraCast"), 6504);
}

// The loads run one after another on the same instance, so a later one also shows that it clears
// what an earlier one left.
TEST_F(LoadLook, LineRules) {
  const int gamut = line("InputGamut"), hdr = line("HDRcomp");
  loadText(a(), lookWith({{gamut, "5"}, {hdr, "1"}}));
  EXPECT_TRUE(value(a(), "HDRcomp"));
  EXPECT_FALSE(hidden(a(), "HDRcomp"));
  EXPECT_TRUE(hidden(a(), "ProcessLinear"));
  // The file still says 1 for HDRcomp, but this input does not offer it, so the value is dropped
  // and ProcessLinear is shown in its place.
  loadText(a(), lookWith({{gamut, "12"}, {hdr, "1"}}));
  EXPECT_FALSE(value(a(), "HDRcomp"));
  EXPECT_TRUE(hidden(a(), "HDRcomp"));
  EXPECT_FALSE(hidden(a(), "ProcessLinear"));

  // The soup bypass takes the camera stock and the lab bleach bypass off.
  loadText(a(), lookWith({{line("VozoBypass"), "1"}, {line("CameraStock"), "3"}, {line("LableachBypass"), "1"}}));
  EXPECT_EQ(value(a(), "CameraStock"), 0);
  EXPECT_FALSE(value(a(), "LableachBypass"));
  EXPECT_TRUE(value(a(), "VozoBypass"));

  // An enhancer without a format goes to the grain section's enhancer.
  const int e = line("SpatialEnhancement");
  loadText(a(), lookWith({{line("InResolution"), "0"},
                          {line("OutResolution"), "0"},
                          {e, "1"},
                          {e + 1, "1.5000"},
                          {e + 2, "2.5000"},
                          {e + 3, "3.2500"}}));
  EXPECT_EQ(value(a(), "SpatialEnhancer"), 1);
  EXPECT_EQ(value(a(), "SpatialEnhancement"), 0);
  EXPECT_EQ(value(a(), "HorizontalDetails"), 1.5);
  EXPECT_EQ(value(a(), "VerticalDetails"), 2.5);
  EXPECT_EQ(value(a(), "CombinedDetails"), 3.25);
  EXPECT_FALSE(hidden(a(), "CombinedDetails"));
  EXPECT_TRUE(hidden(a(), "CombinedEnhancer"));
  // With a format, to the resize section's.
  loadText(a(), lookWith({{line("InResolution"), "2"}, {e, "1"}, {e + 1, "1.5000"}}));
  EXPECT_EQ(value(a(), "SpatialEnhancement"), 1);
  EXPECT_EQ(value(a(), "HorizontalEnhancer"), 1.5);
  // The load before set the grain section's horizontal amount to 1.5. It must go back to 0.0 now
  // that the same lines belong to the resize section, or both enhancers would stay set.
  EXPECT_EQ(value(a(), "SpatialEnhancer"), 0);
  EXPECT_EQ(value(a(), "HorizontalDetails"), 0.0);

  // The chroma swatch takes a hue of at least 0.1, the hue itself unchanged.
  loadText(a(), lookWith({{line("ChromaCustomHue"), "0.05"}}));
  // The stored hue keeps 0.05, while the expected colour is computed from 0.1: the lower limit
  // applies to the swatch alone.
  EXPECT_EQ(value(a(), "ChromaCustomHue"), 0.05);
  const qv::RgbTriple swatch = qi::swatchOfCustomHue(0.1);
  EXPECT_EQ(a().param("ChrSwatch").staticValue(), (std::vector<double>{swatch.r, swatch.g, swatch.b}));

  // The format indices are the instance's own.
  loadText(a(), lookWith({{line("InResolution"), "5"}}));
  EXPECT_EQ(value(a(), "InResolution"), 5);
  // An instance made after the load still starts at 0, so the load has not changed what new
  // instances begin with.
  auto other = fresh();
  EXPECT_EQ(value(*other, "InResolution"), 0);
}

TEST_F(LoadLook, PrinterLightMasterSumsBeforeDividing) {
  const int red = line("PrinterLightRed");
  loadText(a(), lookWith({{red, "0.9090"}, {red + 1, "0.9090"}, {red + 2, "0.9090"}}));
  // The sum of three 0.9090 divided by 3 lands one step of rounding above 0.909. Exact equality is
  // asked for because another order of summing and dividing may round differently.
  EXPECT_EQ(value(a(), "PrinterLightsRGB"), 0.9090000000000001);
  loadText(a(), lookWith({{red, "0.9000"}, {red + 1, "0.6000"}, {red + 2, "0.3000"}}));
  EXPECT_EQ(value(a(), "PrinterLightsRGB"), 0.6);
}

TEST_F(LoadLook, CorrectorAndRefineVisibility) {
  const qi::CorrectorFamily& hue = qi::kCorrectorFamilies[1];
  // Depends on the zone controls from ZoneLow to ZoneHighRange standing next to each other in the
  // enumeration; one placed outside that span would be counted as a main control.
  auto zoneControl = [](std::size_t c) { return c >= qi::corrector::ZoneLow && c <= qi::corrector::ZoneHighRange; };
  struct Case {
    const char* zone;
    bool low, high;  // shown
  };
  // Zone 1 shows the low pair, 2 the high pair and 0 neither. In the order 0, 2, 1 the last load
  // has to hide the high pair as well as show the low one.
  for (const Case& c : {Case{"0", false, false}, Case{"2", false, true}, Case{"1", true, false}}) {
    SCOPED_TRACE(c.zone);
    loadText(a(), lookWith({{line("ColorCorrection"), "2"}, {line("HueZone"), c.zone}}));
    // Counts the visible controls of the family, leaving out the zone pairs, the zone choice and
    // the swatch, which follow rules of their own. The check asks for at least 11, not for an
    // exact number.
    int shownMain = 0;
    for (std::size_t k = 0; k < qi::corrector::Count; ++k)
      if (!zoneControl(k) && k != qi::corrector::Zone && k != qi::corrector::Swatch)
        shownMain += !hidden(a(), hue.controls[k].name);
    EXPECT_GE(shownMain, 11);
    EXPECT_EQ(!hidden(a(), hue.controls[qi::corrector::ZoneLow].name), c.low);
    EXPECT_EQ(!hidden(a(), hue.controls[qi::corrector::ZoneLowRange].name), c.low);
    EXPECT_EQ(!hidden(a(), hue.controls[qi::corrector::ZoneHigh].name), c.high);
    EXPECT_EQ(!hidden(a(), hue.controls[qi::corrector::ZoneHighRange].name), c.high);
    // Choice 2 shows the family at index 1, so the one at index 0 must be hidden.
    EXPECT_TRUE(hidden(a(), qi::kCorrectorFamilies[0].controls[qi::corrector::Red].name));
  }
  // Refine Five (option 4) with its zone 1: the low pair of group Five.
  loadText(a(), lookWith({{line("ColorRefine"), "4"}, {line("RefineFiveZone"), "1"}}));
  EXPECT_FALSE(hidden(a(), "RefineFiveZoneLow"));
  EXPECT_TRUE(hidden(a(), "RefineFiveZoneHigh"));
  EXPECT_TRUE(hidden(a(), "RefineTwoZone"));
}

TEST_F(LoadLook, PrintStockAndPrintVisibility) {
  // A film: its hidden print state, the curve masters kept.
  set(a(), "PrintCurveShadow", 0.123);
  loadText(a(), lookWith({{line("InputGamut"), "2"}, {line("PrintDisplayBypass"), "0"}, {line("PrintProfile"), "2"}}));
  const qi::PrintStockPreset* film = qi::printStockPreset(2);
  ASSERT_NE(film, nullptr);
  EXPECT_EQ(value(a(), "PrintGammaPivot"), film->gamma.pivot);
  EXPECT_EQ(value(a(), "PrintCurveShadow"), 0.123);
  EXPECT_FALSE(hidden(a(), "PrintCast"));

  // A gamma-based input with the print stage on: the stage goes off.
  loadText(a(), lookWith({{line("InputGamut"), "42"},
                          {line("PrintDisplayBypass"), "0"},
                          {line("PrintProfile"), "3"},
                          {line("Bleach"), "1"}}));
  // The file asks for the print stage with a 0 here, and the input overrules it. The bleach goes
  // with the stage, and the whole list of print controls is hidden.
  EXPECT_TRUE(value(a(), "PrintDisplayBypass"));
  EXPECT_FALSE(value(a(), "Bleach"));
  for (const qi::PrintControl& c : qi::kPrintControls) EXPECT_TRUE(hidden(a(), c.name)) << c.name;

  // No print stock: the stock, points and display shown, the rest hidden.
  loadText(a(), lookWith({{line("InputGamut"), "2"},
                          {line("PrintDisplayBypass"), "0"},
                          {line("PrintProfile"), "0"},
                          {line("Bleach"), "1"}}));
  // The file says 1, but there is no print stock for the bleach to act on, so the value is cleared
  // and the control hidden.
  EXPECT_FALSE(value(a(), "Bleach"));
  EXPECT_FALSE(hidden(a(), "PrintProfile"));
  EXPECT_FALSE(hidden(a(), "PrinterLightRed"));
  EXPECT_FALSE(hidden(a(), "OutputDisplayGamut"));
  EXPECT_TRUE(hidden(a(), "PrintCast"));
  EXPECT_TRUE(hidden(a(), "Bleach"));
  EXPECT_TRUE(hidden(a(), "PrintFilmicPivot"));
}

// Cases A and B load with camera stock 0 in the file; C names stock 5 but turns the soup bypass
// on, which ends at stock 0 as well. The toe values and tone curves differ by case, while the cast
// and the saturation reset the same way.
TEST_F(LoadLook, CameraStockNoneCases) {
  struct Case {
    const char* what;
    std::map<int, std::string> lines;
    double toePivot, toeRed;
    int toneCurves;
  };
  const int bypass = line("PrintDisplayBypass"), stock = line("PrintProfile"), tones = line("ToneCurves");
  const Case cases[] = {
      {"A", {{bypass, "0"}, {stock, "0"}, {line("InputGamut"), "2"}}, 0.5545, 0.0795, 3},
      {"B", {{bypass, "1"}, {tones, "0"}}, 0.669, 0.02, 5},
      {"C", {{line("VozoBypass"), "1"}, {line("CameraStock"), "5"}}, 0.5, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, since the case is constant and the shared lines are added to it.
    std::map<int, std::string> lines = c.lines;
    // These two yield to the case: C keeps its stock 5 and B its tone curves 0. The three
    // assignments after them use the index operator and replace whatever is there.
    lines.emplace(line("CameraStock"), "0");
    lines.emplace(tones, "3");
    lines[line("ColorCorrection")] = "2";
    lines[line("CameraCast")] = "5000";
    lines[line("SaturationRed")] = "0.9000";
    loadText(a(), lookWith(lines));
    EXPECT_EQ(value(a(), "VozoToePivot"), c.toePivot);
    EXPECT_EQ(value(a(), "VozoToeRed"), c.toeRed);
    // The file's 3 survives in A. In B the file's 0 becomes 5, and in C the 3 becomes 0.
    EXPECT_EQ(value(a(), "ToneCurves"), c.toneCurves);
    EXPECT_EQ(value(a(), "CameraStock"), 0);
    EXPECT_EQ(value(a(), "CameraCast"), 6504);
    EXPECT_EQ(value(a(), "SaturationRed"), 0.5);
    // The corrector keeps the visibility of the file's choice.
    EXPECT_FALSE(hidden(a(), "HueRed"));
  }
  // After the last case the choice itself reads 0, although the file said 2 and the hue controls
  // stay visible. Value and visibility are therefore checked separately.
  EXPECT_EQ(value(a(), "ColorCorrection"), 0);
  EXPECT_EQ(value(a(), "VozoDmaxRGB"), 0.838);
}

// ------------------------------------------------------------ round trips

// Lines whose rule depends on others, set here so that the load restores
// them: a linear-light switch only where the input offers it, the enhancer
// of the resize section only with a format, no soup bypass, a camera stock,
// the print stage on for a scene-referred input, the print bleach only with
// a print stock and the lab bleach off, the peak white above its floor.
void keepRules(qi::LookValues& v, std::mt19937& rng) {
  // Returns a reference into the values, so the assignments below change the Look directly.
  auto at = [&v](const char* param) -> double& { return v[static_cast<std::size_t>(line(param) - 1)]; };
  // Draws from 0 to 48 until the input is no longer display-referred. This has to come first,
  // because the linear switch below depends on the input that is finally chosen.
  while (qv::isDisplayReferredInput(static_cast<int>(at("InputGamut"))))
    at("InputGamut") = static_cast<double>(rng() % 49);
  const bool linear = qi::isLinearInput(static_cast<int>(at("InputGamut")));
  if (linear)
    at("ProcessLinear") = 0;
  else
    at("HDRcomp") = 0;
  // At least one resolution must be set, or the load would move the enhancer's values to the grain
  // section and a second save would differ from the first.
  if (at("InResolution") == 0 && at("OutResolution") == 0) at("OutResolution") = 2;
  if (at("SpatialEnhancement") == 0) {
    for (const char* p : {"HorizontalEnhancer", "VerticalEnhancer", "CombinedEnhancer"}) at(p) = 0.0;
  }
  at("VozoBypass") = 0;
  // Gives a stock from 1 to 24. Stock 0 would make the load reset other lines, and they would not
  // come back as saved.
  if (at("CameraStock") == 0) at("CameraStock") = 1 + static_cast<double>(rng() % 24);
  at("PrintDisplayBypass") = 0;
  if (at("PrintProfile") == 0 || at("LableachBypass") != 0) at("Bleach") = 0;
  if (at("LabBleachRed") == 0.0) at("LabBleachRed") = 0.5;
  if (at("PrintPeakBrightness") < 0.001) at("PrintPeakBrightness") = 0.5;
}

// Draws each line on its own within its accepted range and then repairs the combinations. The same
// generator state gives the same Look, which is what makes a printed seed useful.
qi::LookValues randomLook(std::mt19937& rng) {
  qi::LookValues v{};
  for (int n = 1; n <= qi::kLookLineCount; ++n) {
    const qi::LookLine& l = qi::lookLine(n);
    const qi::LookRange range = qi::acceptedRange(l);
    double x;
    // Whole numbers include both ends: a range from 0 to 48 takes the remainder by 49. The other
    // lines take a uniform real value.
    if (l.format == qi::LookFormat::Int)
      x = range.min + static_cast<double>(rng() % static_cast<unsigned>(range.max - range.min + 1));
    else
      x = std::uniform_real_distribution<double>(range.min, range.max)(rng);
    v[static_cast<std::size_t>(n - 1)] = x;
  }
  // Runs after all lines are drawn, because a rule may look at a line that comes later in the
  // file.
  keepRules(v, rng);
  return v;
}

class LookRoundTrip : public LoadLook {
 protected:
  void setState(qv::host::Instance& in, const qi::LookValues& v) {
    for (int n = 1; n <= qi::kLookLineCount; ++n)
      set(in, qi::lookLine(n).param.name, v[static_cast<std::size_t>(n - 1)]);
  }
  // Save from a state, load into a fresh instance: each stored parameter
  // holds its printed value, each master the mean of its lines, and the
  // second save gives the same bytes.
  void roundTrip(const qi::LookValues& v) {
    setState(a(), v);
    // Saving rounds the values to the digits the file prints. The expected values are therefore
    // parsed back from this text and not taken from `v`.
    const std::string first = save(a());
    auto b = fresh();
    loadText(*b, first);
    // The messages are those of the load alone, since press cleared the earlier ones. One here
    // would mean that the save wrote a line the load does not accept.
    ASSERT_TRUE(messages().empty()) << messages().front();
    const qi::LookParse printed = qi::parseLook(first, [](qi::LookFallbackRule) { return 1920; });
    ASSERT_TRUE(printed.complete());
    for (int n = 1; n <= qi::kLookLineCount; ++n) {
      const qi::LookLine& l = qi::lookLine(n);
      const double expected = printed.line(n).value;
      // Skips lines whose update takes the place of the plain write, as the parameter need not
      // hold the printed value then.
      if (!qi::replacesWrite(l.update.kind)) EXPECT_EQ(value(*b, l.param.name), expected) << n;
      if (l.update.kind == qi::LookUpdate::Master) {
        double sum = 0.0;
        // A master's update sits on the last line of its group. With a count of 3 at line n the
        // sum covers n - 2, n - 1 and n, added in file order so that exact equality holds.
        for (int k = n - l.update.count + 1; k <= n; ++k) sum += printed.line(k).value;
        EXPECT_EQ(value(*b, l.update.param.name), sum / l.update.count) << n;
      }
    }
    // Compares the whole text, which also covers the lines that the loop passed over.
    EXPECT_EQ(save(*b), first);
  }
};

TEST_F(LookRoundTrip, ChosenStates) {
  // The fixed seed makes the lines not chosen below the same in every run.
  std::mt19937 rng(1);
  qi::LookValues v = randomLook(rng);
  auto at = [&v](const char* param) -> double& { return v[static_cast<std::size_t>(line(param) - 1)]; };
  at("CameraStock") = 2;
  at("ColorCorrection") = 2;
  at("HueZone") = 2;
  at("ColorRefine") = 4;
  at("RefineFiveZone") = 1;
  at("PrintProfile") = 6;
  at("LableachBypass") = 0;
  at("Bleach") = 1;
  at("OutputDisplayGamut") = 7;
  at("InResolution") = 3;
  at("SpatialEnhancement") = 2;
  // Needed a second time, because the assignments above may break a combination that randomLook
  // had already repaired.
  keepRules(v, rng);
  roundTrip(v);
  // The print bleach survives the rules here because print stock 6 is chosen and the lab bleach
  // bypass is 0. Otherwise it would have been cleared and the test would not cover it.
  EXPECT_TRUE(value(a(), "Bleach"));
  // The same under a decimal comma.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing (locales-all)";
  roundTrip(v);
  // The locale belongs to the whole process, so later tests would inherit the decimal comma. A
  // fatal failure in roundTrip returns only from that helper, so this line is still reached.
  std::setlocale(LC_ALL, "C");
}

TEST_F(LookRoundTrip, RandomStates) {
  // Differs from run to run and is printed, so a failing state can be produced again by putting
  // the number in its place.
  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  std::cout << "round-trip seed " << seed << "\n";
  std::mt19937 rng(seed);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " state " << i);
    roundTrip(randomLook(rng));
    // Stops at the first state that fails, so the output is not filled with up to 200 repeats of
    // the same fault.
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

// ------------------------------------------------------------------- fuzz

// A valid Look damaged in its structure (rejected whole) or only in the
// values of some lines (each of those lines its message and fallback).
struct Damage {
  std::string text;
  // True if the load must reject the file, false if it must apply the file with fallbacks for the
  // damaged lines.
  bool structural = false;
  std::set<int> badLines;  // value damage: the lines damaged
  bool crlf = false;       // every line may have become a bad value
  // The number of the case in damage(), kept for the failure message.
  int kind = 0;
};

Damage damage(const std::vector<std::string>& valid, std::mt19937& rng) {
  std::vector<std::string> lines = valid;
  // Gives an index from 0 to n - 1; n must not be 0, as the remainder would be undefined.
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  Damage d;
  // The starting assumption for the cases below. Those that may leave the structure whole set it
  // back themselves.
  d.structural = true;
  const std::size_t i = pick(lines.size());
  // Cases 0 to 9 have their own labels; 10 and 11 fall to the default, so bad values come up twice
  // as often as any single kind of structural damage.
  d.kind = static_cast<int>(rng() % 12);
  switch (d.kind) {
    case 0:
      // The index is below the number of lines, so at least the last one is lost, and possibly the
      // whole file.
      lines.resize(i);
      break;
    case 1:
      // Flipping this bit changes the case of a letter, such as 'a' (0x61) to 'A' (0x41), and
      // turns other characters into different ones. The last character of the label is never
      // picked.
      lines[i][pick(qi::kLookLabelLength - 1)] ^= 0x20;
      break;  // a changed letter or sign
    case 2:
      for (char& c : lines[i]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // A line without lower-case letters comes out unchanged, so its first character is replaced
      // to make sure that there is damage.
      if (lines[i] == valid[i]) lines[i][0] = '#';
      break;
    case 3: {
      std::size_t j = pick(lines.size());
      // Ensures two different positions. If their texts are equal, the next line alters one of
      // them, since the swap would otherwise change nothing.
      if (j == i) j = (i + 1) % lines.size();
      if (lines[i] == lines[j]) lines[i] = "#";
      std::swap(lines[i], lines[j]);
      break;
    }
    case 4:
      lines.erase(lines.begin() + static_cast<long>(i));
      break;
    case 5:  // a copy of the last line after it is never read
      lines.insert(lines.begin() + static_cast<long>(i), lines[i]);
      d.structural = i + 1 < valid.size();
      break;
    case 6:
      lines[i] += std::string(50 + pick(100000), '7');
      break;
    case 7: {
      std::string junk;
      // The random bytes may include newlines, so this can add more than one line. The first three
      // characters of the old line follow, too few for a label.
      for (std::size_t k = 0, n = 1 + pick(200); k < n; ++k) junk += static_cast<char>(rng() & 0xff);
      lines[i] = junk + "\n" + lines[i].substr(0, 3);
      break;
    }
    case 8:
      // A zero byte inside the label, where code that treats the line as a C string would see it
      // end early.
      lines[i].insert(pick(qi::kLookLabelLength), 1, '\0');
      break;
    case 9: {  // lone carriage returns join lines
      std::string text = joinLines(lines);
      const std::size_t at = text.find('\n', pick(text.size()));
      if (at != std::string::npos)
        text[at] = '\r';
      else
        text.insert(0, "\r");
      // The newline at `at` has already become a carriage return, so this search finds the one
      // before it. The result is where the joined line starts, or 0 for the first line.
      const std::size_t start = at == std::string::npos ? 0 : text.rfind('\n', at) + 1;  // npos + 1 is 0
      // The last line's end, or a line that fills a whole read: the next
      // read starts where it did, and only this line's value may be bad.
      if (at == text.size() - 1 || (at != std::string::npos && at - start + 1 >= qv::files::kReadLimit)) {
        d.structural = false;
        d.crlf = true;
        d.badLines = {static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(start), '\n')) + 1};
      }
      d.text = text;
      // Leaves here because the text is already built; the common end would rebuild it from the
      // undamaged lines.
      return d;
    }
    default: {  // bad numbers in a few lines
      static const char* kBad[] = {"abc", "nan", "NaN", "inf", "-inf", "1e999", "0x1p3", "", "1.0.0", "--1", "1e-999x"};
      d.structural = false;
      // One to four draws, which may hit the same line twice. The later value then replaces the
      // earlier, and the set counts the line once, matching the one message it causes.
      for (std::size_t k = 0, n = 1 + pick(4); k < n; ++k) {
        const std::size_t at = pick(lines.size());
        lines[at] = lines[at].substr(0, qi::kLookLabelLength) + kBad[pick(std::size(kBad))];
        d.badLines.insert(static_cast<int>(at) + 1);
      }
    }
  }
  d.text = joinLines(lines);
  return d;
}

TEST_F(LoadLook, Fuzz) {
  const char* many = std::getenv("QUORVELIN_LOOK_FUZZ_FILES");
  // An unset or empty variable gives 2000 files.
  const long files = many && *many ? std::atol(many) : 2000;
  // QUORVELIN_LOOK_FUZZ_SEED repeats a run.
  const char* given = std::getenv("QUORVELIN_LOOK_FUZZ_SEED");
  const unsigned seed =
      given && *given ? static_cast<unsigned>(std::stoul(given)) : static_cast<unsigned>(std::random_device{}());
  std::cout << "fuzz seed " << seed << ", " << files << " files\n";
  std::mt19937 rng(seed);

  // The starting Look has a generator of its own, so the number of draws it takes does not shift
  // the sequence of damages.
  std::mt19937 state(seed ^ 0x5eedu);
  qi::LookValues v = randomLook(state);
  for (int n = 1; n <= qi::kLookLineCount; ++n)
    set(a(), qi::lookLine(n).param.name, v[static_cast<std::size_t>(n - 1)]);
  const std::string valid = save(a());
  // Loads the saved text back before taking the reference. The drawn values are not rounded to the
  // printed digits, so without this a later load of the same text would already look like a
  // change.
  loadText(a(), valid);
  ASSERT_TRUE(messages().empty());
  const Snapshot base = snapshot(a());
  const std::vector<std::string> validLines = splitLines(valid);

  long rejected = 0, loaded = 0, crlf = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long f = 0; f < files; ++f) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " file " << f);
    Damage d = damage(validLines, rng);
    // About one file in 16. The carriage returns may spoil values or a line's length, so either
    // outcome is accepted, and every line is listed as possibly bad.
    if (rng() % 16 == 0) {  // CRLF line ends
      std::string text;
      for (char c : d.text) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
      d.text = text;
      ++crlf;
      d.crlf = true;
      d.structural = false;
      d.badLines.clear();
      for (int n = 1; n <= qi::kLookLineCount; ++n) d.badLines.insert(n);
    }
    loadText(a(), d.text);
    const Snapshot after = snapshot(a());
    const std::vector<std::string> sent = messages();
    // A rejection is recognised by its one message and the start of its text. Bad values give
    // messages of another form, so a file with one bad value is not mistaken for a rejected one.
    const bool rejectedFile = sent.size() == 1 && sent[0].rfind("Quorvelin : Unable to read '", 0) == 0;
    if (rejectedFile) {
      ++rejected;
      EXPECT_TRUE(d.structural || d.crlf) << "a file damaged only in its values was rejected";
      EXPECT_TRUE(changed(base, after).empty());
    } else {
      ++loaded;
      // Structural damage may be applied only if the text came out equal to the valid one, as
      // nothing was damaged then.
      EXPECT_FALSE(d.structural && d.text != valid) << "a damaged structure was applied, damage " << d.kind;
      // Only the damaged lines, their masters and what a value derives.
      std::set<std::string> allowed;
      for (int n : d.badLines) {
        allowed.insert(qi::lookLine(n).param.name);
        if (const char* own = qi::lookLine(n).update.param.name) allowed.insert(own);
        if (n >= line("PrinterLightRed") && n <= line("PrinterLightBlue")) allowed.insert("PrinterLightsRGB");
        // Finds the masters that take line n into their mean. An update at line m with count 3
        // covers m - 2 to m, so m - 3 must be below n. Looking at n to n + 5 is enough for groups
        // of up to six.
        for (int m = n; m <= qi::kLookLineCount && m < n + 6; ++m) {
          const qi::LookLineUpdate& u = qi::lookLine(m).update;
          if (u.param.name && m - u.count < n) allowed.insert(u.param.name);
        }
      }
      // One message for each damaged line, as each of them holds a bad number. Files with joined
      // lines or CRLF are left out, since their listed lines only may be bad.
      if (!d.crlf) EXPECT_EQ(sent.size(), d.badLines.size());
      // These choices make a load rewrite or hide other parameters. Where the fallback may have
      // changed one of them, the set of expected changes is not known here and the comparison is
      // skipped.
      if (allowed.count("CameraStock") == 0 && allowed.count("InputGamut") == 0 && allowed.count("PrintProfile") == 0 &&
          allowed.count("PrintDisplayBypass") == 0 && allowed.count("VozoBypass") == 0 &&
          allowed.count("SpatialEnhancement") == 0 && allowed.count("ColorCorrection") == 0 &&
          allowed.count("ColorRefine") == 0 && allowed.count("ToneCurves") == 0 &&
          allowed.count("LableachBypass") == 0 && allowed.count("InResolution") == 0 &&
          allowed.count("OutResolution") == 0 && !d.crlf) {
        for (const std::string& name : changed(base, after))
          if (after.secret.at(name) == base.secret.at(name)) EXPECT_TRUE(allowed.count(name)) << name;
      }
      // Holds for every file that was applied, whatever the damage: no value is infinite or nan,
      // and clamping a single value to its declared range leaves it as it is.
      for (const auto& [name, vals] : after.values) {
        for (double x : vals) EXPECT_TRUE(std::isfinite(x)) << name;
        if (vals.size() == 1) EXPECT_EQ(qi::clampToDeclaredRange(name, vals[0]), vals[0]) << name;
      }
      // Brings the instance back to the reference for the next file: restore puts back the values,
      // and the load after it sets the visibility again. A rejected file needs neither.
      restore(a(), base);
      loadText(a(), valid);
    }
    // Stops before the next file, so the seed and file number in the trace point at the first
    // failure.
    if (HasFailure()) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "fuzz: " << files << " files, " << rejected << " rejected, " << loaded << " loaded (" << crlf
            << " with CRLF), " << seconds << " s\n";
}

}  // namespace
