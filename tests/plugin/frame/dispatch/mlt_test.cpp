// The plug-in as MLT drives it (a new instance for every frame, the
// parameters set before the render, no change action, images stored top
// down), with the plug-in linked in: the region sizes follow the resolution
// choices alone, and the pipeline receives the record that a host running
// the format reactions gives it, with the same image written back. Through
// the strict model (only what the description offers can be set): every
// control is offered there, Custom Size gives its box, each pipeline is
// reached, the values a preset and the linked controls write, set by hand
// (one preset's over another's too), give the image they give in a host
// with change actions, colours are read as MLT reads them, and the
// README's melt lines render as the README says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ofx/host/mlt.h"
#include "plugin/frame/PackedFrame.h"
#include "plugin/interaction/Look.h"
#include "plugin/schema/table.h"
#include "tests/plugin/instance/record_fields.h"
#include "tests/plugin/linked_plugin.h"
#include "tools/render/look.h"

namespace {

// A frame costs several times as much under the sanitizers: the tables of
// the README's lines and of one preset over another leave their heavier
// cases to the other builds there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using qv::Pipeline;
using qv::RenderSettings;
using qv::host::HostImage;
using qv::host::MltFilter;
using qv::host::mltHostOptions;
using qv::test::LinkedPlugin;
using qv::test::PipelineCall;

float sourceValue(int x, int y, int c) { return float(c + 1) * 0.001f * float(x) + 0.002f * float(y); }

// The fields in which two records differ, pointers aside (the shared tables
// are allocated anew when no instance is left).
std::vector<std::string> differingFields(const RenderSettings& a, const RenderSettings& b) {
  std::vector<std::string> names;
  for (const qv::test::RecordField& f : qv::test::recordFields()) {
    if (f.kind == qv::test::FieldKind::Pointer) continue;
    if (std::memcmp(reinterpret_cast<const char*>(&a) + f.offset, reinterpret_cast<const char*>(&b) + f.offset,
                    f.size) != 0)
      names.push_back(f.name);
  }
  return names;
}

TEST(MltHost, RegionSizesFollowTheChoicesWithoutReactions) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> properties;  // as MLT sets them
    std::map<std::string, double> edits;            // the same, as user edits in a host with change actions
    std::map<std::string, double> reactionWrites;   // what the format reaction writes there
    Pipeline expected;
    int sizes[4];  // source width, height, target width, height
  };
  const Case cases[] = {
      {"a smaller target",
       {{"OutResolution", "HD 720p 1280x720"}},
       {{"OutResolution", 23}},
       {{"TargetWidth", 1280}, {"TargetHeight", 720}, {"TargetWidthOffset", 0.5}, {"TargetHeightOffset", 0.5}},
       Pipeline::Downscale,
       {1920, 1080, 1280, 720}},
      {"a smaller region, with exposure",
       {{"InResolution", "NTSC 640x480"}, {"Exposure", "0.1"}},
       {{"InResolution", 32}, {"Exposure", 0.1}},
       {{"SourceWidth", 640}, {"SourceHeight", 480}, {"SourceWidthOffset", 0.5}, {"SourceHeightOffset", 0.5}},
       Pipeline::Upscale,
       {640, 480, 1920, 1080}},
  };
  const OfxRectI frame{0, 0, 1920, 1080};
  LinkedPlugin plugin{qv::host::mltHostOptions()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MltFilter mlt(plugin.plugin(), frame);
    for (const auto& [name, value] : c.properties) mlt.set(name, value);

    std::vector<MltFilter::Frame> frames;
    std::size_t before = qv::packedBufferAllocations(), perFrame = 0;
    for (int t = 0; t < 3; ++t) {
      frames.push_back(mlt.render(double(t), sourceValue));
      ASSERT_EQ(frames.back().status, kOfxStatOK);
      ASSERT_LT(frames.back().output->rowBytes(), 0);
      // Each frame's instance is the last when it goes, and its packed
      // frames go with it: the next one repacks into its own.
      const std::size_t made = qv::packedBufferAllocations() - before;
      before = qv::packedBufferAllocations();
      if (t == 0) perFrame = made;
      EXPECT_EQ(made, perFrame);
    }
    EXPECT_GT(perFrame, 0u);
    EXPECT_EQ(plugin.host().liveImages(), 0);
    const std::vector<PipelineCall> calls = plugin.takeCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const PipelineCall& call : calls) {
      EXPECT_STREQ(qv::pipelineName(call.pipeline), qv::pipelineName(c.expected));
      const RenderSettings& rs = call.settings;
      EXPECT_EQ(rs.frameWidth, 1920);
      EXPECT_EQ(rs.frameHeight, 1080);
      EXPECT_EQ(rs.sourceWidth, c.sizes[0]);
      EXPECT_EQ(rs.sourceHeight, c.sizes[1]);
      EXPECT_EQ(rs.targetWidth, c.sizes[2]);
      EXPECT_EQ(rs.targetHeight, c.sizes[3]);
      EXPECT_EQ(rs.sourceWidthOffset, 0.5f);
      EXPECT_EQ(rs.targetWidthOffset, 0.5f);
      EXPECT_TRUE(differingFields(rs, calls[0].settings).empty());
    }

    // A host with change actions: one instance, packed images, the user's
    // edits and the reaction's writes.
    auto instance = plugin.instance();
    for (const auto& [name, value] : c.edits) {
      const OfxStatus status = instance->userEdit(name, {value});
      ASSERT_TRUE(status == kOfxStatOK || status == kOfxStatReplyDefault) << qv::host::statusName(status);
    }
    for (const auto& [name, value] : c.reactionWrites) instance->param(name).setStatic({value});
    auto source = std::make_shared<HostImage>(frame);
    source->fill(sourceValue);
    auto output = std::make_shared<HostImage>(frame);
    instance->clip("Source")->setImage(source);
    instance->clip("Source")->setConnected(true);
    instance->clip("Output")->setImage(output);
    ASSERT_EQ(instance->render(frame), kOfxStatOK);
    const std::vector<PipelineCall> ordinary = plugin.takeCalls();
    ASSERT_EQ(ordinary.size(), 1u);
    EXPECT_EQ(ordinary[0].pipeline, c.expected);
    EXPECT_EQ(differingFields(ordinary[0].settings, calls[0].settings), std::vector<std::string>{});

    // The same frame written back into the top-down image.
    const MltFilter::Frame& last = frames.back();
    for (int y = frame.y1; y < frame.y2; ++y)
      ASSERT_EQ(std::memcmp(&last.output->at(0, y, 0), &output->at(0, y, 0), 1920 * 4 * sizeof(float)), 0) << y;
  }
}


// ---- Through the strict model, and through a host with change actions

using Source = std::function<float(int x, int y, int c)>;
// Parameter name and value as MLT's property text, in the order a user
// would edit them in a host with change actions.
using Edits = std::vector<std::pair<std::string, std::string>>;

// A frame of varied colours, every value above 0.
float colours(int x, int y, int c) {
  const float u = float(x % 37) / 37.0f, v = float(y % 23) / 23.0f;
  switch (c) {
    case 0: return 0.08f + 0.8f * u;
    case 1: return 0.08f + 0.8f * v;
    case 2: return 0.08f + 0.4f * (u + v) * (1.0f - 0.5f * u);
    default: return 1.0f;
  }
}

struct Rendered {
  OfxStatus status = kOfxStatFailed;
  std::vector<Pipeline> pipelines;
  std::vector<RenderSettings> records;
  std::vector<float> pixels;  // x fastest, then channel-interleaved, rows bottom up
};

std::vector<float> pixelsOf(const HostImage& image) {
  const OfxRectI& b = image.bounds();
  std::vector<float> pixels;
  for (int y = b.y1; y < b.y2; ++y)
    for (int x = b.x1; x < b.x2; ++x)
      for (int c = 0; c < image.componentCount(); ++c) pixels.push_back(image.at(x, y, c));
  return pixels;
}

void takeCalls(LinkedPlugin& plugin, Rendered& r) {
  for (const PipelineCall& call : plugin.takeCalls()) {
    r.pipelines.push_back(call.pipeline);
    r.records.push_back(call.settings);
  }
}

// One frame as MLT renders it, the edits set as filter properties.
Rendered throughMlt(const OfxRectI& frame, const Edits& edits, const Source& source = colours) {
  LinkedPlugin plugin{mltHostOptions()};
  MltFilter mlt(plugin.plugin(), frame);
  for (const auto& [name, value] : edits) mlt.set(name, value);
  const MltFilter::Frame f = mlt.render(0.0, source);
  Rendered r;
  r.status = f.status;
  if (f.output) r.pixels = pixelsOf(*f.output);
  takeCalls(plugin, r);
  return r;
}

// A property's text as a parameter's value (a choice's label to its index).
std::vector<double> valueOf(qv::host::Param& p, const std::string& text) {
  if (p.type() == kOfxParamTypeChoice) {
    const std::vector<std::string> options = p.props().strings(kOfxParamPropChoiceOption);
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i] == text) return {double(i)};
    throw std::invalid_argument(p.name() + " has no option " + text);
  }
  std::vector<double> values;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t used = 0;
    values.push_back(std::stod(text.substr(at), &used));
    at += used;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return values;
}

// A parameter's value as a property's text, exactly.
std::string textOf(qv::host::Param& p, const std::vector<double>& value) {
  if (p.type() == kOfxParamTypeChoice) return p.props().strings(kOfxParamPropChoiceOption).at(std::size_t(value.at(0)));
  std::string text;
  for (double v : value) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", v);
    text += (text.empty() ? "" : " ") + std::string(number);
  }
  return text;
}

// The instance a host with change actions (Natron) leaves after the edits,
// each sent as a user's edit, so that the reactions run.
void editAsUser(qv::host::Instance& instance, const Edits& edits) {
  for (const auto& [name, text] : edits) {
    const OfxStatus status = instance.userEdit(name, valueOf(instance.param(name), text));
    ASSERT_TRUE(status == kOfxStatOK || status == kOfxStatReplyDefault) << name << " " << qv::host::statusName(status);
  }
}

Rendered renderPacked(LinkedPlugin& plugin, qv::host::Instance& instance, const OfxRectI& frame,
                      const Source& source) {
  auto input = std::make_shared<HostImage>(frame);
  input->fill(source);
  auto output = std::make_shared<HostImage>(frame);
  instance.clip("Source")->setImage(input);
  instance.clip("Source")->setConnected(true);
  instance.clip("Output")->setImage(output);
  Rendered r;
  r.status = instance.render(frame);
  r.pixels = pixelsOf(*output);
  takeCalls(plugin, r);
  return r;
}

// One frame in Natron after the edits.
Rendered throughNatron(const OfxRectI& frame, const Edits& edits, const Source& source = colours) {
  LinkedPlugin plugin;
  auto instance = plugin.instance();
  editAsUser(*instance, edits);
  return renderPacked(plugin, *instance, frame, source);
}

// The strict model: an MLT host only, only what the description offers,
// and the plug-in offers there every value but its internal state.
TEST(MltHost, OnlyWhatTheDescriptionOffersCanBeSet) {
  const OfxRectI frame{0, 0, 32, 24};
  {
    LinkedPlugin natron;
    EXPECT_THROW(MltFilter(natron.plugin(), frame), std::invalid_argument);
    // Natron is described the page's visibility: the size fields and the
    // print-stock state start secret.
    auto* descriptor = natron.plugin().contextDescriptor(kOfxImageEffectContextFilter);
    for (const char* name : {"TargetWidth", "SpatialEnhancement", "PrintGammaRed"})
      EXPECT_EQ(descriptor->params().find(name)->props().getInt(kOfxParamPropSecret), 1) << name;
  }
  LinkedPlugin plugin{mltHostOptions()};
  MltFilter mlt(plugin.plugin(), frame);
  std::set<std::string> everyValue;
  for (const qv::schema::Param& p : qv::schema::params())
    if (p.holdsValue() && !p.internal) everyValue.insert(p.name);
  EXPECT_EQ(mlt.offered(), everyValue);

  const std::pair<const char*, const char*> refused[] = {
      {"SrcClipChanged", "1"},  // internal state, described secret
      {"NoSuchParameter", "1"},
      {"ResetVozo", "1"},  // a push button holds no value
  };
  for (const auto& [name, value] : refused) {
    SCOPED_TRACE(name);
    mlt.clear();
    mlt.set("Exposure", "0.1");
    mlt.set(name, value);
    EXPECT_THROW(mlt.render(0.0, colours), std::invalid_argument);
  }
  EXPECT_TRUE(plugin.takeCalls().empty());
  mlt.clear();
  mlt.set("Exposure", "0.1");
  EXPECT_EQ(mlt.render(0.0, colours).status, kOfxStatOK);
  EXPECT_EQ(plugin.takeCalls().size(), 1u);
}

// The box of the pixels that are not padding (all four channels 0).
struct Box {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const Box& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};
Box pictureBox(const std::vector<float>& pixels, int width, int height) {
  Box b{width, height, 0, 0};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float* p = &pixels[(std::size_t(y) * width + x) * 4];
      if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f && p[3] == 0.0f) continue;
      b = {std::min(b.x1, x), std::min(b.y1, y), std::max(b.x2, x + 1), std::max(b.y2, y + 1)};
    }
  return b;
}

// OutResolution=Custom Size with its sizes (and offsets) gives the target
// box in the frame, padded around, as in Natron.
TEST(MltHost, CustomSizeGivesItsBox) {
  struct Case {
    const char* name;
    Edits edits;
    Box box;  // rows from the bottom
  };
  const Case cases[] = {
      {"centred",
       {{"OutResolution", "Custom Size"}, {"TargetWidth", "1000"}, {"TargetHeight", "500"}},
       {460, 290, 1460, 790}},
      // Pan 0.2 and Tilt 0.9 place the target 80% of the spare width from
      // the left and 10% of the spare height from the bottom.
      {"a custom region, the target placed by its offsets",
       {{"InResolution", "Custom Size"},
        {"SourceWidth", "1600"},
        {"SourceHeight", "900"},
        {"SourceWidthOffset", "0.25"},
        {"SourceHeightOffset", "0.75"},
        {"OutResolution", "Custom Size"},
        {"TargetWidth", "1000"},
        {"TargetHeight", "500"},
        {"TargetWidthOffset", "0.2"},
        {"TargetHeightOffset", "0.9"}},
       {736, 58, 1736, 558}},
  };
  const OfxRectI frame{0, 0, 1920, 1080};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rendered mlt = throughMlt(frame, c.edits);
    ASSERT_EQ(mlt.status, kOfxStatOK);
    ASSERT_EQ(mlt.pipelines, std::vector<Pipeline>{Pipeline::Downscale});
    EXPECT_EQ(mlt.records[0].targetWidth, 1000);
    EXPECT_EQ(mlt.records[0].targetHeight, 500);
    const Box box = pictureBox(mlt.pixels, 1920, 1080);
    EXPECT_TRUE(box == c.box) << box.x1 << "," << box.y1 << " " << box.x2 << "," << box.y2;

    const Rendered natron = throughNatron(frame, c.edits);
    ASSERT_EQ(natron.status, kOfxStatOK);
    EXPECT_EQ(natron.pipelines, mlt.pipelines);
    EXPECT_TRUE(natron.pixels == mlt.pixels);
  }
}

// Each of the seven pipelines is reached by the filter's properties alone
// and renders the image that the same edits give in Natron.
TEST(MltHost, EveryPipelineIsReachedAndRenders) {
  struct Case {
    Pipeline pipeline;
    Edits edits;
  };
  const Case cases[] = {
      {Pipeline::SameSize, {{"Exposure", "0.1"}}},
      {Pipeline::SameSizeGrain, {{"GrainBypass", "0"}, {"SizeRed", "2"}, {"SizeGreen", "2"}, {"SizeBlue", "2"}}},
      {Pipeline::SameSizeTextures,
       {{"SpatialEnhancement", "Textures & Details"}, {"HorizontalEnhancer", "6"}, {"VerticalEnhancer", "1"}}},
      {Pipeline::SameSizeDetails,
       {{"SpatialEnhancer", "Details only"}, {"HorizontalDetails", "2"}, {"VerticalDetails", "7"}}},
      {Pipeline::Downscale, {{"OutResolution", "Custom Size"}, {"TargetWidth", "40"}, {"TargetHeight", "30"}}},
      {Pipeline::Upscale,
       {{"InResolution", "Custom Size"}, {"SourceWidth", "32"}, {"SourceHeight", "24"}, {"SourceWidthOffset", "0.25"}}},
      {Pipeline::UpscaleDetails,
       {{"InResolution", "Custom Size"},
        {"SourceWidth", "32"},
        {"SourceHeight", "24"},
        {"SpatialEnhancement", "Details only"},
        {"HorizontalEnhancer", "5"},
        {"VerticalEnhancer", "2"}}},
  };
  const OfxRectI frame{0, 0, 64, 48};
  const std::vector<float> source = [&] {
    HostImage image(frame);
    image.fill(colours);
    return pixelsOf(image);
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::pipelineName(c.pipeline));
    const Rendered mlt = throughMlt(frame, c.edits);
    ASSERT_EQ(mlt.status, kOfxStatOK);
    EXPECT_EQ(mlt.pipelines, std::vector<Pipeline>{c.pipeline});
    EXPECT_TRUE(mlt.pixels != source);
    const Rendered natron = throughNatron(frame, c.edits);
    ASSERT_EQ(natron.status, kOfxStatOK);
    EXPECT_EQ(natron.pipelines, mlt.pipelines);
    EXPECT_TRUE(natron.pixels == mlt.pixels);
  }
}

// Camera and print stock presets and linked masters, chosen in Natron, write
// values (the print stock's among them, which Natron keeps secret); set by
// hand as MLT properties they give the same image. The choices alone do not.
TEST(MltHost, PresetValuesSetByHandGiveThePresetsImage) {
  const Edits presets = {
      {"InputGamut", "Cineon"},
      {"VozoBypass", "0"},
      {"CameraStock", "Fuji-8543, 160T. Ver-A"},
      {"PrintDisplayBypass", "0"},
      {"PrintProfile", "EK-2383, D65. Ver-A"},
      {"LabSilverRGB", "0.6"},   // a linked master: its channels move
      {"VozoDminRGB", "0.45"},
  };
  const OfxRectI frame{0, 0, 48, 32};
  Edits written;  // every value the edits and their reactions changed
  Rendered natron;
  {
    LinkedPlugin plugin;
    auto untouched = plugin.instance();
    auto instance = plugin.instance();
    editAsUser(*instance, presets);
    for (const auto& p : instance->params().params()) {
      if (!p->holdsValue() || p->type() == kOfxParamTypeString) continue;
      const std::vector<double> value = p->value(0.0);
      if (value != untouched->param(p->name()).value(0.0)) written.emplace_back(p->name(), textOf(*p, value));
    }
    untouched.reset();
    natron = renderPacked(plugin, *instance, frame, colours);
  }
  ASSERT_EQ(natron.status, kOfxStatOK);
  ASSERT_EQ(natron.pipelines, std::vector<Pipeline>{Pipeline::SameSize});
  std::set<std::string> names;
  for (const auto& w : written) names.insert(w.first);
  for (const char* name : {"CameraStock", "SaturationRed", "VozoToeRed", "PrintProfile", "PrintGammaRed",
                           "PrintRefineTwoSatHue", "PrintCurveShadowRed", "LabSilverRed", "VozoDminBlue"})
    EXPECT_TRUE(names.count(name)) << name << " was not written";

  const Rendered mlt = throughMlt(frame, written);
  ASSERT_EQ(mlt.status, kOfxStatOK);
  EXPECT_EQ(mlt.pipelines, natron.pipelines);
  EXPECT_TRUE(mlt.pixels == natron.pixels);

  const Rendered choicesOnly = throughMlt(frame, presets);
  ASSERT_EQ(choicesOnly.status, kOfxStatOK);
  EXPECT_TRUE(choicesOnly.pixels != natron.pixels);
}

// MLT reads a colour property at 8 bits a channel, and blank-separated
// numbers as black. None of the plug-in's colours (its 19 swatches, which act
// through the values their reactions write) is rendered: set in MLT, they
// leave the image as it is.
TEST(MltHost, ColoursAreReadAsMltReadsThemAndRenderNothing) {
  const std::pair<const char*, std::vector<double>> colours[] = {
      {"#3366cc", {0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0, 1.0}},
      {"#803366cc", {0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0, 0x80 / 255.0}},
      {"0x3366cc80", {0x33 / 255.0, 0x66 / 255.0, 0xcc / 255.0, 0x80 / 255.0}},
      {"white", {1.0, 1.0, 1.0, 1.0}},
      {"red", {1.0, 0.0, 0.0, 1.0}},
      {"255", {0.0, 0.0, 0.0, 1.0}},
      {"0.2 0.4 0.6", {0.0, 0.0, 0.0, 0.0}},
  };
  for (const auto& [text, rgba] : colours) EXPECT_EQ(qv::host::mltColour(text), rgba) << text;

  const Edits active = {{"VozoBypass", "0"},          {"CameraStock", "EK-5219, 500T. Ver-A"},
                        {"ColorCorrection", "Hue"},   {"ColorRefine", "Two"},
                        {"ToneCurves", "Toe"},        {"LableachBypass", "1"}};
  Edits withSwatches = active;
  for (const qv::schema::Param& p : qv::schema::params())
    if (p.kind == qv::schema::Kind::RGB) withSwatches.emplace_back(p.name, "#ff3300");
  EXPECT_EQ(withSwatches.size() - active.size(), 19u);
  const OfxRectI frame{0, 0, 32, 24};
  const Rendered plain = throughMlt(frame, active);
  const Rendered swatched = throughMlt(frame, withSwatches);
  ASSERT_EQ(plain.status, kOfxStatOK);
  ASSERT_EQ(swatched.status, kOfxStatOK);
  EXPECT_TRUE(swatched.pixels == plain.pixels);
}

// The filter properties quorvelin-render --properties prints for the edits.
Edits propertyList(const Edits& edits) {
  LinkedPlugin plugin;
  auto instance = plugin.instance();
  std::vector<std::pair<std::string, std::vector<double>>> values;
  for (const auto& [name, text] : edits) values.emplace_back(name, valueOf(instance->param(name), text));
  return qv::host::editForMlt(*instance, values);
}

// How far two images are apart: the values that differ, and the largest
// difference relative to the larger value.
std::string apart(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::size_t differing = 0;
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++differing;
    largest = std::max(largest, std::abs(double(a[i]) - b[i]) / std::max(std::abs(double(a[i])), std::abs(double(b[i]))));
  }
  return std::to_string(differing) + " of " + std::to_string(a.size()) + " values differ, by up to " +
         std::to_string(100.0 * largest) + " %";
}

// A preset's list applied over an earlier one in the same filter (a user
// switching stocks) gives the image the switch gives in Natron, which is
// the second preset's own: the list holds every value the second preset
// writes, those equal to a fresh instance's among them.
TEST(MltHost, APresetListAppliedOverAnotherGivesItsImage) {
  struct Case {
    const char* name;
    Edits first, second;
    bool sanitized = false;  // run under the sanitizers too
  };
  const Case cases[] = {
      {"camera stock to camera stock",
       {{"VozoBypass", "0"}, {"CameraStock", "Fuji-8543, 160T. Ver-A"}},
       {{"VozoBypass", "0"}, {"CameraStock", "EK-5219, 500T. Ver-A"}},
       true},
      {"camera stock to none",
       {{"VozoBypass", "0"}, {"CameraStock", "Agfa XT 125, 125T. Ver-A"}},
       {{"VozoBypass", "0"}, {"CameraStock", "None"}}},
      {"print stock to print stock",
       {{"PrintDisplayBypass", "0"}, {"PrintProfile", "EK-2383, D65. Ver-A"}},
       {{"PrintDisplayBypass", "0"}, {"PrintProfile", "EK-2393, D65. Ver-A"}}},
      {"print stock to custom",
       {{"PrintDisplayBypass", "0"}, {"PrintProfile", "Fuji-XD, D55. Ver-A"}},
       {{"PrintDisplayBypass", "0"}, {"PrintProfile", "Custom"}},
       true},
      {"the lab bleach on to off",
       {{"VozoBypass", "0"}, {"CameraStock", "EK-5207, 250D. Ver-A"}, {"LableachBypass", "1"}},
       {{"VozoBypass", "0"}, {"CameraStock", "EK-5207, 250D. Ver-A"}, {"LableachBypass", "0"}}},
      {"the print bleach on to off",
       {{"PrintDisplayBypass", "0"}, {"PrintProfile", "EK-2393, D65. Ver-A"}, {"Bleach", "1"}},
       {{"PrintDisplayBypass", "0"}, {"PrintProfile", "EK-2393, D65. Ver-A"}, {"Bleach", "0"}}},
      {"a linked master back to its default",
       {{"VozoBypass", "0"}, {"LabSilverRGB", "0.6"}},
       {{"VozoBypass", "0"}, {"LabSilverRGB", "0.5"}}},
      {"a custom source region to the timeline's",
       {{"InResolution", "Custom Size"}, {"SourceWidth", "32"}, {"SourceHeight", "24"}, {"SourceWidthOffset", "0.25"}},
       {{"InResolution", "Timeline"}},
       true},
  };
  const OfxRectI frame{0, 0, 48, 32};
  for (const Case& c : cases) {
    if (kSanitized && !c.sanitized) continue;
    SCOPED_TRACE(c.name);
    Edits lists = propertyList(c.first);
    for (const auto& property : propertyList(c.second)) lists.push_back(property);
    const Rendered mlt = throughMlt(frame, lists);
    ASSERT_EQ(mlt.status, kOfxStatOK);

    Edits switched = c.first;
    switched.insert(switched.end(), c.second.begin(), c.second.end());
    const Rendered natron = throughNatron(frame, switched);
    ASSERT_EQ(natron.status, kOfxStatOK);
    const Rendered second = throughNatron(frame, c.second);
    ASSERT_EQ(second.status, kOfxStatOK);
    EXPECT_TRUE(natron.pixels == second.pixels) << apart(natron.pixels, second.pixels);
    EXPECT_EQ(mlt.pipelines, natron.pipelines);
    EXPECT_TRUE(mlt.pixels == natron.pixels) << apart(mlt.pixels, natron.pixels);
  }
}

// ---- A Look file through quorvelin-render --properties --look

// A folder of the test's own for Look files, removed with it.
class LookFolder {
 public:
  LookFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvelin-mlt-look-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for Looks");
    path_ = pattern;
  }
  ~LookFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The Look a user saves in Natron after the edits (Save Look, its dialog
// answering `path`).
void saveLook(const Edits& edits, const std::string& path) {
  LinkedPlugin plugin;
  auto instance = plugin.instance();
  editAsUser(*instance, edits);
  setenv("QUORVELIN_DIALOG_SCRIPT", ("save:path:" + path).c_str(), 1);
  const OfxStatus status = instance->userEdit("SaveLooks", {1.0});
  unsetenv("QUORVELIN_DIALOG_SCRIPT");
  ASSERT_TRUE(status == kOfxStatOK || status == kOfxStatReplyDefault) << qv::host::statusName(status);
  ASSERT_TRUE(std::filesystem::exists(path)) << "the Look was not saved";
}

// The values of parameters as the host holds them.
std::vector<std::vector<double>> valuesOf(qv::host::Instance& instance) {
  std::vector<std::vector<double>> values;
  for (const auto& p : instance.params().params())
    if (p->holdsValue()) values.push_back(p->staticValue());
  return values;
}

// What quorvelin-render --properties --look `path` prints with the edits
// after it.
Edits lookPropertyList(const std::string& path, const Edits& after) {
  LinkedPlugin plugin;
  auto instance = plugin.instance();
  std::vector<std::pair<std::string, std::vector<double>>> values;
  for (const auto& [name, text] : after) values.emplace_back(name, valueOf(instance->param(name), text));
  return qv::host::editForMlt(
      *instance, [&](qv::host::Instance& i) { qv::render::loadLook(i, path); }, values);
}

// One frame in Natron: the edits before, the Look loaded with the Load Look
// button, the edits after it.
Rendered lookThroughNatron(const OfxRectI& frame, const Edits& before, const std::string& path, const Edits& after) {
  LinkedPlugin plugin;
  auto instance = plugin.instance();
  editAsUser(*instance, before);
  qv::render::loadLook(*instance, path);
  editAsUser(*instance, after);
  return renderPacked(plugin, *instance, frame, colours);
}

// A Look's list (the Look loaded, then the edits after it) applied over
// another stock's list in the same filter gives the image of the Look
// loaded over that stock in Natron, which is the Look's own: the list
// holds every value the load writes beyond the Look's own lines (the print
// stock's state, the masters), which the Look's lines set by hand lack.
TEST(MltHost, ALooksListAppliedOverAnotherStocksGivesTheLoadedLooksImage) {
  struct Case {
    const char* name;
    Edits saved;   // in Natron before Save Look
    Edits first;   // the other stock's, whose list the filter holds first
    Edits after;   // after the Look, as --look FILE Name=value
    bool sanitized = false;  // run under the sanitizers too
  };
  const Case cases[] = {
      {"camera and print stocks over others",
       {{"VozoBypass", "0"}, {"CameraStock", "EK-5219, 500T. Ver-A"}, {"PrintDisplayBypass", "0"},
        {"PrintProfile", "EK-2383, D65. Ver-A"}},
       {{"VozoBypass", "0"}, {"CameraStock", "Fuji-8543, 160T. Ver-A"}, {"PrintDisplayBypass", "0"},
        {"PrintProfile", "Fuji-XD, D55. Ver-A"}},
       {},
       true},
      {"a camera stock with the lab bleach over a print stock with its bleach",
       {{"VozoBypass", "0"}, {"CameraStock", "EK-5207, 250D. Ver-A"}, {"LableachBypass", "1"}},
       {{"PrintDisplayBypass", "0"}, {"PrintProfile", "EK-2393, D65. Ver-A"}, {"Bleach", "1"}},
       {}},
      {"a Cineon Look with halation and a linked master, a stock and exposure after it",
       {{"InputGamut", "Cineon"}, {"HalationBypass", "0"}, {"VozoBypass", "0"}, {"LabSilverRGB", "0.6"},
        {"PrintDisplayBypass", "0"}, {"PrintProfile", "Fuji-DI, D55. Ver-A"}},
       {{"VozoBypass", "0"}, {"CameraStock", "EK-5219, 500T. Ver-A"}},
       {{"Exposure", "0.1"}, {"CameraStock", "Agfa XT 125, 125T. Ver-A"}}},
      {"an upscale with details over a downscale",
       {{"InResolution", "Custom Size"}, {"SourceWidth", "32"}, {"SourceHeight", "24"},
        {"SpatialEnhancement", "Details only"}, {"HorizontalEnhancer", "5"}},
       {{"OutResolution", "Custom Size"}, {"TargetWidth", "40"}, {"TargetHeight", "30"}},
       {},
       true},
  };
  const OfxRectI frame{0, 0, 48, 32};
  const LookFolder folder;
  int n = 0;
  for (const Case& c : cases) {
    if (kSanitized && !c.sanitized) continue;
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("look" + std::to_string(++n) + ".prm");
    saveLook(c.saved, path);
    if (testing::Test::HasFatalFailure()) return;

    const Edits look = lookPropertyList(path, c.after);
    Edits lists = propertyList(c.first);
    lists.insert(lists.end(), look.begin(), look.end());
    const Rendered mlt = throughMlt(frame, lists);
    ASSERT_EQ(mlt.status, kOfxStatOK);

    const Rendered natron = lookThroughNatron(frame, c.first, path, c.after);
    ASSERT_EQ(natron.status, kOfxStatOK);
    const Rendered own = lookThroughNatron(frame, {}, path, c.after);
    ASSERT_EQ(own.status, kOfxStatOK);
    EXPECT_TRUE(natron.pixels == own.pixels) << apart(natron.pixels, own.pixels);
    EXPECT_EQ(mlt.pipelines, natron.pipelines);
    EXPECT_TRUE(mlt.pixels == natron.pixels) << apart(mlt.pixels, natron.pixels);

    // The Look's own lines alone, set by hand over the other stock's list,
    // miss what the load writes beyond them.
    if (n == 1) {
      Edits lines = propertyList(c.first);
      for (const auto& [name, value] : look)
        if (qv::interaction::findLookLine(name) != 0) lines.emplace_back(name, value);
      EXPECT_LT(lines.size(), lists.size());
      const Rendered byLines = throughMlt(frame, lines);
      ASSERT_EQ(byLines.status, kOfxStatOK);
      EXPECT_FALSE(byLines.pixels == natron.pixels) << "the Look's lines alone gave the Look's image";
    }
  }
}

// A Look the loader rejects (one cut short, one whose label is damaged) or
// cannot open gives the load's own message and lists nothing; the instance
// keeps every value.
TEST(MltHost, ADamagedLookGivesTheLoadsErrorAndListsNothing) {
  const LookFolder folder;
  const std::string saved = folder.file("whole.prm");
  saveLook({{"VozoBypass", "0"}, {"CameraStock", "EK-5219, 500T. Ver-A"}}, saved);
  if (testing::Test::HasFatalFailure()) return;
  std::vector<std::string> lines;
  {
    std::ifstream in(saved);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), std::size_t(qv::interaction::kLookLineCount));
  auto write = [&](const std::string& name, std::vector<std::string> text) {
    std::ofstream out(folder.file(name));
    for (const std::string& line : text) out << line << "\n";
    return folder.file(name);
  };
  std::vector<std::string> cut(lines.begin(), lines.begin() + 200);
  std::vector<std::string> relabelled = lines;
  relabelled[44][3] = '#';  // the camera stock's label
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"cut after line 200", write("cut.prm", cut),
       qv::interaction::lookRejectedMessage(qv::interaction::lookLine(201))},
      {"a damaged label", write("relabelled.prm", relabelled),
       qv::interaction::lookRejectedMessage(qv::interaction::lookLine(45))},
      {"no file", folder.file("absent.prm"),
       "Quorvelin : Unable to open Look file. Check file and folder permissions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkedPlugin plugin;
    auto instance = plugin.instance();
    const auto before = valuesOf(*instance);
    std::string error;
    qv::host::MltProperties listed;
    try {
      listed = qv::host::editForMlt(
          *instance, [&](qv::host::Instance& i) { qv::render::loadLook(i, c.path); }, {{"Exposure", {0.1}}});
    } catch (const qv::render::LookError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(valuesOf(*instance) == before) << "the edits after a rejected Look were sent";
  }
}

// ---- The README's MLT lines, so that they cannot drift from the plug-in

// The "MLT" part of the README's "Using it in a host".
std::string readmeMltPart() {
  std::ifstream in(QUORVELIN_SOURCE_DIR "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const std::size_t from = readme.find("- **MLT ");
  const std::size_t to = readme.find("\n## ", from);
  if (from == std::string::npos || to == std::string::npos) return std::string();
  return readme.substr(from, to - from);
}

// The commands in backquotes that start with `start`, each on one line.
std::vector<std::string> commandsStarting(const std::string& part, const std::string& start) {
  std::vector<std::string> commands;
  for (std::size_t at = part.find('`'); at != std::string::npos; at = part.find('`', at + 1)) {
    const std::size_t end = part.find('`', at + 1);
    if (end == std::string::npos) break;
    const std::string code = part.substr(at + 1, end - at - 1);
    if (code.compare(0, start.size(), start) == 0) commands.push_back(code);
    at = end;
  }
  return commands;
}

// A command's words as a shell splits them: blanks apart, double quotes
// grouping and removed.
std::vector<std::string> shellWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Name=value words as edits.
Edits editsOf(const std::vector<std::string>& words) {
  Edits edits;
  for (const std::string& w : words) {
    const std::size_t eq = w.find('=');
    if (eq == std::string::npos) throw std::invalid_argument("not Name=value: " + w);
    edits.emplace_back(w.substr(0, eq), w.substr(eq + 1));
  }
  return edits;
}

// Every melt line of the README names an output, sets only what the plug-in
// offers, and renders through MLT the image the same edits give in Natron,
// in the pipeline and picture box the README gives it. Each renders a frame
// only as large as its sizes need. The list quorvelin-render --properties
// prints for the README's edits goes in where the line reads it, and so
// does the list of its Look line.
TEST(MltHost, TheReadmesLinesRenderAsTheReadmeSays) {
  const std::string part = readmeMltPart();
  ASSERT_FALSE(part.empty());
  const std::string filter = "-filter openfx.com.quorvelin.Quorvelin ";
  const std::string output = " -consumer avformat:out.mov ";
  const std::string lookWord = "${look[@]}";

  std::vector<std::string> renders, lookLoads;
  for (const std::string& command : commandsStarting(part, "quorvelin-render --properties "))
    if (command.find(" > look.txt") != std::string::npos)
      (command.find(" --look ") == std::string::npos ? renders : lookLoads).push_back(command);
  ASSERT_EQ(renders.size(), 1u);
  const std::string& render = renders[0];
  const std::size_t args = std::string("quorvelin-render --properties ").size();
  const Edits lookEdits = editsOf(shellWords(render.substr(args, render.find(" > look.txt") - args)));
  // The Look file's line: its file, then the edits after it.
  ASSERT_EQ(lookLoads.size(), 1u);
  const std::string& load = lookLoads[0];
  const std::size_t loadArgs = std::string("quorvelin-render --properties --look ").size();
  const std::vector<std::string> loadWords = shellWords(load.substr(loadArgs, load.find(" > look.txt") - loadArgs));
  ASSERT_FALSE(loadWords.empty());
  const Edits afterLook = editsOf(std::vector<std::string>(loadWords.begin() + 1, loadWords.end()));

  struct Expected {
    std::vector<std::string> words;  // the filter's words, as the README has them
    OfxRectI frame;
    Pipeline pipeline;
    Box box;  // rows from the bottom; empty: the whole frame
    bool heavy = false;  // not rendered under the sanitizers
  };
  const Expected expected[] = {
      {{"OutResolution=Custom Size", "TargetWidth=1000", "TargetHeight=500"},
       {0, 0, 1040, 520},
       Pipeline::Downscale,
       {20, 10, 1020, 510}},
      // Near the top right corner: the target offsets count from the right
      // and the top.
      {{"OutResolution=Custom Size", "TargetWidth=1000", "TargetHeight=500", "TargetWidthOffset=0.1",
        "TargetHeightOffset=0.1"},
       {0, 0, 1040, 520},
       Pipeline::Downscale,
       {36, 18, 1036, 518}},
      {{"SpatialEnhancement=Details only", "HorizontalEnhancer=5", "VerticalEnhancer=2"},
       {0, 0, 96, 54},
       Pipeline::SameSizeDetails,
       {}},
      {{"InResolution=Custom Size", "SourceWidth=1280", "SourceHeight=720", "SpatialEnhancement=Details only",
        "HorizontalEnhancer=5", "VerticalEnhancer=2"},
       {0, 0, 1296, 736},
       Pipeline::UpscaleDetails,
       {},
       true},
      {{lookWord}, {0, 0, 96, 54}, Pipeline::SameSize, {}},
  };
  std::vector<std::vector<std::string>> listed;
  for (const Expected& e : expected) listed.push_back(e.words);

  std::vector<std::vector<std::string>> found;
  for (const std::string& line : commandsStarting(part, "melt ")) found.push_back(shellWords(line));
  for (const std::string& line : commandsStarting(part, "mapfile -t look < look.txt; melt "))
    found.push_back(shellWords(line.substr(line.find("melt "))));
  for (const std::vector<std::string>& words : found) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    SCOPED_TRACE(line);
    // melt clip.mp4 -filter openfx.com.quorvelin.Quorvelin WORDS -consumer avformat:out.mov ...
    ASSERT_EQ(line.find("melt clip.mp4 " + filter), 0u);
    ASSERT_NE(line.find(output), std::string::npos) << "no output";
    const std::vector<std::string> filterWords(words.begin() + 4, std::find(words.begin(), words.end(), "-consumer"));
    const auto entry = std::find(listed.begin(), listed.end(), filterWords);
    ASSERT_NE(entry, listed.end()) << "a line the test does not know";
    const Expected& e = expected[entry - listed.begin()];
    entry->clear();  // found
    if (kSanitized && e.heavy) continue;

    const bool look = filterWords == std::vector<std::string>{lookWord};
    const Edits edits = look ? lookEdits : editsOf(filterWords);
    const Rendered mlt = throughMlt(e.frame, look ? propertyList(lookEdits) : edits);
    ASSERT_EQ(mlt.status, kOfxStatOK);
    EXPECT_EQ(mlt.pipelines, std::vector<Pipeline>{e.pipeline});
    const Box whole{0, 0, e.frame.x2, e.frame.y2};
    const Box box = pictureBox(mlt.pixels, e.frame.x2, e.frame.y2);
    EXPECT_TRUE(box == (e.box == Box{} ? whole : e.box)) << box.x1 << "," << box.y1 << " " << box.x2 << "," << box.y2;
    const Rendered natron = throughNatron(e.frame, edits);
    ASSERT_EQ(natron.status, kOfxStatOK);
    EXPECT_TRUE(mlt.pixels == natron.pixels) << apart(mlt.pixels, natron.pixels);
  }
  for (const std::vector<std::string>& missing : listed)
    if (!missing.empty()) ADD_FAILURE() << "the README has no melt line with " << ::testing::PrintToString(missing);

  // The Look file's list, set as the melt line sets the other one, gives
  // the Look loaded in Natron with the edits after it; a Look saved in
  // Natron with the other line's edits stands for the README's file.
  SCOPED_TRACE(load);
  const LookFolder folder;
  const std::string path = folder.file(loadWords[0]);
  saveLook(lookEdits, path);
  if (testing::Test::HasFatalFailure()) return;
  const OfxRectI frame{0, 0, 96, 54};
  const Rendered mlt = throughMlt(frame, lookPropertyList(path, afterLook));
  ASSERT_EQ(mlt.status, kOfxStatOK);
  const Rendered natron = lookThroughNatron(frame, {}, path, afterLook);
  ASSERT_EQ(natron.status, kOfxStatOK);
  EXPECT_TRUE(mlt.pixels == natron.pixels) << apart(mlt.pixels, natron.pixels);
}

}  // namespace
