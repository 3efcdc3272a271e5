// quorvelin-render as a user runs it: the chart without arguments, an EXR
// in and an EXR of the same size and values out (the plug-in at its defaults
// passes its source through), the main command's look and the README's
// picture of it, the properties of edits and of a Look file, and the usage
// errors.
#include <OpenImageIO/imageio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "tests/support/config_folder.h"

namespace {

// The plug-in's instances read the GPU configuration file: a folder of the
// tests' own, which the tool inherits.
const testing::Environment* const kConfigFolder =
    testing::AddGlobalTestEnvironment(new qv::test::ConfigFolderEnvironment);

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvelin-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool in the temporary folder; returns its exit code. What it
  // prints goes to stdout.txt and stderr.txt there.
  int run(const std::string& arguments) {
    const std::string command = "cd '" + dir_.string() + "' && '" QUORVELIN_RENDER_TOOL "' " + arguments +
                                " > stdout.txt 2> stderr.txt";
    const int status = std::system(command.c_str());
    stdout_ = contents(dir_ / "stdout.txt");
    stderr_ = contents(dir_ / "stderr.txt");
    output_ = stdout_ + stderr_;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The files in the folder besides what the tool printed.
  std::vector<std::string> written() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt" && name.find(".prm") == std::string::npos)
        files.push_back(name);
    }
    return files;
  }

  struct Pixels {
    int width = 0, height = 0, channels = 0;
    std::vector<float> data;
    float at(int x, int y, int c) const { return data[(std::size_t(y) * width + x) * channels + c]; }
  };
  static Pixels read(const fs::path& path) {
    Pixels p;
    auto in = OIIO::ImageInput::open(path.string());
    if (!in) return p;
    p.width = in->spec().width;
    p.height = in->spec().height;
    p.channels = in->spec().nchannels;
    p.data.resize(std::size_t(p.width) * p.height * p.channels);
    in->read_image(0, 0, 0, p.channels, OIIO::TypeDesc::FLOAT, p.data.data());
    return p;
  }

  fs::path dir_;
  std::string stdout_, stderr_;
  std::string output_;  // both
};

TEST_F(RenderTool, WithoutArgumentsWritesThePngOfTheChart) {
  ASSERT_EQ(run(""), 0) << output_;
  const Pixels png = read(dir_ / "quorvelin-chart.png");
  ASSERT_EQ(png.width, 1280);
  ASSERT_EQ(png.height, 720);
  ASSERT_EQ(png.channels, 4);
  // The grey ramp along the top, dark to light; opaque.
  EXPECT_EQ(png.at(0, 0, 0), 0.0f);
  EXPECT_EQ(png.at(1279, 0, 1), 1.0f);
  EXPECT_NEAR(png.at(640, 5, 2), 0.5f, 1.0f / 255);
  EXPECT_EQ(png.at(640, 5, 3), 1.0f);
  // The first colour patch (a skin tone) in the upper left of the grid, the
  // darkest neutral in the lower right.
  EXPECT_NEAR(png.at(145, 270, 0), 0.45f, 1.0f / 255);
  EXPECT_NEAR(png.at(145, 270, 2), 0.26f, 1.0f / 255);
  EXPECT_NEAR(png.at(1145, 625, 1), 0.08f, 1.0f / 255);
}

TEST_F(RenderTool, AnExrGivesAnExrOfTheSameSizeAndValues) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const int width = 67, height = 41;
    std::vector<float> values(std::size_t(width) * height * channels);
    std::mt19937 random(channels);
    std::uniform_real_distribution<float> spread(-0.5f, 40.0f);
    for (float& v : values) v = spread(random);
    {
      auto out = OIIO::ImageOutput::create("in.exr");
      ASSERT_TRUE(out);
      OIIO::ImageSpec spec(width, height, channels, OIIO::TypeDesc::FLOAT);
      ASSERT_TRUE(out->open((dir_ / "in.exr").string(), spec));
      ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, values.data()));
      out->close();
    }
    ASSERT_EQ(run("-o rendered.exr in.exr"), 0) << output_;
    const Pixels exr = read(dir_ / "rendered.exr");
    ASSERT_EQ(exr.width, width);
    ASSERT_EQ(exr.height, height);
    ASSERT_EQ(exr.channels, channels);
    EXPECT_EQ(exr.data, values);
  }
  // The default name: the input's, marked.
  ASSERT_EQ(run("in.exr"), 0) << output_;
  EXPECT_TRUE(fs::exists(dir_ / "in-quorvelin.exr"));
}

// The arguments the main command (scripts/render) gives the tool, as the
// shell reads them; empty if the script holds no such command.
std::string mainCommandArguments() {
  std::ifstream script(QUORVELIN_SOURCE_DIR "/scripts/render");
  std::string command, line;
  while (std::getline(script, line)) {
    if (command.empty() && line.find("quorvelin-render -o") == std::string::npos) continue;
    const bool continued = !line.empty() && line.back() == '\\';
    command += continued ? line.substr(0, line.size() - 1) : line;
    if (!continued) break;
  }
  const std::string tool = "tools/render/quorvelin-render ";
  const auto at = command.find(tool);
  return at == std::string::npos ? std::string() : command.substr(at + tool.size());
}

// The main command names its camera and print stocks by their option
// labels: the tool accepts them as they are written there.
TEST_F(RenderTool, TheMainCommandsStocksAreOptionsOfThePlugin) {
  const std::string arguments = mainCommandArguments();
  ASSERT_FALSE(arguments.empty()) << "no quorvelin-render command in scripts/render";
  EXPECT_THAT(arguments, HasSubstr("CameraStock="));
  EXPECT_THAT(arguments, HasSubstr("PrintProfile="));
  ASSERT_EQ(run(arguments), 0) << arguments << "\n" << output_;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "quorvelin-chart.png"));
}

// The README's picture (docs/look.png, made by scripts/docs-picture) is the
// chart before the plug-in and through the main command's look, side by side
// with a black gap: both halves rendered again here match it within two codes
// of 255 (what a different maths library may move), so a change to the look,
// the chart or the main command's stocks fails until the picture is made
// again. The picture stays small enough for the README's first screen.
TEST_F(RenderTool, TheReadmePictureIsTheChartBeforeAndAfterTheMainCommandsLook) {
  const fs::path path = QUORVELIN_SOURCE_DIR "/docs/look.png";
  constexpr int kGap = 8;
  const Pixels picture = read(path);
  ASSERT_EQ(picture.channels, 3) << path;
  const int width = (picture.width - kGap) / 2, height = picture.height;
  ASSERT_GT(width, 0);
  ASSERT_EQ(2 * width + kGap, picture.width);
  EXPECT_LT(fs::file_size(path), 64u * 1024);

  const std::string size = " --size " + std::to_string(width) + "x" + std::to_string(height);
  ASSERT_EQ(run(size + " -o before.png"), 0) << output_;
  const std::string look = mainCommandArguments();
  ASSERT_FALSE(look.empty());
  ASSERT_EQ(run(look + size + " -o after.png"), 0) << output_;
  const Pixels halves[2] = {read(dir_ / "before.png"), read(dir_ / "after.png")};
  for (int half = 0; half < 2; ++half) {
    SCOPED_TRACE(half == 0 ? "before" : "after");
    ASSERT_EQ(halves[half].width, width);
    ASSERT_EQ(halves[half].height, height);
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          const float shown = picture.at(half * (width + kGap) + x, y, c);
          const int codes = int(std::lround(std::fabs(shown - halves[half].at(x, y, c)) * 255.0f));
          if (codes > worst) worst = codes, worstX = x, worstY = y;
        }
    EXPECT_LE(worst, 2) << "pixel (" << worstX << ", " << worstY << ") differs by " << worst
                        << " codes: run scripts/docs-picture";
  }
  // The halves differ: the right one shows the look.
  EXPECT_NE(halves[0].data, halves[1].data);
  for (int y = 0; y < height; ++y)
    for (int x = width; x < width + kGap; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(picture.at(x, y, c), 0.0f) << "gap at (" << x << ", " << y << ")";
}

// --properties renders nothing and prints, as MLT filter properties, every
// value the edits and the reactions to them set, equal to a fresh
// instance's or not (so that the list overwrites what an earlier list set):
// the choices by their options, the stocks' written values (the print
// stock's kept-secret state among them) and a linked master's channels,
// each exactly; nothing the edits left alone, and no colour swatch (MLT
// holds colours at 8 bits, and no render reads a swatch).
TEST_F(RenderTool, PropertiesListWhatTheEditsAndReactionsWrite) {
  ASSERT_EQ(run("--properties InputGamut=Cineon VozoBypass=0 'CameraStock=Fuji-8543, 160T. Ver-A' "
                "PrintDisplayBypass=0 'PrintProfile=EK-2383, D65. Ver-A' LabSilverRGB=0.6 VozoKneeRGB=0.2"),
            0)
      << output_;
  const std::string lines = "\n" + output_;
  for (const char* line : {"InputGamut=Cineon", "VozoBypass=0", "CameraStock=Fuji-8543, 160T. Ver-A",
                           "PrintProfile=EK-2383, D65. Ver-A", "VozoToeRGB=0.0945", "LabSilverRGB=0.6",
                           "LabSilverRed=0.6", "LabSilverBlue=0.6", "VozoKneeGreen=0.2",
                           // the defaults' values, written by the stocks
                           "CameraCast=6504", "CameraTintGtoM=0", "HueStrength=0.5", "PrintCast=6504"})
    EXPECT_THAT(lines, HasSubstr(std::string("\n") + line + "\n")) << line;
  for (const char* name : {"PrintGammaRed=", "PrintRefineTwoSatHue=", "PrintCurveShadowRed="})
    EXPECT_THAT(lines, HasSubstr(std::string("\n") + name)) << name;
  for (const char* unset : {"\nExposure=", "\nGrainBypass=", "\nSrcClipChanged=", "Swatch=", "wrote"})
    EXPECT_THAT(lines, ::testing::Not(HasSubstr(unset))) << unset;
  // No image was written.
  EXPECT_THAT(written(), ::testing::IsEmpty());
}

// The default Look (as Save Look writes a fresh instance's) with some
// lines' values replaced, written into the folder as `name`; `lines`
// keeps that many lines.
class LookFiles : public RenderTool {
 protected:
  static constexpr std::size_t kLabelLength = 36;
  std::string look(const std::string& name, const std::map<int, std::string>& values, std::size_t lines = 372) {
    std::ifstream in(QUORVELIN_SOURCE_DIR "/tests/plugin/interaction/default.prm");
    std::vector<std::string> text;
    for (std::string line; std::getline(in, line);) text.push_back(line);
    EXPECT_EQ(text.size(), 372u);
    for (const auto& [n, v] : values) text.at(std::size_t(n - 1)) = text.at(std::size_t(n - 1)).substr(0, kLabelLength) + v;
    std::ofstream out(dir_ / name);
    for (std::size_t i = 0; i < lines && i < text.size(); ++i) out << text[i] << "\n";
    return name;
  }
  // Lines of the file: 2 Exposure, 40 the soup's bypass, 45 the camera
  // stock, 352 the print's bypass, 353 the print stock.
  std::string stocks() { return look("stocks.prm", {{40, "0"}, {45, "20"}, {352, "0"}, {353, "2"}}); }
};

// --look loads the Look as the Load Look button does, then the edits: the
// properties hold every value the load wrote, its lines' and the 197 it
// writes beyond them (the print stock's state, which Natron keeps secret,
// and the masters), each once, the edits' values over the Look's.
TEST_F(LookFiles, PropertiesOfALookAndTheEditsAfterIt) {
  ASSERT_EQ(run("--properties --look " + stocks() + " Exposure=0.1"), 0) << output_;
  EXPECT_EQ(stderr_, "");
  const std::string lines = "\n" + stdout_;
  for (const char* line : {"CameraStock=EK-5219, 500T. Ver-A", "PrintProfile=EK-2383, D65. Ver-A", "VozoBypass=0",
                           "PrintDisplayBypass=0", "Exposure=0.1", "InputGamut=Linear Rec.709|sRGB"})
    EXPECT_THAT(lines, HasSubstr(std::string("\n") + line + "\n")) << line;
  for (const char* name : {"PrintGammaRed=", "PrintCurveShadowRed=", "PrintRefineTwoSatHue=", "PrinterLightsRGB=",
                           "EnsemblePitch=", "HalationBlendRGB=", "Exposure="}) {
    const std::size_t at = lines.find(std::string("\n") + name);
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_EQ(lines.find(std::string("\n") + name, at + 1), std::string::npos) << name << " twice";
  }
  EXPECT_THAT(lines, ::testing::Not(HasSubstr("Swatch="))) << "colours are left out";
  EXPECT_GT(std::count(stdout_.begin(), stdout_.end(), '\n'), 372 + 150);
  EXPECT_THAT(written(), ::testing::IsEmpty());

  // A value the Look's line does not accept: the load's message, its
  // fallback listed.
  ASSERT_EQ(run("--properties --look " + look("exposure.prm", {{2, "5.0000"}})), 0) << output_;
  EXPECT_THAT(stderr_, HasSubstr("Quorvelin : Set 'Exposure(-1.0 - 1.0)---------------|' to "));
  EXPECT_THAT("\n" + stdout_, HasSubstr("\nExposure=0\n"));
}

// A Look the loader rejects, or cannot open, stops the command with the
// load's own message: nothing is printed on the standard output and no
// image is written.
TEST_F(LookFiles, ADamagedLookGivesTheLoadsMessageAndNothingElse) {
  const std::string rejected = "quorvelin-render: Quorvelin : Unable to read 'Vozo Refine-7-Hue-S(0 - 1.0)-------|'. "
                               "The Look file was not loaded and nothing was changed\n";
  const std::string unopened =
      "quorvelin-render: Quorvelin : Unable to open Look file. Check file and folder permissions\n";
  const std::string cut = look("cut.prm", {{40, "0"}, {45, "20"}}, 200);
  struct Case {
    std::string arguments;
    std::string message;
  };
  for (const Case& c : {Case{"--properties --look " + cut + " Exposure=0.1", rejected},
                        Case{"--properties --look absent.prm", unopened},
                        Case{"--look " + cut + " --size 32x18 -o out.exr", rejected}}) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run(c.arguments), 1);
    EXPECT_EQ(stdout_, "");
    EXPECT_EQ(stderr_, c.message);
    EXPECT_THAT(written(), ::testing::IsEmpty());
  }
  EXPECT_EQ(run("--properties --look"), 2);
  EXPECT_THAT(stderr_, HasSubstr("--look needs a value"));
}

// A render after --look renders the Look loaded, then the edits: a Look
// that differs from a fresh instance in its exposure renders as that
// exposure set by hand.
TEST_F(LookFiles, ARenderLoadsTheLookFirst) {
  const std::string exposed = look("exposed.prm", {{2, "0.0500"}});
  ASSERT_EQ(run("--look " + exposed + " --size 64x36 -o look.exr"), 0) << output_;
  ASSERT_EQ(run("--size 64x36 -o edit.exr Exposure=0.05"), 0) << output_;
  ASSERT_EQ(run("--size 64x36 -o plain.exr"), 0) << output_;
  const Pixels look = read(dir_ / "look.exr"), edit = read(dir_ / "edit.exr"), plain = read(dir_ / "plain.exr");
  ASSERT_EQ(look.width, 64);
  EXPECT_EQ(look.data, edit.data);
  EXPECT_NE(look.data, plain.data);
  // The edits come after the Look.
  ASSERT_EQ(run("--look " + exposed + " --size 64x36 -o after.exr Exposure=0"), 0) << output_;
  EXPECT_EQ(read(dir_ / "after.exr").data, plain.data);
}

// A choice named by a text that is none of its options' labels or indices
// says so and names the nearest options (every option when they are few,
// the range of indices for a number), with --properties and for a render.
TEST_F(RenderTool, AChoiceThatIsNoOptionNamesTheNearestOptions) {
  struct Case {
    const char* edit;
    const char* message;
    bool render = false;  // for a render too (the tool reads its edits alike for both)
  };
  const Case cases[] = {
      {"CameraStock=EK-5219",
       "CameraStock: no option \"EK-5219\" (nearest: \"EK-5219, 500T. Ver-A\", \"EK-5212, 100T. Ver-A\", "
       "\"EK-5213, 200T. Ver-A\")",
       true},
      {"'CameraStock=ek-5219, 500t. ver-a'",
       "CameraStock: no option \"ek-5219, 500t. ver-a\" (nearest: \"EK-5219, 500T. Ver-A\","},
      {"'PrintProfile=EK-5219, 500T. Ver-A'", "PrintProfile: no option \"EK-5219, 500T. Ver-A\" (nearest: \"EK-2"},
      {"InputGamut=slog3", "InputGamut: no option \"slog3\" (nearest: \"Sony, S-Log3\","},
      {"SpatialEnhancement=Textures",
       "SpatialEnhancement: no option \"Textures\" (options: \"Bypass\", \"Textures & Details\", \"Details only\")",
       true},
      {"CameraStock=99", "CameraStock: no option 99 (options 0 to 24)", true},
      {"CameraStock=-1", "CameraStock: no option -1 (options 0 to 24)"},
      {"CameraStock=1.5", "CameraStock: no option 1.5 (options 0 to 24)"},
      {"SoftClips=3", "SoftClips: no option 3 (options 0 to 2: \"Bypass\", \"Highlights\", \"Shadows\")"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> modes = {"--properties "};
    if (c.render) modes.push_back("--size 32x18 -o out.exr ");
    for (const std::string& mode : modes) {
      SCOPED_TRACE(mode + c.edit);
      EXPECT_EQ(run(mode + c.edit), 2);
      EXPECT_THAT(stderr_, HasSubstr(std::string("quorvelin-render: ") + c.message));
      EXPECT_THAT(stderr_, ::testing::Not(HasSubstr("not a number")));
      EXPECT_EQ(stdout_, "");
      EXPECT_THAT(written(), ::testing::IsEmpty());
    }
  }
  // An option by its label or its index still reads.
  EXPECT_EQ(run("--properties 'CameraStock=EK-5219, 500T. Ver-A' SoftClips=2"), 0) << output_;
}

TEST_F(RenderTool, UsageErrorsAndMissingFiles) {
  EXPECT_EQ(run("NoSuchParameter=1"), 2);
  EXPECT_THAT(output_, HasSubstr("the plug-in has no parameter NoSuchParameter"));
  EXPECT_EQ(run("--frobnicate"), 2);
  EXPECT_EQ(run("missing.exr"), 1);
  EXPECT_THAT(output_, HasSubstr("cannot read missing.exr"));
  EXPECT_EQ(run("--plugin /nonexistent/Quorvelin.ofx"), 1);
  EXPECT_THAT(output_, HasSubstr("cannot load"));
}

}  // namespace
