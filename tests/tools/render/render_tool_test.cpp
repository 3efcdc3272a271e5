// quorvelin-render as a user runs it: the chart without arguments, an EXR
// in and an EXR of the same size and values out (the plug-in at its defaults
// passes its source through), the main command's look and the README's
// picture of it, and the usage errors.
#include <OpenImageIO/imageio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

  // Runs the tool in the temporary folder; returns its exit code.
  int run(const std::string& arguments) {
    const std::string command = "cd '" + dir_.string() + "' && '" QUORVELIN_RENDER_TOOL "' " + arguments +
                                " > output.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(dir_ / "output.txt");
    std::stringstream s;
    s << in.rdbuf();
    output_ = s.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  std::string output_;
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
  // Only the captured output is in the folder: no image was written.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"output.txt"});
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
