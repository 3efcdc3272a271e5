// The two format choices through the test host: the sizes an option writes
// (a fixed format's, the Source image's, none), the range they are kept in,
// the controls offered for a custom size, the centred offsets of every other
// option; and formats that stay each instance's own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugin/SharedRecord.h"
#include "tests/plugin/interaction/camera_stocks.h"
#include "tests/plugin/linked_plugin.h"

namespace {

using qv::test::kChanged;
using qv::test::Lines;

struct Side {
  const char* choice;
  const char* width;
  const char* height;
  const char* widthOffset;
  const char* heightOffset;
};
const Side kIn{"InResolution", "SourceWidth", "SourceHeight", "SourceWidthOffset", "SourceHeightOffset"};
const Side kOut{"OutResolution", "TargetWidth", "TargetHeight", "TargetWidthOffset", "TargetHeightOffset"};

// The calls of an option: the size, when it gives one, then the controls.
Lines expected(const Side& s, int option, std::optional<std::pair<int, int>> size, bool showEnhancement) {
  Lines out;
  if (size) {
    out.push_back(std::string("set ") + s.width + " " + std::to_string(size->first));
    out.push_back(std::string("set ") + s.height + " " + std::to_string(size->second));
  }
  const char* verb = option == 1 ? "show " : "hide ";
  for (const char* c : {s.width, s.height, s.widthOffset, s.heightOffset}) out.push_back(verb + std::string(c));
  if (showEnhancement) out.push_back("show SpatialEnhancement");
  if (option != 1) {
    out.push_back(std::string("set ") + s.widthOffset + " 0.5");
    out.push_back(std::string("set ") + s.heightOffset + " 0.5");
  }
  return out;
}

class FormatPresets : public qv::test::CameraStockInstance {
 protected:
  void sourceImage(std::optional<OfxRectI> bounds) {
    qv::host::Clip& source = *instance().clip("Source");
    source.setConnected(true);
    source.setImage(bounds ? std::make_shared<qv::host::HostImage>(*bounds) : nullptr);
  }
};

TEST_F(FormatPresets, EachOptionWritesItsSizeAndOffersTheControlsOfACustomSize) {
  struct Case {
    const char* what;
    const Side& side;
    int option;
    std::optional<OfxRectI> image;
    std::optional<std::pair<int, int>> size;
    bool showEnhancement;
  };
  using Size = std::pair<int, int>;
  const Case cases[] = {
      {"a fixed format", kIn, 5, std::nullopt, Size{4096, 2160}, true},
      {"the Source image's bounds", kIn, 0, OfxRectI{100, 50, 2020, 1130}, Size{1920, 1080}, false},
      // Kept within the controls' range, 10 to 12288.
      {"a Source image too large", kIn, 0, OfxRectI{-4000, 0, 16000, 2}, Size{12288, 10}, false},
      {"no Source image", kIn, 0, std::nullopt, std::nullopt, false},
      {"a custom size", kIn, 1, OfxRectI{0, 0, 64, 32}, std::nullopt, true},
      {"NTSC D1", kIn, 25, std::nullopt, Size{720, 486}, true},
      {"NTSC D1 16:9", kIn, 27, std::nullopt, Size{720, 486}, true},
      {"PAL D1 16:9", kOut, 30, std::nullopt, Size{720, 576}, true},
      {"the last format", kOut, 35, std::nullopt, Size{320, 240}, true},
      {"the target from the Source image", kOut, 0, OfxRectI{0, 0, 640, 360}, Size{640, 360}, false},
      {"an unknown option", kOut, 40, OfxRectI{0, 0, 64, 32}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sourceImage(c.image);
    for (const char* n : {c.side.width, c.side.height}) set(n, 777);
    for (const char* n : {c.side.widthOffset, c.side.heightOffset}) set(n, 0.3);
    ASSERT_EQ(userEdit(c.side.choice, c.option), kChanged);
    EXPECT_EQ(calls(), expected(c.side, c.option, c.size, c.showEnhancement));
    EXPECT_EQ(number(c.side.width), c.size ? c.size->first : 777);
    EXPECT_EQ(number(c.side.height), c.size ? c.size->second : 777);
    EXPECT_EQ(number(c.side.widthOffset), c.option == 1 ? 0.3 : 0.5);
    EXPECT_EQ(host().liveImages(), 0) << "an image left held";
  }
}

// A failing write ends the reaction; the image is already given back.
TEST_F(FormatPresets, AFailedWriteLeavesNoImageHeld) {
  sourceImage(OfxRectI{0, 0, 64, 32});
  host().refuseCall("paramSetValue", kOfxStatErrBadHandle, 1);
  EXPECT_NE(userEdit("InResolution", 0), kChanged);
  host().clearRefusals();
  EXPECT_EQ(host().liveImages(), 0);
  EXPECT_TRUE(visibility().empty());
}

// Each instance renders with its own format choice and sizes; an edit of
// one instance's choice leaves the process-wide record as it was.
TEST(FormatsOfTwoInstances, AnEditChangesOnlyItsOwnInstance) {
  qv::test::LinkedPlugin plugin;
  auto a = plugin.instance();
  auto b = plugin.instance();
  const OfxRectI frame{0, 0, 400, 300};
  for (auto* i : {a.get(), b.get()}) {
    i->clip("Source")->setConnected(true);
    i->clip("Source")->setImage(std::make_shared<qv::host::HostImage>(frame));
    i->clip("Output")->setImage(std::make_shared<qv::host::HostImage>(frame));
    i->param("InResolution").setStatic({1});
    i->param("SourceWidth").setStatic({32});
    i->param("SourceWidthOffset").setStatic({0.1});
  }

  auto record = [] {
    std::lock_guard<std::mutex> guard(qv::gRenderGuard);
    std::vector<unsigned char> bytes(sizeof(qv::RenderSettings));
    std::memcpy(bytes.data(), &qv::gRenderSettings, bytes.size());
    return bytes;
  };
  const std::vector<unsigned char> before = record();
  ASSERT_EQ(a->userEdit("InResolution", {35}), kChanged);
  ASSERT_EQ(a->userEdit("OutResolution", {0}), kChanged);
  EXPECT_EQ(record(), before);
  EXPECT_EQ(a->param("SourceWidth").staticValue(), std::vector<double>{320});

  // Both regions are smaller than the frame: both frames resize.
  ASSERT_EQ(a->render(frame), kOfxStatOK);
  ASSERT_EQ(b->render(frame), kOfxStatOK);
  const std::vector<qv::test::PipelineCall> calls = plugin.takeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].settings.inResolution, 35);
  EXPECT_EQ(calls[0].settings.sourceWidth, 320);
  EXPECT_EQ(calls[0].settings.outResolution, 0);
  EXPECT_EQ(calls[0].settings.sourceWidthOffset, 0.5f);
  EXPECT_EQ(calls[1].settings.inResolution, 1);
  EXPECT_EQ(calls[1].settings.sourceWidth, 32);
  EXPECT_EQ(calls[1].settings.sourceWidthOffset, 0.1f);
}

}  // namespace
