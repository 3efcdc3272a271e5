// The clip report through the host: the whole text for the harness's own
// clips, then one table of clip properties and the lines they give.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plugin/interaction/ClipReport.h"
#include "tests/plugin/interaction/reacting.h"

namespace {

using qv::host::Clip;
using qv::host::Host;

// The four integers are the corners x1, y1, x2, y2, not an origin and a size: {10, 20, 1930, 1100}
// is 1930 - 10 = 1920 wide and 1100 - 20 = 1080 high.
void format(Clip& c, const std::vector<int>& rect) { c.props().setInts(kOfxImageClipPropFormat, rect); }

class ClipReport : public qv::test::ReactingInstance {
 protected:
  // The render scale is set on the host and not on a clip, so a row that changes it has to be
  // undone here as well as at the start of each row.
  void TearDown() override { host().changeRenderScale = {1.0, 1.0}; }

  // Both clips are looked up anew on each call. The table test replaces the instance for every
  // row, so a reference kept from one row must not be used in the next.
  Clip& source() { return *instance().clip(kOfxImageEffectSimpleSourceClipName); }
  Clip& output() { return *instance().clip(kOfxImageEffectOutputClipName); }

  // The text the button sends.
  std::string press() {
    // Several presses share one host within a test, so older messages have to go before the count
    // below can mean this press alone.
    host().clearMessages();
    EXPECT_EQ(instance().userEdit("ClipInfo", {}), qv::test::kChanged);
    const std::vector<qv::host::MessageRecord> sent = host().messages();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. With no message the empty string goes back and the caller's own check on
    // the text fails too.
    EXPECT_EQ(sent.size(), 1u);
    // The report only reads: pressing the button must not set a parameter.
    EXPECT_TRUE(writes().empty());
    return sent.empty() ? std::string() : sent[0].text;
  }
};

const std::string kRgbaFloatOpaque =
    "    RGBA - 32f BitDepthFloat\n    Premultiplication : Opaque\n    Field order : None\n";

TEST_F(ClipReport, TheWholeTextOfAConnectedSource) {
  // The harness leaves the source unconnected; the continuous samples row below relies on that
  // when it expects "Not connected" without disconnecting anything.
  source().setConnected(true);
  source().props().setInt(kOfxImageClipPropContinuousSamples, 1);
  // Compared as a whole because the two sections differ in small ways: the source's range is
  // "0...100", the output's "0 ... 100", and the samples lines are indented differently.
  EXPECT_EQ(press(),
            "Quorvelin Clip Info :\n\nInput : \n" + kRgbaFloatOpaque +
                "    Node input : Connected\n"
                "   Continuous samples"
                "\n    Resolution : 1920x1080"
                "\n    Pixel aspect ratio : 1"
                "\n    Frame rate : 24"
                "\n    Frame range : 0...100"
                "\n    Region of definition : 0 0 1920 1080\n\n"
                "Output : \n" +
                kRgbaFloatOpaque +
                "    Node output : Connected\n"
                "    Discontinuous samples"
                "\n    Resolution : 1920x1080"
                "\n    Pixel aspect ratio : 1"
                "\n    Frame rate : 24"
                "\n    Frame range : 0 ... 100"
                "\n    Region of definition : 0 0 1920 1080\n\n"
                "    Render Scale : 1x1\n\n\n");
}

TEST_F(ClipReport, PropertiesAndTheirLines) {
  struct Case {
    const char* title;
    std::function<void(Clip& in, Clip& out, Host& host)> setUp;
    std::vector<std::string> inputHolds;   // in the source's section
    std::vector<std::string> outputHolds;  // in the output's section and after
    std::vector<std::string> outputLacks;
  };
  // The line breaks around an expected line pin its end as well as its start. For the origin (0,
  // 5) the text must stop after 1920x1080, so an added "+0+5" would fail the row.
  const Case cases[] = {
      {"format origin (10, 20)", [](Clip& in, Clip&, Host&) { format(in, {10, 20, 1930, 1100}); },
       {"\n    Resolution : 1920x1080+10+20\n"}, {}, {}},
      {"format origin (-10, 20)", [](Clip& in, Clip&, Host&) { format(in, {-10, 20, 1910, 1100}); },
       {"\n    Resolution : 1920x1080-10+20\n"}, {}, {}},
      {"format origin (0, 5): no offsets", [](Clip&, Clip& out, Host&) { format(out, {0, 5, 1920, 1085}); }, {},
       {"\n    Resolution : 1920x1080\n"}, {}},
      {"a host without the format property",
       [](Clip&, Clip& out, Host&) { out.props().remove(kOfxImageClipPropFormat); },
       {}, {"\n    Resolution : 0x0\n"}, {}},
      {"a disconnected source leaves the output without a frame range",
       [](Clip& in, Clip&, Host&) { in.setConnected(false); },
       {"    Node input : Not connected\n", "\n    Frame range : 0...100\n"}, {"    Node output : Connected\n"},
       {"Frame range"}},
      {"a connected source gives the output its range",
       [](Clip& in, Clip& out, Host&) {
         in.setConnected(true);
         // The numbers come from the output's own property, while the source's connection decides
         // whether the line appears. 48.0 is printed as 48.
         out.props().setDoubles(kOfxImageEffectPropFrameRange, {1.5, 48.0});
       },
       {}, {"\n    Frame range : 1.5 ... 48\n"}, {}},
      {"a disconnected output has no range", [](Clip& in, Clip& out, Host&) {
         // With the source connected, only the output's own state can account for the missing
         // range.
         in.setConnected(true);
         out.setConnected(false);
       },
       {}, {"    Node output : Not connected\n"}, {"Frame range"}},
      {"continuous samples: three blanks on the source, four on the output",
       [](Clip& in, Clip& out, Host&) {
         // The expected texts start at the end of the line before; a bare search for three blanks
         // would also match a line with four.
         in.props().setInt(kOfxImageClipPropContinuousSamples, 1);
         out.props().setInt(kOfxImageClipPropContinuousSamples, 1);
       },
       {"Not connected\n   Continuous samples\n"}, {"Connected\n    Continuous samples\n"}, {}},
      {"frame rate, aspect ratio and render scale in the stream's default form",
       [](Clip& in, Clip& out, Host& host) {
         in.props().setDouble(kOfxImageEffectPropFrameRate, 23.976);
         in.props().setDouble(kOfxImagePropPixelAspectRatio, 1.0);
         // Two thirds comes out as 0.666667, the six significant digits a stream prints by
         // default.
         out.props().setDouble(kOfxImagePropPixelAspectRatio, 2.0 / 3.0);
         host.changeRenderScale = {0.5, 0.5};
       },
       {"\n    Pixel aspect ratio : 1\n    Frame rate : 23.976\n"},
       {"\n    Pixel aspect ratio : 0.666667\n", "    Render Scale : 0.5x0.5\n\n\n"}, {}},
      {"a host's own component text comes through unchanged",
       [](Clip& in, Clip&, Host&) { in.props().setString(kOfxImageEffectPropComponents, "HostPlanarYUV"); },
       {"Input : \n    HostPlanarYUV - 32f BitDepthFloat\n"}, {}, {}},
      {"other depths, premultiplication and field orders",
       [](Clip& in, Clip&, Host&) {
         in.props().setString(kOfxImageEffectPropComponents, kOfxImageComponentAlpha);
         in.props().setString(kOfxImageEffectPropPixelDepth, kOfxBitDepthByte);
         in.props().setString(kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
         in.props().setString(kOfxImageClipPropFieldOrder, kOfxImageFieldLower);
       },
       {"    Alpha - 8u BitDepthUByte:\n    Premultiplication : PreMultiplied\n    Field order : Lower\n"}, {}, {}},
      {"a region of definition of fractions",
       [](Clip&, Clip& out, Host&) {
         // Only the output gets a region; the source must still report 0 0 1920 1080.
         out.hasRegionOfDefinition = true;
         out.regionOfDefinition = {-0.5, 1.25, 1920.5, 1080.0};
       },
       {"\n    Region of definition : 0 0 1920 1080\n\n"}, {"\n    Region of definition : -0.5 1.25 1920.5 1080\n\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    host().changeRenderScale = {1.0, 1.0};
    ReactingInstance::SetUp();  // a fresh instance with the harness's clips
    // Runs after SetUp, since changes made to the clips of the previous instance would not reach
    // the new one.
    c.setUp(source(), output(), host());
    const std::string text = press();
    // The sections share many lines, so each is searched apart; otherwise a line in the source's
    // section could satisfy a check meant for the output.
    const std::size_t split = text.find("Output : \n");
    // Fatal, because substr would throw if the heading were not found.
    ASSERT_NE(split, std::string::npos) << text;
    const std::string input = text.substr(0, split);
    const std::string rest = text.substr(split);
    for (const std::string& line : c.inputHolds) EXPECT_NE(input.find(line), std::string::npos) << line << "\n" << text;
    for (const std::string& line : c.outputHolds) EXPECT_NE(rest.find(line), std::string::npos) << line << "\n" << text;
    // Searched in the output's part only: with a disconnected source, the source's section still
    // holds its frame range.
    for (const std::string& line : c.outputLacks) EXPECT_EQ(rest.find(line), std::string::npos) << line << "\n" << text;
  }
}

// An instance that holds no clip reports it unavailable.
TEST(ClipReportText, ClipsTheInstanceDoesNotHold) {
  // Called directly, without a host. The render scale comes from the argument and is printed even
  // when both clips are null.
  EXPECT_EQ(qv::interaction::clipReport(nullptr, nullptr, 0.0, {0.25, 1.0}),
            "Quorvelin Clip Info :\n\nInput : \n    Input Clip info is unavailable\n\n"
            "Output : \n    Output Clip info unavailable\n\n    Render Scale : 0.25x1\n\n\n");
}

}  // namespace
