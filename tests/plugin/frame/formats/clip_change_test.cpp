// A change of the source clip through the test host: the formats, sizes and
// visibility it writes, the one-shot flag, and formats that stay each
// instance's own when its frames render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/linked_plugin.h"

namespace {

using qv::host::Instance;
using qv::host::ParamCall;
using qv::test::LinkedPlugin;

// What the support layer answers for an instance-changed action it handled.
constexpr OfxStatus kChanged = kOfxStatReplyDefault;

const char* const kSizeControls[] = {"SourceWidth",  "SourceHeight",  "SourceWidthOffset", "SourceHeightOffset",
                                     "TargetWidth",  "TargetHeight",  "TargetWidthOffset", "TargetHeightOffset"};

class ClipChange : public ::testing::Test {
 protected:
  void SetUp() override { instance_ = plugin_.instance(); }

  void connect(Instance& instance, OfxRectD region, double pixelAspect = 1.0) {
    qv::host::Clip& source = *instance.clip("Source");
    source.setConnected(true);
    source.hasRegionOfDefinition = true;
    source.regionOfDefinition = region;
    source.props().setDouble(kOfxImagePropPixelAspectRatio, pixelAspect);
  }

  // The writes a change made, in order: value sets, edit blocks and
  // visibility, as text.
  std::vector<std::string> writes(Instance& instance) const {
    std::vector<std::string> out;
    for (const ParamCall& c : instance.paramLog()) {
      switch (c.kind) {
        case ParamCall::Set: out.push_back("set " + c.param + " " + c.value); break;
        case ParamCall::SetAtTime: out.push_back("set at time " + c.param); break;
        case ParamCall::EditBegin: out.push_back("begin " + c.param); break;
        case ParamCall::EditEnd: out.push_back("end"); break;
        case ParamCall::Property: out.push_back(c.param + " " + c.value); break;
        default: break;
      }
    }
    return out;
  }

  // The writes of a change that selects `format` for a width x height source.
  static std::vector<std::string> expectedWrites(int format, int width, int height, bool showControls,
                                                 bool showEnhancement) {
    const std::string f = std::to_string(format);
    std::vector<std::string> w = {"begin InResolution",  "set InResolution " + f,  "end",
                                  "begin OutResolution", "set OutResolution " + f, "end"};
    auto visibility = [&w](const std::string& name, bool show) {
      w.push_back(name + (show ? " enabled=1" : " enabled=0"));
      w.push_back(name + (show ? " secret=0" : " secret=1"));
    };
    for (const char* control : kSizeControls) visibility(control, showControls);
    visibility("SpatialEnhancement", showEnhancement);
    for (const std::string size : {"set SourceWidth ", "set SourceHeight ", "set TargetWidth ", "set TargetHeight "})
      w.push_back(size + std::to_string(size.find("Width") != std::string::npos ? width : height));
    w.push_back("set SrcClipChanged 0");
    return w;
  }

  LinkedPlugin plugin_;
  std::unique_ptr<Instance> instance_;
};

TEST_F(ClipChange, ANewSourceSelectsItsFormatSizesAndControls) {
  struct Case {
    const char* name;
    bool connected;
    OfxRectD region;
    double pixelAspect;
    int format, width, height;
    bool showControls, showEnhancement;
  };
  const Case cases[] = {
      {"HD", true, {0, 0, 1920, 1080}, 1.0, 18, 1920, 1080, false, true},
      {"NTSC D1, never its 16:9 twin", true, {0, 0, 720, 486}, 1.0, 25, 720, 486, false, true},
      {"NTSC D1 at pixel aspect 0.9", true, {0, 0, 720, 486}, 0.9, 1, 720, 486, true, true},
      {"WEB, offset and partial pixels", true, {10, -5, 330.9, 235.5}, 1.0, 35, 320, 240, false, true},
      {"no pixel aspect from the host", true, {0, 0, 1920, 1080}, 0.0, 18, 1920, 1080, false, true},
      {"no source in a 4K DCI project", false, {}, 1.0, 5, 4096, 2160, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instance_ = plugin_.instance();
    if (c.connected) {
      connect(*instance_, c.region, c.pixelAspect);
    } else {
      instance_->clip("Source")->setConnected(false);
      instance_->props().setDoubles(kOfxImageEffectPropProjectSize, {4096.0, 2160.0});
    }
    instance_->clearParamLog();
    ASSERT_EQ(instance_->clipChanged("Source"), kChanged);
    EXPECT_EQ(writes(*instance_), expectedWrites(c.format, c.width, c.height, c.showControls, c.showEnhancement));
    EXPECT_EQ(instance_->editDepth, 0);
  }
}

TEST_F(ClipChange, OnlyAUsersChangeOfTheSourceActsAndEveryChangeClearsTheFlag) {
  connect(*instance_, {0, 0, 1920, 1080});
  const std::vector<std::string> flagOnly = {"set SrcClipChanged 0"};

  instance_->clearParamLog();
  ASSERT_EQ(instance_->clipChanged("Output"), kChanged);
  EXPECT_EQ(writes(*instance_), flagOnly);

  instance_->clearParamLog();
  ASSERT_EQ(instance_->sendChanged(kOfxTypeClip, "Source", kOfxChangePluginEdited, 0.0), kChanged);
  EXPECT_EQ(writes(*instance_), flagOnly);

  instance_->param("SrcClipChanged").setStatic({1});
  instance_->clearParamLog();
  ASSERT_EQ(instance_->clipChanged("Source"), kChanged);
  EXPECT_EQ(writes(*instance_), flagOnly);
  EXPECT_EQ(instance_->param("SrcClipChanged").staticValue(), std::vector<double>{0});

  // The next change acts.
  instance_->clearParamLog();
  ASSERT_EQ(instance_->clipChanged("Source"), kChanged);
  EXPECT_EQ(writes(*instance_), expectedWrites(18, 1920, 1080, false, true));
}

// Two instances whose sources select different formats: each one's frames
// size and place the source region by its own format (a fixed format's size,
// centred; a custom one's size parameters and the user's offsets). The
// first one's user then picks a custom target.
TEST_F(ClipChange, TwoInstancesRenderWithTheirOwnFormats) {
  auto second = plugin_.instance();
  connect(*instance_, {0, 0, 1920, 1080});
  connect(*second, {0, 0, 720, 486}, 0.9);
  ASSERT_EQ(instance_->clipChanged("Source"), kChanged);
  ASSERT_EQ(second->clipChanged("Source"), kChanged);

  for (Instance* instance : {instance_.get(), second.get()}) {
    const OfxRectI frame{0, 0, 64, 32};
    instance->clip("Source")->setImage(std::make_shared<qv::host::HostImage>(frame));
    instance->clip("Output")->setImage(std::make_shared<qv::host::HostImage>(frame));
    instance->param("SourceWidth").setStatic({32});
    instance->param("SourceWidthOffset").setStatic({0.1});
    instance->param("TargetWidthOffset").setStatic({0.3});
  }
  instance_->param("OutResolution").setStatic({1});
  instance_->param("TargetWidth").setStatic({32});
  ASSERT_EQ(instance_->render({0, 0, 64, 32}), kOfxStatOK);
  ASSERT_EQ(second->render({0, 0, 64, 32}), kOfxStatOK);
  const std::vector<qv::test::PipelineCall> calls = plugin_.takeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].settings.inResolution, 18);
  EXPECT_EQ(calls[0].settings.sourceWidth, 64);  // HD clamped to the frame; SourceWidth is not its size
  EXPECT_EQ(calls[0].settings.sourceWidthOffset, 0.5f);
  EXPECT_EQ(calls[0].settings.targetWidthOffset, 0.7f);
  EXPECT_EQ(calls[1].settings.inResolution, 1);
  EXPECT_EQ(calls[1].settings.sourceWidth, 32);
  EXPECT_EQ(calls[1].settings.sourceWidthOffset, 0.1f);
  EXPECT_EQ(calls[1].settings.targetWidthOffset, 0.7f);
}

}  // namespace
