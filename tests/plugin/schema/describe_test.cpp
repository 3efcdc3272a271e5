// The description a host receives, read back through the test host: the
// clips, the page and every group and parameter as the table gives them, the
// same in both contexts, with the GPU choice built from the GPU list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gpus.h"
#include "ofx/ofxsCore.h"
#include "ofx/ofxsImageEffect.h"
#include "plugin/schema/describe.h"
#include "plugin/schema/gpu_choice.h"
#include "plugin/schema/table.h"
#include "platform/ofx/host/host.h"
#include "tests/support/subprocess.h"

// Describes a small test plug-in to a test host and compares what the host received with the
// parameter table. The Described fixture stores a GPU list in a global, then drives the registered
// factory through load, describe and both contexts; the factory reads that global when the host
// asks for a description, so the list has to be in place first. The tests then look at the host's
// property sets in two ways: the values held, and the log of sets the plug-in made, which tells a
// value it set from a host default. Discovered GPUs are checked by running this same binary again
// as a child process.
extern "C" int OfxGetNumberOfPlugins(void);
extern "C" OfxPlugin* OfxGetPlugin(int nth);

namespace qv::schema {
namespace {

constexpr const char* kPluginId = "test.quorvelin.SchemaDescription";
constexpr const char* kFilter = kOfxImageEffectContextFilter;
constexpr const char* kGeneral = kOfxImageEffectContextGeneral;

// A global because the factory is called through the host's actions and has no argument for a
// list. A description reads it once per context, so changing it later does not alter what a host
// was already told.
GpuDeviceInfoList gGpus;      // the list the test plug-in describes with,
bool gUseDiscovered = false;  // or the process's discovered list

// A plug-in whose description in context is the schema's.
class SchemaFactory : public OFX::PluginFactoryHelper<SchemaFactory> {
 public:
  // Registers under an id of the test's own, version 1.0, so that schemaPlugin() can pick it out
  // of the registered plug-ins.
  SchemaFactory() : OFX::PluginFactoryHelper<SchemaFactory>(kPluginId, 1, 0) {}
  void describe(OFX::ImageEffectDescriptor& desc) override {
    desc.setLabel("Schema");
    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedContext(OFX::eContextGeneral);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);
  }
  // The context argument is unnamed and unused; SameInBothContexts checks the result of that. The
  // offer comes from the description of the host that is calling, which is how one factory can
  // answer differently for a background host or for MLT.
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
    const Offer offer = offerFor(OFX::getImageEffectHostDescription());
    schema::describeInContext(desc, gUseDiscovered ? GpuDeviceList() : gGpus, offer);
  }
  // Nothing here gets as far as an instance: the tests stop after the describe actions, so there
  // is none to build.
  OFX::ImageEffect* createInstance(OfxImageEffectHandle, OFX::ContextEnum) override { return nullptr; }
};

// Defined before its registration because objects of one source file are constructed from top to
// bottom: the registration is handed a factory that already exists.
SchemaFactory gFactory;
const OFX::PluginFactoryRegistration gRegistration(gFactory);

// Searches by id text, not by position, since the index depends on what else is registered in the
// binary. Returns null when the id is absent, which Described turns into an exception.
OfxPlugin* schemaPlugin() {
  for (int i = 0; i < OfxGetNumberOfPlugins(); ++i)
    if (std::string(OfxGetPlugin(i)->pluginIdentifier) == kPluginId) return OfxGetPlugin(i);
  return nullptr;
}

using test::gpu;

// Describes the schema plug-in in both contexts with `gpus`.
class Described {
 public:
  // Runs the actions in the order a host would: load, describe, then both contexts. Any answer but
  // kOfxStatOK throws, so a constructed Described has both descriptions ready to read.
  explicit Described(GpuDeviceInfoList gpus, host::HostOptions options = host::HostOptions())
      : host_(std::move(options)) {
    // Must come before the describe actions below, which reach the factory and read this global.
    // In a process that sets gUseDiscovered the list is ignored.
    gGpus = std::move(gpus);
    OfxPlugin* record = schemaPlugin();
    if (!record) throw std::runtime_error("the schema test plug-in is not registered");
    plugin_ = &host_.attach(record);
    require(plugin_->load(), "load");
    require(plugin_->describe(), "describe");
    require(plugin_->describeInContext(kFilter), "describe filter");
    require(plugin_->describeInContext(kGeneral), "describe general");
  }
  ~Described() { plugin_->unload(); }

  // Pass kFilter or kGeneral, the two contexts the constructor described; the pointer is
  // dereferenced without a check.
  host::Effect& context(const char* name) { return *plugin_->contextDescriptor(name); }
  // Throws for a name that was not described, so a mistyped name ends the test with that name in
  // the message. The reference points into the host's data and must not outlive this object.
  host::Param& param(const char* name, const char* ctx = kFilter) {
    host::Param* p = context(ctx).params().find(name);
    if (!p) throw std::runtime_error(std::string("not described: ") + name);
    return *p;
  }

 private:
  // Throws because gtest's fatal assertions cannot be used in a constructor. A
  // kOfxStatReplyDefault answer counts as a failure too, as just kOfxStatOK passes.
  static void require(OfxStatus status, const char* step) {
    if (status != kOfxStatOK) throw std::runtime_error(std::string(step) + ": " + host::statusName(status));
  }
  host::Host host_;
  host::Plugin* plugin_ = nullptr;
};

// What the plug-in set on a property set: property -> the values of its sets, in order.
std::map<std::string, std::vector<std::string>> pluginSets(const host::PropertySet& props) {
  // The log holds reads as well as sets, so reads are dropped. A property missing from the map was
  // never set by the plug-in, even if the host returns a default for it; the wasSet checks rest on
  // this.
  std::map<std::string, std::vector<std::string>> sets;
  for (const host::PropertyCall& c : props.calls())
    if (c.set) sets[c.property].push_back(c.value);
  return sets;
}

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when a Kind is added.
const char* ofxType(Kind kind) {
  switch (kind) {
    case Kind::Group: return kOfxParamTypeGroup;
    case Kind::Double: return kOfxParamTypeDouble;
    case Kind::Int: return kOfxParamTypeInteger;
    case Kind::Choice: return kOfxParamTypeChoice;
    case Kind::RGB: return kOfxParamTypeRGB;
    case Kind::Boolean: return kOfxParamTypeBoolean;
    case Kind::PushButton: return kOfxParamTypePushButton;
  }
  return "";
}

// Gives the options a choice should show: the table's own items, or the GPU options when the table
// marks the choice as filled from the GPU list. Keep gpuChoice alive while the result is in use,
// as its entries are built from c_str() pointers into it.
std::vector<Option> optionsOf(const Param& p, const std::vector<GpuOption>& gpuChoice) {
  std::vector<Option> options;
  if (p.options.fromGpuList) {
    for (const GpuOption& o : gpuChoice) options.push_back({o.label.c_str(), o.hint.c_str()});
  } else {
    options.assign(p.options.items, p.options.items + p.options.count);
  }
  return options;
}

// A choice's hint as the host shows it: its own hint, an empty line, then
// one line per option, "label: option hint".
std::string shownHint(const char* own, const std::vector<Option>& options) {
  // For a hint "Pick" and options A (first) and B (second) this builds "Pick", an empty line, "A:
  // first", "B: second". The newline here and the one that leads the first option make the empty
  // line; no newline follows the last option.
  std::string hint = own;
  hint += "\n";
  for (const Option& o : options) hint += std::string("\n") + o.label + ": " + o.hint;
  return hint;
}

// Compares one described parameter (host::Param) with its table row (the schema's Param). Many
// properties get two checks: wasSet for whether the plug-in set it, and the value held. The value
// alone would not notice a needless set that equals the host's default, nor a missing one.
void expectMatchesTable(host::Param& d, const Param& p, const std::vector<GpuOption>& gpuChoice) {
  SCOPED_TRACE(p.name);
  host::PropertySet& props = d.props();
  const auto sets = pluginSets(props);
  const auto wasSet = [&](const char* property) { return sets.count(property) > 0; };
  EXPECT_EQ(d.type(), ofxType(p.kind));

  // A null label, hint or parent in the table means the property must be left untouched, not set
  // to an empty text.
  EXPECT_EQ(wasSet(kOfxPropLabel), p.label != nullptr);
  if (p.label) EXPECT_EQ(props.getString(kOfxPropLabel), p.label);
  EXPECT_EQ(wasSet(kOfxParamPropHint), p.hint != nullptr);
  if (p.hint) {
    // The log is needed here because the held hint of a choice has grown by its option lines. The
    // first logged set must still be the bare hint from the table; at() throws if the hint was
    // never set.
    EXPECT_EQ(sets.at(kOfxParamPropHint).front(), p.hint);  // set before any option
    if (p.kind == Kind::Choice)
      EXPECT_EQ(props.getString(kOfxParamPropHint), shownHint(p.hint, optionsOf(p, gpuChoice)));
    else
      EXPECT_EQ(props.getString(kOfxParamPropHint), p.hint);
  }
  EXPECT_EQ(wasSet(kOfxParamPropParent), p.parent != nullptr);
  if (p.parent) EXPECT_EQ(props.getString(kOfxParamPropParent), p.parent);

  switch (p.kind) {
    case Kind::Group:
      EXPECT_EQ(props.getInt(kOfxParamPropGroupOpen), p.open ? 1 : 0);
      break;
    case Kind::Double:
    case Kind::Int: {
      // Reads integer properties as double so that both kinds share the comparisons below, which
      // are exact.
      const auto value = [&](const char* property) {
        return p.kind == Kind::Int ? double(props.getInt(property)) : props.getDouble(property);
      };
      EXPECT_EQ(value(kOfxParamPropDefault), p.defaultValue[0]);
      EXPECT_EQ(value(kOfxParamPropMin), p.min);
      EXPECT_EQ(value(kOfxParamPropMax), p.max);
      EXPECT_EQ(value(kOfxParamPropDisplayMin), p.displayMin);
      EXPECT_EQ(value(kOfxParamPropDisplayMax), p.displayMax);
      // Zero digits in the table means the property is not set, and a zero increment is treated
      // the same way.
      EXPECT_EQ(wasSet(kOfxParamPropDigits), p.digits != 0);
      if (p.digits) EXPECT_EQ(props.getInt(kOfxParamPropDigits), p.digits);
      EXPECT_EQ(wasSet(kOfxParamPropIncrement), p.increment != 0.0);
      if (p.increment != 0.0) EXPECT_EQ(props.getDouble(kOfxParamPropIncrement), p.increment);
      break;
    }
    case Kind::Choice: {
      EXPECT_EQ(props.getInt(kOfxParamPropDefault), p.defaultValue[0]);
      std::vector<std::string> labels;
      // Labels are compared as a whole list, so a missing, extra or reordered option fails. Order
      // matters because the default is an index into it.
      for (const Option& o : optionsOf(p, gpuChoice)) labels.push_back(o.label);
      EXPECT_EQ(props.strings(kOfxParamPropChoiceOption), labels);
      break;
    }
    case Kind::RGB:
      // The default has its own value per component, while the display range is one pair from the
      // table repeated for red, green and blue.
      EXPECT_EQ(props.doubles(kOfxParamPropDefault),
                (std::vector<double>{p.defaultValue[0], p.defaultValue[1], p.defaultValue[2]}));
      EXPECT_EQ(props.doubles(kOfxParamPropDisplayMin),
                (std::vector<double>{p.displayMin, p.displayMin, p.displayMin}));
      EXPECT_EQ(props.doubles(kOfxParamPropDisplayMax),
                (std::vector<double>{p.displayMax, p.displayMax, p.displayMax}));
      // The hard range must stay unset for a colour, unlike for Double and Int, where it is
      // compared with the table.
      EXPECT_FALSE(wasSet(kOfxParamPropMin));
      EXPECT_FALSE(wasSet(kOfxParamPropMax));
      break;
    case Kind::Boolean:
      EXPECT_EQ(props.getInt(kOfxParamPropDefault), p.defaultValue[0]);
      break;
    case Kind::PushButton:
      break;
  }

  // HostDefault means the plug-in leaves the property alone, so no value is expected then; On and
  // Off must be set explicitly.
  EXPECT_EQ(wasSet(kOfxParamPropAnimates), p.animation != Animation::HostDefault);
  if (p.animation != Animation::HostDefault)
    EXPECT_EQ(props.getInt(kOfxParamPropAnimates), p.animation == Animation::On ? 1 : 0);
  // Set just when the table turns evaluation off. Otherwise the next line reads the host's
  // default, which has to be 1.
  EXPECT_EQ(wasSet(kOfxParamPropEvaluateOnChange), !p.evaluateOnChange);
  EXPECT_EQ(props.getInt(kOfxParamPropEvaluateOnChange), p.evaluateOnChange ? 1 : 0);
  EXPECT_EQ(wasSet(kOfxParamPropLayoutHint), p.dividerAfter);
  if (p.dividerAfter) EXPECT_EQ(props.getInt(kOfxParamPropLayoutHint), kOfxParamPropLayoutHintDivider);

  // Hidden: disabled, then secret. Secret: secret only. Shown: neither set.
  EXPECT_EQ(wasSet(kOfxParamPropEnabled), p.visibility == Visibility::Hidden);
  EXPECT_EQ(wasSet(kOfxParamPropSecret), p.visibility != Visibility::Shown);
  // A Secret parameter stays enabled: it expects Enabled 1 and Secret 1, where a Hidden one
  // expects 0 and 1 and a Shown one 1 and 0.
  EXPECT_EQ(props.getInt(kOfxParamPropEnabled), p.visibility == Visibility::Hidden ? 0 : 1);
  EXPECT_EQ(props.getInt(kOfxParamPropSecret), p.visibility == Visibility::Shown ? 0 : 1);
  if (p.visibility == Visibility::Hidden) {
    const auto order = props.setOrder();
    // Compares positions in the order of sets. If Enabled were missing, find would return the end,
    // which is not before anything, and the check would fail.
    EXPECT_LT(std::find(order.begin(), order.end(), kOfxParamPropEnabled),
              std::find(order.begin(), order.end(), kOfxParamPropSecret));
  }
}

TEST(SchemaDescribe, EveryParameterAsTheTableGivesIt) {
  Described described{GpuDeviceInfoList{}};
  const std::vector<GpuOption> gpuChoice = gpuOptions(GpuDeviceInfoList{});
  const auto& defined = described.context(kFilter).params().params();
  // One more than the table because the page comes first. Table row i is therefore defined[i + 1],
  // and the fatal check keeps that index in range.
  ASSERT_EQ(defined.size(), params().size() + 1);

  host::Param& page = *defined.front();
  EXPECT_EQ(page.type(), kOfxParamTypePage);
  EXPECT_EQ(page.name(), kPage);
  const auto pageSets = pluginSets(page.props());
  EXPECT_FALSE(pageSets.count(kOfxPropLabel));
  EXPECT_FALSE(pageSets.count(kOfxParamPropHint));

  std::vector<std::string> names;
  for (std::size_t i = 0; i < params().size(); ++i) {
    const Param& p = params()[i];
    names.push_back(p.name);
    // Fatal, because after a name out of place the rows that follow would be compared with the
    // wrong parameters.
    ASSERT_EQ(defined[i + 1]->name(), p.name);
    expectMatchesTable(*defined[i + 1], p, gpuChoice);
  }
  // The page lists the whole table in table order, groups and push buttons included, not just the
  // parameters that hold values.
  EXPECT_EQ(page.props().strings(kOfxParamPropPageChild), names);
}

// A host that sends no change actions (a background host, or MLT by name)
// is offered every control: what the table hides or keeps secret is
// described neither secret nor disabled, internal state aside, and the rest
// of each description is the same. Every other host, Natron among them,
// gets the visibility of the table (EveryParameterAsTheTableGivesIt).
TEST(SchemaDescribe, HostsWithoutChangeActionsAreOfferedEveryControl) {
  struct Case {
    const char* name;
    bool background;
    bool everything;
  };
  // MLT appears with and without the background flag to show that its name alone is enough. Natron
  // appears both ways to show that the flag alone is enough as well.
  const Case cases[] = {
      {"fr.inria.Natron", false, false},
      {"DaVinciResolve", false, false},
      {"MLT", true, true},
      {"MLT", false, true},
      {"fr.inria.Natron", true, true},  // a command-line renderer
  };
  // Removes the two properties that may differ between hosts, so that the rest of a description
  // can be compared set by set.
  const auto withoutVisibility = [](const host::PropertySet& props) {
    auto sets = pluginSets(props);
    sets.erase(kOfxParamPropSecret);
    sets.erase(kOfxParamPropEnabled);
    return sets;
  };
  // The reference descriptions, made with the default host options. The page is recorded too but
  // not looked up later, since the loop below walks the table, which has no page.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> natron;
  {
    Described described{GpuDeviceInfoList{}};
    for (const auto& d : described.context(kFilter).params().params())
      natron[d->name()] = withoutVisibility(d->props());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.background ? ", background" : ""));
    host::HostOptions options;
    options.name = c.name;
    options.background = c.background;
    Described described{GpuDeviceInfoList{}, options};
    int offered = 0;
    for (const Param& p : params()) {
      SCOPED_TRACE(p.name);
      host::PropertySet& props = described.param(p.name).props();
      // The expected visibility: a host offered everything sees Shown, except for internal
      // parameters, which keep what the table says.
      const Visibility v = c.everything && !p.internal ? Visibility::Shown : p.visibility;
      EXPECT_EQ(props.getInt(kOfxParamPropSecret), v == Visibility::Shown ? 0 : 1);
      EXPECT_EQ(props.getInt(kOfxParamPropEnabled), v == Visibility::Hidden ? 0 : 1);
      EXPECT_EQ(withoutVisibility(props), natron.at(p.name));
      // Counts parameters that hold a value and are shown. The 609 values are the 522 doubles, 27
      // integers, 30 choices, 19 colours and 11 booleans of CountsOfTheDescribedSet; the single
      // internal one is left out, giving 608.
      offered += p.holdsValue() && v == Visibility::Shown;
    }
    // 80 of the 609 values are offered as the page starts, 608 without change actions.
    EXPECT_EQ(offered, c.everything ? 608 : 80);
  }
  // Pins the set of internal parameters to this one name, which the count of 608 depends on. The
  // string_view makes it a comparison of text, not of pointers.
  for (const Param& p : params())
    EXPECT_EQ(p.internal, std::string_view(p.name) == "SrcClipChanged") << p.name;
}

TEST(SchemaDescribe, CountsOfTheDescribedSet) {
  Described described{GpuDeviceInfoList{}};
  std::map<std::string, int> byType;
  std::size_t options = 0;
  for (const auto& d : described.context(kFilter).params().params()) {
    ++byType[d->type()];
    if (d->type() == kOfxParamTypeChoice) options += d->props().strings(kOfxParamPropChoiceOption).size();
  }
  // Totals after a description without GPUs. They sum to 646: the 645 rows of the table plus the
  // page. A change to the table has to be matched here, and in the 80 and 608 above if it touches
  // values or visibility.
  EXPECT_EQ(byType, (std::map<std::string, int>{{kOfxParamTypeDouble, 522},
                                                 {kOfxParamTypeInteger, 27},
                                                 {kOfxParamTypeChoice, 30},
                                                 {kOfxParamTypeRGB, 19},
                                                 {kOfxParamTypeBoolean, 11},
                                                 {kOfxParamTypePushButton, 14},
                                                 {kOfxParamTypeGroup, 22},
                                                 {kOfxParamTypePage, 1}}));
  // Includes the four options of the GPU choice, which are there even though the GPU list is
  // empty.
  EXPECT_EQ(options, 265u);
}

TEST(SchemaDescribe, Clips) {
  Described described{GpuDeviceInfoList{}};
  host::Effect& ctx = described.context(kFilter);
  ASSERT_EQ(ctx.clipNames(), (std::vector<std::string>{"Source", "Output"}));
  // Order counts: both clips must list RGBA before RGB.
  const std::vector<std::string> rgbaRgb = {kOfxImageComponentRGBA, kOfxImageComponentRGB};

  host::PropertySet& source = ctx.clip("Source")->props();
  EXPECT_EQ(source.strings(kOfxImageEffectPropSupportedComponents), rgbaRgb);
  EXPECT_EQ(source.getInt(kOfxImageEffectPropTemporalClipAccess), 0);
  EXPECT_EQ(source.getInt(kOfxImageEffectPropSupportsTiles), 0);
  EXPECT_EQ(source.getInt(kOfxImageClipPropIsMask), 0);
  EXPECT_EQ(source.getInt(kOfxImageClipPropOptional), 0);

  host::PropertySet& output = ctx.clip("Output")->props();
  EXPECT_EQ(output.strings(kOfxImageEffectPropSupportedComponents), rgbaRgb);
  EXPECT_EQ(output.getInt(kOfxImageEffectPropSupportsTiles), 0);
  const auto outputSets = pluginSets(output);
  // The plug-in must leave these unset on the output, so the log of sets is checked; reading the
  // values would return host defaults and prove nothing.
  for (const char* untouched : {kOfxImageEffectPropTemporalClipAccess, kOfxImageClipPropIsMask, kOfxImageClipPropOptional})
    EXPECT_FALSE(outputSets.count(untouched)) << untouched;
}

// The context is not read: Filter and General receive the same description.
TEST(SchemaDescribe, SameInBothContexts) {
  Described described{GpuDeviceInfoList{gpu(0, 0x65, 0, "GPU", "Display connected")}};
  const auto& filter = described.context(kFilter).params().params();
  const auto& general = described.context(kGeneral).params().params();
  ASSERT_EQ(filter.size(), general.size());
  for (std::size_t i = 0; i < filter.size(); ++i) {
    SCOPED_TRACE(filter[i]->name());
    EXPECT_EQ(filter[i]->name(), general[i]->name());
    EXPECT_EQ(filter[i]->type(), general[i]->type());
    // Compares the length of the whole log, reads included, which the maps below leave out. A
    // context that made the plug-in read extra properties would show up here.
    EXPECT_EQ(filter[i]->props().calls().size(), general[i]->props().calls().size());
    const auto a = pluginSets(filter[i]->props()), b = pluginSets(general[i]->props());
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(described.context(kFilter).clipNames(), described.context(kGeneral).clipNames());
}

// The GPU choice with no, one and five GPUs: always four options.
TEST(SchemaDescribe, GpuChoiceFromTheGpuList) {
  GpuDeviceInfoList five;
  // Buses 0x17 to 0x1B. The choice takes the first four, so the labels end at 1A and the GPU on
  // bus 1B appears nowhere.
  for (int k = 0; k < 5; ++k) five.push_back(gpu(0, 0x17 + k, 0, "GPU " + std::to_string(k), "Display N/A"));
  struct Case {
    const char* what;
    GpuDeviceInfoList list;
    std::vector<std::string> labels;
    std::vector<std::string> lines;
  };
  // The first case passes an empty list, so the four placeholder entries come from the schema. The
  // second passes a list already filled up to four, as its last three entries show, and must come
  // out with the same wording.
  const std::vector<Case> cases = {
      {"no GPU",
       {},
       {"PCIe Dom:0000-Bus:00-Id:00 (Hex)", "PCIe Dom:0000-Bus:00-Id:00 (Hex)", "PCIe Dom:0000-Bus:00-Id:00 (Hex)",
        "PCIe Dom:0000-Bus:00-Id:00 (Hex)"},
       {"PCIe Dom:0000-Bus:00-Id:00 (Hex): 1st GPU unavailable, Display N/A",
        "PCIe Dom:0000-Bus:00-Id:00 (Hex): 2cd GPU unavailable, Display N/A",
        "PCIe Dom:0000-Bus:00-Id:00 (Hex): 3rd GPU unavailable, Display N/A",
        "PCIe Dom:0000-Bus:00-Id:00 (Hex): 4th GPU unavailable, Display N/A"}},
      {"one GPU",
       {gpu(0, 0x65, 0, "NVIDIA RTX A4000", "Display connected"), gpu(0, 0, 0, "2cd GPU unavailable", "Display N/A"),
        gpu(0, 0, 0, "3rd GPU unavailable", "Display N/A"), gpu(0, 0, 0, "4th GPU unavailable", "Display N/A")},
       {"PCIe Dom:0000-Bus:65-Id:00 (Hex)", "PCIe Dom:0000-Bus:00-Id:00 (Hex)", "PCIe Dom:0000-Bus:00-Id:00 (Hex)",
        "PCIe Dom:0000-Bus:00-Id:00 (Hex)"},
       {"PCIe Dom:0000-Bus:65-Id:00 (Hex): NVIDIA RTX A4000, Display connected",
        "PCIe Dom:0000-Bus:00-Id:00 (Hex): 2cd GPU unavailable, Display N/A",
        "PCIe Dom:0000-Bus:00-Id:00 (Hex): 3rd GPU unavailable, Display N/A",
        "PCIe Dom:0000-Bus:00-Id:00 (Hex): 4th GPU unavailable, Display N/A"}},
      {"five GPUs",
       five,
       {"PCIe Dom:0000-Bus:17-Id:00 (Hex)", "PCIe Dom:0000-Bus:18-Id:00 (Hex)", "PCIe Dom:0000-Bus:19-Id:00 (Hex)",
        "PCIe Dom:0000-Bus:1A-Id:00 (Hex)"},
       {"PCIe Dom:0000-Bus:17-Id:00 (Hex): GPU 0, Display N/A", "PCIe Dom:0000-Bus:18-Id:00 (Hex): GPU 1, Display N/A",
        "PCIe Dom:0000-Bus:19-Id:00 (Hex): GPU 2, Display N/A", "PCIe Dom:0000-Bus:1A-Id:00 (Hex): GPU 3, Display N/A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Described described{c.list};
    host::PropertySet& props = described.param("NatronGPU").props();
    EXPECT_EQ(props.strings(kOfxParamPropChoiceOption), c.labels);
    std::string hint =
        " Defaults to fastest. Optionally, from the Command line run 'quorvelin-cuda-devices' to match an "
        "alternative GPU's address to selected Primary GPU\n";
    // The text above ends in a newline and each line starts with one, which gives the empty line
    // between the hint and the options.
    for (const std::string& line : c.lines) hint += "\n" + line;
    EXPECT_EQ(props.getString(kOfxParamPropHint), hint);
    EXPECT_EQ(props.getInt(kOfxParamPropDefault), 0);
    EXPECT_EQ(props.getInt(kOfxParamPropAnimates), 0);
  }
}

// Texts as the host shows them, verbatim.
TEST(SchemaDescribe, SpotTextsAsTheHostShowsThem) {
  Described described{GpuDeviceInfoList{}};
  // The two spaces after each colon are expected: the separator adds one, and the option's hint in
  // the table starts with the other.
  EXPECT_EQ(described.param("SoftClips").props().getString(kOfxParamPropHint),
            "Soft Clipping, Hard Clipping, or no Clipping. Use to restrict Input Clip's data range\n"
            "\n"
            "Bypass:  Bypass SoftClip. No Clipping - values below 0, and above 1, are processed\n"
            "Highlights:  Shoulder compression. Ceiling Compression Threshold, and Highlight Roll-off recovery\n"
            "Shadows:  Toe expansion. Floor Expansion Threshold, and Shadow Roll-off recovery");
  // This hint is long, so three places are checked: the first option, found by the empty line
  // before it, one further down, and the last.
  const std::string inputGamut = described.param("InputGamut").props().getString(kOfxParamPropHint);
  EXPECT_NE(inputGamut.find("\n\nLinear Rec.709|sRGB:  Scene Linear | VFX Gamut"), std::string::npos);
  EXPECT_NE(inputGamut.find("\nSony, S-Log3.Venice.Cine:  Scene-Referred,  Sony-Log3, Sony S-Gamut3.Venice.Cine"),
            std::string::npos);
  // Takes what follows the last newline and compares it exactly, so nothing may come after this
  // option's line.
  EXPECT_EQ(inputGamut.substr(inputGamut.rfind('\n') + 1),
            "BMD, Film Gen 5:  Scene-Referred, Blackmagic Film Generation 5 Log, Blackmagic Wide Gamut Gen 4|5 "
            "Primaries, D65 White : x0.312717, y0.3290312");
}

// The GPU choice from the GPUs that discovery finds, in a fresh process per
// set of virtual devices: the child prints the choice's options and hint.
constexpr const char* kChildVariable = "QUORVELIN_SCHEMA_DESCRIBE_CHILD";

// The child half of DiscoveredGpus. In an ordinary run the variable is unset and the test skips
// itself.
TEST(SchemaDescribeChild, PrintsTheGpuChoice) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs in the process that DiscoveredGpus starts";
  // Never set back, which is fine for a process that runs this single test. The empty list passed
  // on the next line is then not used.
  gUseDiscovered = true;
  Described described{GpuDeviceInfoList{}};
  host::PropertySet& props = described.param("NatronGPU").props();
  const std::string hint = props.getString(kOfxParamPropHint);
  std::printf("options=%zu\n", props.strings(kOfxParamPropChoiceOption).size());
  // Prints from just after the empty line, so the parent sees the option lines without the
  // choice's own hint.
  std::printf("shown=%s\n", hint.substr(hint.find("\n\n") + 2).c_str());
}

TEST(SchemaDescribe, DiscoveredGpus) {
  std::string five;
  // Bus numbers are written in decimal: 0x20 + k gives "name=G0,bus=32;name=G1,bus=33" and so on.
  // The labels show them in hexadecimal, so 32 appears as Bus:20, as 101 appears as Bus:65 in the
  // second case.
  for (int k = 0; k < 5; ++k) five += (k ? ";" : "") + std::string("name=G") + std::to_string(k) + ",bus=" + std::to_string(0x20 + k);
  struct Case {
    const char* devices;
    std::string shown;
  };
  // The last case points into the string five, which must stay alive and unchanged while the cases
  // are used.
  const std::vector<Case> cases = {
      {"",
       "PCIe Dom:0000-Bus:00-Id:00 (Hex): 1st GPU unavailable, Display N/A\n"
       "PCIe Dom:0000-Bus:00-Id:00 (Hex): 2cd GPU unavailable, Display N/A\n"
       "PCIe Dom:0000-Bus:00-Id:00 (Hex): 3rd GPU unavailable, Display N/A\n"
       "PCIe Dom:0000-Bus:00-Id:00 (Hex): 4th GPU unavailable, Display N/A"},
      {"name=A,domain=1,bus=101,device=2",
       "PCIe Dom:0001-Bus:65-Id:02 (Hex): A, Display N/A\n"
       "PCIe Dom:0000-Bus:00-Id:00 (Hex): 2cd GPU unavailable, Display N/A\n"
       "PCIe Dom:0000-Bus:00-Id:00 (Hex): 3rd GPU unavailable, Display N/A\n"
       "PCIe Dom:0000-Bus:00-Id:00 (Hex): 4th GPU unavailable, Display N/A"},
      {five.c_str(),
       "PCIe Dom:0000-Bus:20-Id:00 (Hex): G0, Display N/A\n"
       "PCIe Dom:0000-Bus:21-Id:00 (Hex): G1, Display N/A\n"
       "PCIe Dom:0000-Bus:22-Id:00 (Hex): G2, Display N/A\n"
       "PCIe Dom:0000-Bus:23-Id:00 (Hex): G3, Display N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices);
    // Starts this same binary through /proc/self/exe, which is specific to Linux. The filter does
    // not match the SchemaDescribe suite, so the child cannot start children of its own.
    const qv::test::ProcessResult r = qv::test::runProcess(
        "/proc/self/exe", {"--gtest_filter=SchemaDescribeChild.*"},
        {{"QUORVELIN_CPU_DEVICES", c.devices}, {kChildVariable, "1"}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // A skipped test also exits with 0, so it is this text that shows the child did its work. It
    // is searched for because gtest prints around it; the closing newline makes sure the last
    // option line ends where expected.
    EXPECT_NE(r.out.find("options=4\nshown=" + c.shown + "\n"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace qv::schema
