// The render settings read from a live instance's parameters into a record
// filled with a sentinel: for each parameter state, exactly the fields that
// state calls for are written (every other field keeps the sentinel), with
// spot checks of their values; the grey pivot of every input; reads at the
// render's time, and no reads for a skipped stage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gpu/common/RenderSettings.h"
#include "tests/plugin/instance/record_fields.h"
#include "tests/plugin/settings/live_instance.h"

namespace {

using qv::RenderSettings;
using qv::test::RecordField;

// Every read here keeps the default target of 1920 by 1080, which the expected filmAreaScale
// depends on; changing that default means changing the table below.
class ReadSettings : public qv::test::LiveInstanceTest {
 protected:
  static RenderSettings read(double time = 0.0) { return readSettings(time); }
};

// The names of the fields that do not hold the sentinel, the two geometry
// inputs left out.
std::set<std::string> written(const RenderSettings& rs) {
  // A field counts as written when its value differs from the sentinel, so a state that stored the
  // sentinel's own value would look as if it had written nothing.
  std::set<std::string> names;
  for (const RecordField& f : qv::test::recordFields()) {
    const std::string name = f.name;
    // readSettings() sets these two itself before the plug-in's reader runs, so they would show up
    // as written in every state.
    if (name == "targetWidth" || name == "targetHeight") continue;
    if (!qv::test::holdsSentinel(rs, f)) names.insert(name);
  }
  return names;
}

// The record's fields whose names match one of the patterns (whole names).
std::set<std::string> fields(const std::vector<std::string>& patterns) {
  // Being a set, the result holds a field once even when two patterns of a state both match it.
  std::set<std::string> names;
  for (const std::string& pattern : patterns) {
    const std::regex re(pattern);
    // Tracks whether this pattern found a field at all. Without it a renamed field would silently
    // drop out of the expectation. One match is enough for the whole pattern, however many
    // alternatives it joins.
    bool any = false;
    for (const RecordField& f : qv::test::recordFields())
      if (std::regex_match(f.name, re)) {
        names.insert(f.name);
        any = true;
      }
    // The failure is not fatal, so the remaining patterns are still resolved and the state is
    // still compared.
    if (!any) ADD_FAILURE() << "the pattern " << pattern << " names no field";
  }
  return names;
}

// Field groups, as patterns over the field names.
const std::string kAlways =
    "inputGamut|exposureGain|halationBypass|hdrComp|processLinear|softClipActive|pitchBypass|vozoBypass|"
    "printBypass|printProfile|vozoMidGrey|printMidGrey";
// Expected only when halation has an effect. With HalationBypass 0 but a breadth of 0, the reader
// reports halationBypass as 1 and leaves all of these at the sentinel.
const std::string kHalation = "halation(Breadth|Saturation|CyanRed|MagentaGreen|YellowBlue|Blend[RGB])";
// Unlike halation, these are written as soon as SoftClips is not at its default, even when the
// clip turns out neutral and softClipActive is 0.
const std::string kCameraClip = "camera(Highlights|Shadows)(Ceiling|Recover)";
// The seven pitches are written together or not at all. A slider of 3.0 is neutral: 4.0 reads as
// 1.2 and 5.0 as 1.4, and an ensemble of 3.0 alone puts pitchBypass back to 1.
const std::string kPitches = "(soprano|mezzoSoprano|alto|tenor|baritone|bass|ensemble)Pitch";
// The parentheses keep the alternatives local when this is joined to a longer pattern: labSilver
// followed by it names labSilverRed, labSilverGreen and labSilverBlue, not a bare Green.
const std::string kRGB = "(Red|Green|Blue)";
// Written whenever the negative is on. The active flags belong here because they are written as 0
// too; the values that depend on such a flag mostly sit in groups of their own, which a state adds
// when it needs them.
const std::string kNegative =
    "cameraStock|vozoHighlightCeiling|vozoShadowFloor|vozoSoftClipActive|labSilver" + kRGB +
    "|labPullPush|labDevelop|labAgitate|labReplenish|labSpectrumBand|labDiffuse(LoMid|MidHi)(Active)?|"
    "filmAreaScale|(saturation|hue|chroma|vibrance)(Custom)?Active|refineActive|lableachBypass|vozoCurvesActive|"
    "cameraCast(Active)?|cameraTint(GtoM|RtoC)|vozoD(min|max)" + kRGB;
// Left out when ToneCurves is 0, while vozoCurvesActive is still written, as 0.
const std::string kCurves = "vozo(Toe|Knee|Shoulder)" + kRGB + "|vozo(Toe|Shoulder)Pivot|vozoFilmic(Pivot|Slope)";
// Written only once the negative's soft clip is active, as a highlight ceiling of 0.9 makes it;
// the ceiling, the floor and the flag are part of kNegative.
const std::string kNegativeClip = "vozoHighlightCompress|vozoShadowExpand";
// Each Norm value is pivot / pow(pivot, gain), which makes the curve pass through the pivot. With
// a pivot of 0.01 raised to 0.05 and a green gain of 1.0, the norm is 0.05 / 0.05 = 1.
const std::string kLabBleach = "labBleach(Pivot|Red|Green|Blue|NormRed|NormGreen|NormBlue)";
// All that a print without a stock writes beyond kAlways. The stock's own fields follow only when
// printProfile is not 0.
const std::string kPrint = "printBlack" + kRGB + "|printerLight" + kRGB + "|outputDisplayGamut|displayPeakNits";
// The print has groups Two to Seven, fewer than the negative, whose groups run on to Twelve.
const std::string kPrintGroups = "(Two|Three|Four|Five|Six|Seven)";
// The print curve values are written even when every curve slider is 0 and printCurvesActive is 0,
// unlike the negative's. The gamma flags are here, but printGammaRed and its norm are written only
// for a channel whose flag is 1.
const std::string kPrintStock =
    "printBleach|printCast(Active)?|printTint(GtoM|RtoC)|printSaturation|"
    "print(Saturation|Hue|Chroma|Vibrance)(Custom)?Active|printRefineActive|printGammaPivot|printGammaActive" +
    kRGB + "|printCurve(Shadow|Midtone|Highlight)" + kRGB +
    "|printCurve(Shadow|Highlight)Pivot|printCurvesActive|printFilmic(Pivot|Slope)";
// The empty alternative gives the group's own flag: printRefineTwoActive beside
// printRefineTwoSatActive. The zone mode and its both flag are written for idle groups as well, so
// a plain stock expects them too.
const std::string kPrintRefineGroups =
    "printRefine" + kPrintGroups + "(|Sat|Hue|Chr|Vib)Active|printRefine" + kPrintGroups + "Zone(Mode|Both)";
// Added only by the state that sets Bleach; the printBleach flag itself belongs to kPrintStock.
const std::string kPrintBleach = "printBleach(Pivot|Red|Green|Blue|NormRed|NormGreen|NormBlue)";
// Expected only while ColorRefine is on. One active group is enough to have the flags of all
// eleven written, but zone fields and sliders are written just for the group in use, so those
// states name them separately.
const std::string kRefineGroups =
    "refine(Two|Three|Four|Five|Six|Seven|Eight|Nine|Ten|Eleven|Twelve)(|Sat|Hue|Chr|Vib)Active";
// Six colour sectors and the overall strength, appended to a corrector's prefix such as saturation
// or printHue. One moved slider has the whole row written: SaturationRed at 0.7 gives
// saturationRed 1.4 and also saturationMagenta at its neutral 1.0.
const std::string kSectors = "(Red|Magenta|Blue|Cyan|Green|Yellow|Strength)";

// One row of the table. The writes are compared in both directions, so a pattern too many fails
// just as one too few does; expect only samples values and need not cover every field written.
struct State {
  const char* name;
  // Set in order after a reset, so a name given twice ends with its later value.
  std::vector<std::pair<const char*, double>> values;  // over the values after construction
  std::vector<std::string> writes;                     // field patterns
  // Keyed by the record's field name, not the parameter's: Exposure is set, exposureGain is
  // checked.
  std::map<std::string, double> expect;                // spot checks (float-rounded)
};

// Marks an expectation worked out in double and rounded once. The comparison rounds again, which
// changes nothing for a value that is already a float.
float f(double v) { return static_cast<float>(v); }

// The table is built on the first call and kept, so the reference stays valid for the whole test
// run.
const std::vector<State>& states() {
  const std::vector<std::string> negative = {kAlways, kNegative, kCurves};
  const std::vector<std::string> print = {kAlways, kPrint};
  // A stock adds its own fields and the refine groups to those of a bare print. A state with all
  // six print refine switches at 0 drops the groups again, so it spells out its list instead of
  // using this one.
  const std::vector<std::string> stock = {kAlways, kPrint, kPrintStock, kPrintRefineGroups};
  // Takes the base by value, so each row extends its own copy and the shared lists stay unchanged.
  auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  const std::vector<std::pair<const char*, double>> printOn = {{"PrintDisplayBypass", 0}};
  // Both values are needed: a profile chosen while PrintDisplayBypass keeps its default is
  // reported as printProfile 0.
  const std::vector<std::pair<const char*, double>> stockOn = {{"PrintDisplayBypass", 0}, {"PrintProfile", 1}};
  // The same for parameter values. The additions come last and so override the base when both name
  // the same parameter.
  auto plus = [](std::vector<std::pair<const char*, double>> base, std::vector<std::pair<const char*, double>> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  // Switches on the negative alone; the print stays off because nothing here touches
  // PrintDisplayBypass.
  const std::vector<std::pair<const char*, double>> negativeOn = {{"VozoBypass", 0}};

  // Rows come in pairs or runs that differ in one step, to pin down where a branch turns. An
  // exposure of 0.1 gives a gain of 2.0 for a linear input, exp2(0.5) for a gamma one and 0.02 for
  // a log one, while an exposure of 0 writes no exposureMode. A toe pivot of 0.6 becomes 0.6 -
  // 0.108993157, but with every toe at 0 the slider is ignored and the result is 0.391006843, as
  // 0.5 would give. A saturation width of 0 is raised to 0.001; a hue width of 0 stays and sets
  // the strength to 0.
  static const std::vector<State> table = {
      {"defaults", {}, {kAlways}, {{"exposureGain", 0}, {"printBypass", 1}, {"vozoBypass", 1}, {"pitchBypass", 1}}},
      {"linear exposure", {{"Exposure", 0.1}}, {kAlways, "exposureMode"}, {{"exposureGain", 2.0}, {"exposureMode", 1}}},
      {"gamma exposure",
       {{"InputGamut", 1}, {"Exposure", 0.1}},
       {kAlways, "exposureMode"},
       {{"exposureGain", f(std::exp2(0.5))}, {"exposureMode", 1}}},
      {"log exposure",
       {{"InputGamut", 2}, {"Exposure", 0.1}},
       {kAlways, "exposureMode"},
       {{"exposureGain", f(0.1 * 0.2)}, {"exposureMode", 2}}},
      {"exposure 0 keeps the mode", {{"InputGamut", 2}}, {kAlways}, {{"exposureGain", 0}}},
      {"halation breadth 0", {{"HalationBypass", 0}, {"HalationBreadth", 0}}, {kAlways}, {{"halationBypass", 1}}},
      {"halation on",
       {{"HalationBypass", 0}, {"HalationBlendG", 0.25}},
       {kAlways, kHalation},
       {{"halationBypass", 0}, {"halationBreadth", 0.125}, {"halationBlendG", 0.75}}},
      {"flags", {{"HDRcomp", 1}, {"ProcessLinear", 1}}, {kAlways}, {{"hdrComp", 1}, {"processLinear", 1}}},
      {"soft clip neutral", {{"SoftClips", 1}}, {kAlways, kCameraClip}, {{"softClipActive", 0}}},
      {"soft clip shadows with a ceiling",
       {{"SoftClips", 2}, {"CameraHighlightsCeiling", 0.9}, {"CameraHighlightsRecover", 0.2}},
       {kAlways, kCameraClip},
       {{"softClipActive", 1}, {"cameraHighlightsCeiling", f(0.9)}, {"cameraHighlightsRecover", 2.0}}},
      {"pitch ensemble neutral", {{"PitchBypass", 0}, {"EnsemblePitch", 3.0}}, {kAlways}, {{"pitchBypass", 1}}},
      {"pitches on",
       {{"PitchBypass", 0}, {"EnsemblePitch", 4.0}, {"SopranoPitch", 5.0}},
       {kAlways, kPitches},
       {{"pitchBypass", 0}, {"ensemblePitch", f(1.2)}, {"sopranoPitch", f(1.4)}}},
      {"negative defaults",
       negativeOn,
       negative,
       {{"filmAreaScale", 1920.0f * 0.0004166667f * 1080.0f},
        {"labDiffuseLoMid", 1.0},
        {"labDiffuseLoMidActive", 0},
        {"labDiffuseMidHi", 1.0},
        {"labDiffuseMidHiActive", 0},
        {"cameraCast", 6504},
        {"cameraCastActive", 0},
        {"vozoCurvesActive", 1},
        {"refineActive", 0}}},
      {"negative without curves", plus(negativeOn, {{"ToneCurves", 0}}), {kAlways, kNegative}, {{"vozoCurvesActive", 0}}},
      {"negative soft clip",
       plus(negativeOn, {{"VozoHighlightCeiling", 0.9}, {"VozoHighlightCompress", 0.2}}),
       with(negative, {kNegativeClip}),
       {{"vozoSoftClipActive", 1}, {"vozoHighlightCompress", 2.0}}},
      {"lab bleach",
       plus(negativeOn, {{"LableachBypass", 1}, {"LabBleachPivot", 0.01}, {"LabBleachGreen", 0.4}}),
       with(negative, {kLabBleach}),
       {{"labBleachPivot", 0.05f}, {"labBleachGreen", 1.0f}, {"labBleachNormGreen", 0.05f / std::pow(0.05f, 1.0f)}}},
      {"diffusion gains",
       plus(negativeOn, {{"LabDiffuseLoMid", 0.4}, {"LabDiffuseMidHi", 0.75}}),
       negative,
       {{"labDiffuseLoMid", f(0.6)}, {"labDiffuseLoMidActive", 1}, {"labDiffuseMidHi", 0.5}, {"labDiffuseMidHiActive", 1}}},
      {"development floors",
       plus(negativeOn, {{"LabDevelop", 0.05}, {"LabReplenish", 1.0}}),
       negative,
       {{"labDevelop", f(0.091 * 1.111111111)}, {"labReplenish", 0.2f}}},
      {"camera cast", plus(negativeOn, {{"CameraCast", 5504}}), negative, {{"cameraCast", 56}, {"cameraCastActive", 1}}},
      {"one toe channel",
       plus(negativeOn, {{"VozoToeRed", 0.02}, {"VozoToeGreen", 0}, {"VozoToeBlue", 0}, {"VozoToePivot", 0.6}}),
       negative,
       {{"vozoToeRed", f(0.02)}, {"vozoToeGreen", 0}, {"vozoToePivot", f(0.6 - 0.108993157)}}},
      {"no toe",
       plus(negativeOn, {{"VozoToeRed", 0}, {"VozoToeGreen", 0}, {"VozoToeBlue", 0}, {"VozoToePivot", 0.9}}),
       negative,
       {{"vozoToeRed", 0}, {"vozoToePivot", 0.391006843f}}},
      {"corrector on, all neutral", plus(negativeOn, {{"ColorCorrection", 1}}), negative, {{"saturationActive", 0}}},
      {"saturation sliders under the hue choice",
       plus(negativeOn, {{"ColorCorrection", 2}, {"SaturationRed", 0.7}}),
       with(negative, {"saturation" + kSectors, "satZoneMode"}),
       {{"saturationActive", 1}, {"saturationRed", f(1.4)}, {"saturationMagenta", 1.0}, {"satZoneMode", 0}}},
      {"saturation custom sector with both zones",
       plus(negativeOn, {{"ColorCorrection", 1},
                         {"SaturationCustomStrength", 0.7},
                         {"SaturationCustomWidth", 0},
                         {"SatZone", 1},
                         {"SatZoneLow", 0.3},
                         {"SatZoneHigh", 0.7},
                         {"SatZoneHighRange", 0}}),
       with(negative, {"saturationCustom(Hue|Width|Strength)", "satZone(Mode|Both|Low|LowRange|High|HighRange)"}),
       {{"saturationActive", 0},
        {"saturationCustomActive", 1},
        {"saturationCustomStrength", f(1.4)},
        {"saturationCustomWidth", f(0.001)},
        {"satZoneMode", 1},
        {"satZoneBoth", 1},
        {"satZoneHighRange", 16.0}}},
      {"hue custom sector of no breadth",
       plus(negativeOn, {{"ColorCorrection", 1}, {"HueCustomStrength", 0.75}, {"HueCustomWidth", 0}}),
       with(negative, {"hueCustom(Hue|Width|Strength)", "hueZoneMode"}),
       {{"hueCustomActive", 1}, {"hueCustomWidth", 0}, {"hueCustomStrength", 0}}},
      {"refine group two chroma",
       plus(negativeOn, {{"ColorRefine", 1}, {"RefineTwoChrStrength", 0.75}}),
       with(negative, {kRefineGroups, "refineTwoChr(Hue|Width|Strength)", "refineTwoZoneMode"}),
       {{"refineActive", 1}, {"refineTwoActive", 1}, {"refineTwoChrStrength", 16.0}, {"refineThreeActive", 0}}},
      {"refine group twelve upper zone",
       plus(negativeOn, {{"ColorRefine", 3},
                         {"RefineTwelveSatStrength", 0.7},
                         {"RefineTwelveSatWidth", 0},
                         {"RefineTwelveZone", 1},
                         {"RefineTwelveZoneHigh", 0.7}}),
       with(negative, {kRefineGroups, "refineTwelveSat(Hue|Width|Strength)", "refineTwelveZone(Mode|Both|High|HighRange)"}),
       {{"refineTwelveSatWidth", f(0.001)}, {"refineTwelveZoneMode", 2}, {"refineTwelveZoneBoth", 0}}},
      {"refine bypass keeps the groups",
       plus(negativeOn, {{"RefineTwoChrStrength", 0.75}}),
       negative,
       {{"refineActive", 0}}},
      {"print without a stock", printOn, print,
       {{"printBypass", 0}, {"printProfile", 0}, {"displayPeakNits", 100}, {"printBlackRed", f(0.141 * 0.125)}}},
      {"gamma input skips the print", plus(printOn, {{"InputGamut", 27}}), {kAlways}, {{"printBypass", 1}, {"printProfile", 0}}},
      {"HDR display", plus(printOn, {{"OutputDisplayGamut", 6}, {"PrintPeakBrightness", 0.203}}), print,
       {{"displayPeakNits", 203}}},
      {"HDR display floor", plus(printOn, {{"OutputDisplayGamut", 6}, {"PrintPeakBrightness", 0}}), print,
       {{"displayPeakNits", 1}}},
      {"print stock", stockOn, stock,
       {{"printProfile", 1}, {"printRefineActive", 0}, {"printRefineTwoZoneMode", 0}, {"printCurvesActive", 1},
        {"printGammaActiveRed", 0}, {"printCastActive", 0}}},
      {"print bleach", plus(stockOn, {{"Bleach", 1}}), with(stock, {kPrintBleach}), {{"printBleach", 1}}},
      {"print cast", plus(stockOn, {{"PrintCast", 5504}}), stock, {{"printCast", 56}, {"printCastActive", 1}}},
      {"print gamma red",
       plus(stockOn, {{"PrintGammaRed", 0.5}, {"PrintGammaPivot", 0.3}}),
       with(stock, {"printGammaRed", "printGammaNormRed"}),
       {{"printGammaActiveRed", 1}, {"printGammaRed", 1.25}, {"printGammaNormRed", 0.3f / std::pow(0.3f, 1.25f)}}},
      {"print curves off",
       plus(stockOn, {{"PrintCurveShadowRed", 0}, {"PrintCurveShadowGreen", 0}, {"PrintCurveShadowBlue", 0},
                      {"PrintCurveMidtoneRed", 0}, {"PrintCurveMidtoneGreen", 0}, {"PrintCurveMidtoneBlue", 0},
                      {"PrintCurveHighlightRed", 0}, {"PrintCurveHighlightGreen", 0}, {"PrintCurveHighlightBlue", 0}}),
       stock,
       {{"printCurvesActive", 0}, {"printCurveShadowPivot", 0.391006843f}, {"printCurveHighlightPivot", 0.488758553f}}},
      {"print corrector switched on by PrintHue alone",
       plus(stockOn, {{"PrintHue", 1}}),
       with(stock, {"print(Sat|Hue|Chr|Vib)Zone(Mode|Both)"}),
       {{"printHueActive", 0}, {"printSatZoneMode", 0}}},
      {"print hue sectors", plus(stockOn, {{"PrintHue", 1}, {"PrintHueRed", 0.7}}),
       with(stock, {"print(Sat|Hue|Chr|Vib)Zone(Mode|Both)", "printHue" + kSectors}),
       {{"printHueActive", 1}, {"printHueRed", f(0.4)}}},
      {"print sliders without a switch", plus(stockOn, {{"PrintHueRed", 0.7}}), stock, {{"printHueActive", 0}}},
      {"print refine hue",
       plus(stockOn, {{"PrintRefineTwoHueStrength", 0.9}}),
       with(stock, {"printRefineTwoHue(Hue|Width|Strength)"}),
       {{"printRefineActive", 1}, {"printRefineTwoHueStrength", f(0.9 * 5 - 2.5)}, {"printRefineTwoHueActive", 1}}},
      {"print refine all off",
       plus(stockOn, {{"PrintRefineTwo", 0}, {"PrintRefineThree", 0}, {"PrintRefineFour", 0}, {"PrintRefineFive", 0},
                      {"PrintRefineSix", 0}, {"PrintRefineSeven", 0}, {"PrintRefineTwoHueStrength", 0.9}}),
       {kAlways, kPrint, kPrintStock},
       {{"printRefineActive", 0}}},
      {"print bypass keeps a chosen stock", {{"PrintProfile", 1}}, {kAlways}, {{"printProfile", 0}}},
      {"negative and print together", plus(negativeOn, stockOn), with(negative, {kPrint, kPrintStock, kPrintRefineGroups}),
       {{"vozoBypass", 0}, {"printBypass", 0}}},
      {"grey of a log input", {{"InputGamut", 40}}, {kAlways}, {{"vozoMidGrey", f(0.59)}, {"printMidGrey", f(0.59)}}},
  };
  return table;
}

TEST_F(ReadSettings, EachStateWritesExactlyItsFields) {
  // Keeps the loop from passing on a table that was emptied or cut down by mistake.
  EXPECT_GE(states().size(), 40u);
  for (const State& state : states()) {
    SCOPED_TRACE(state.name);
    // SetUp() resets only once per test, so each state has to clear the values of the one before
    // it.
    live().reset();
    for (const auto& [name, value] : state.values) live().set(name, value);
    const RenderSettings rs = read();

    // Resolved for each state inside its trace, so a pattern that names no field is reported with
    // the state that uses it.
    const std::set<std::string> expected = fields(state.writes);
    const std::set<std::string> actual = written(rs);
    // Collected first and checked as whole lists, so that one failure names every field that
    // differs.
    std::vector<std::string> missing, extra;
    for (const std::string& n : expected)
      if (!actual.count(n)) missing.push_back(n);
    for (const std::string& n : actual)
      if (!expected.count(n)) extra.push_back(n);
    EXPECT_THAT(missing, testing::IsEmpty()) << "fields the state should write";
    EXPECT_THAT(extra, testing::IsEmpty()) << "fields written that should keep the sentinel";

    for (const auto& [name, value] : state.expect) {
      // A misspelt name in the table gives null here. The assertion then ends the whole test, as
      // going on would dereference it.
      const RecordField* field = qv::test::findField(name);
      ASSERT_NE(field, nullptr) << name;
      // Equality is exact: both sides are float values widened to double, so the reader must round
      // just as the expectation does. Small integers such as modes and flags pass through float
      // unchanged.
      EXPECT_EQ(qv::test::fieldValue(rs, *field), static_cast<double>(static_cast<float>(value))) << name;
    }
  }
}

// The grey code value of every input, as the published table gives it; the
// pivot is moved halfway towards 0.5 and rounded once.
TEST_F(ReadSettings, GreyPivotOfEveryInput) {
  // Indexed by InputGamut, so the order of the entries is part of the test and a new input needs
  // an entry in both tables.
  const double g[49] = {0.18,         0.405,      0.458984375, 0.4345703125, 0.18,         0.18,
                        0.414,        0.414,      0.414,       0.458984375,  0.352,        0.391,
                        0.33333,      0.377,      0.323,       0.406,        0.41015625,   0.41015625,
                        0.41015625,   0.4228515625, 0.343,     0.343,        0.398,        0.398,
                        0.343,        0.343,      0.3984375,   0.466,        0.458984375,  0.405,
                        0.18,         0.531,      0.531,       0.531,        0.499,        0.458984375,
                        0.458984375,  0.458984375, 0.458984375, 0.458984375, 0.68,         0.68,
                        0.378,        0.378,      0.212,       0.336043,     0.531,        0.2784,
                        0.3835616438356165};
  // The results written out, so that the formula used in the loop is itself checked against fixed
  // numbers: input 0 has 0.18 and gives 0.5 + (0.18 - 0.5) / 2 = 0.34.
  const double pivot[49] = {0.34,      0.4525,    0.4794922, 0.4672852, 0.34,      0.34,      0.457,
                            0.457,     0.457,     0.4794922, 0.426,     0.4455,    0.416665,  0.4385,
                            0.4115,    0.453,     0.4550781, 0.4550781, 0.4550781, 0.4614258, 0.4215,
                            0.4215,    0.449,     0.449,     0.4215,    0.4215,    0.4492188, 0.483,
                            0.4794922, 0.4525,    0.34,      0.5155,    0.5155,    0.5155,    0.4995,
                            0.4794922, 0.4794922, 0.4794922, 0.4794922, 0.4794922, 0.59,      0.59,
                            0.439,     0.439,     0.356,     0.4180215, 0.5155,    0.3892,    0.4417808};
  for (int input = 0; input < 49; ++input) {
    SCOPED_TRACE(input);
    // No reset is needed between passes, because this one value is overwritten each time and the
    // stages stay off. The pivots are written even so.
    live().set("InputGamut", input);
    const RenderSettings rs = read();
    // Worked out in double and rounded at the end. Rounding the grey to float first could differ
    // in the last bit and fail this exact check. A grey above 0.5 moves down: 0.68 gives 0.59.
    EXPECT_EQ(rs.vozoMidGrey, static_cast<float>(0.5 + (g[input] - 0.5) / 2));
    EXPECT_EQ(rs.printMidGrey, rs.vozoMidGrey);
    // The tolerance covers the seven decimals of the table: 0.458984375 gives 0.4794921875, listed
    // as 0.4794922.
    EXPECT_NEAR(rs.vozoMidGrey, pivot[input], 1e-7);
  }
}

// Every value comes from the render's time, not the host's current value: an
// animated exposure is read at frame 10 while the host's time is 0.
TEST_F(ReadSettings, ReadsAtTheRendersTime) {
  live().set("Exposure", 0.0);
  // The key at 0 holds the same value as the static one, so a gain of 2.0 can only come from the
  // key at frame 10.
  live().setKey("Exposure", 0.0, 0.0);
  live().setKey("Exposure", 10.0, 0.1);
  // Holds the host's clock away from frame 10, so a read that ignored the time passed in would
  // return 0. The fixture's reset restores parameters, not this clock.
  live().instance().plugin().host().currentTime = 0.0;
  EXPECT_EQ(read(10.0).exposureGain, 2.0f);
  // The second read at frame 0 shows that the first result was not kept.
  EXPECT_EQ(read(0.0).exposureGain, 0.0f);

  // Discards the log of the two reads above; the one at time 0 would otherwise fail the check on
  // times.
  live().takeReads();
  std::vector<double> times;
  read(10.0);
  const std::vector<std::string> names = live().takeReads(&times);
  // With no reads logged the loop below would pass without checking anything.
  ASSERT_FALSE(names.empty());
  // A read made without a time appears as -1.0e300 and fails here too, with the parameter's name
  // in the message.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(times[i], 10.0) << names[i];
}

// A skipped stage reads nothing of its own; each parameter is read once.
TEST_F(ReadSettings, SkippedStagesReadNothing) {
  // The reset before the test cleared the log and left every stage at its default, so the log now
  // holds this one read alone.
  read();
  const std::vector<std::string> names = live().takeReads();
  // A set drops repeats, so a smaller size than the list's means that some parameter was read more
  // than once.
  const std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size()) << "a parameter read twice";
  // Matches whole names by their prefix. The [A-Z] after some prefixes asks for a capital, so only
  // names that go on with a further word count. Parameters read in any state, such as InputGamut
  // and Exposure, match none of these.
  const std::regex stageParams("(Lab|Camera[A-Z]|Vozo[A-Z]|Print|Printer|Refine|Saturation|Hue|Chroma|Vibrance|Sat|Chr|Vib|"
                               "Halation[A-Z]|Soprano|Alto|Tenor|Baritone|Bass|Mezzo|Ensemble|Tone|Bleach|Output).*");
  for (const std::string& n : names) {
    // These switches match the pattern but have to be read to learn that their stage is off.
    // PitchBypass needs no exception, since no prefix matches it.
    if (n == "VozoBypass" || n == "PrintDisplayBypass" || n == "HalationBypass") continue;
    EXPECT_FALSE(std::regex_match(n, stageParams)) << n << " read while its stage is off";
  }
}

}  // namespace
