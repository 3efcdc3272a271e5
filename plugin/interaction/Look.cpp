#include "plugin/interaction/Look.h"

#include <stdexcept>
#include <unordered_map>

#include "plugin/schema/names.h"
#include "plugin/schema/table.h"

namespace qv::interaction {
namespace {

// The words of look.def's Fallback and Update columns.
namespace words {

// The two overloads let the Fallback column hold either a plain number or one of the named rules
// below; the table macro passes both through fallbackOf.
constexpr LookFallback fallbackOf(double value) { return {LookFallbackRule::Constant, value}; }
constexpr LookFallback fallbackOf(LookFallback rule) { return rule; }
constexpr LookFallback single(double value) {
  return {LookFallbackRule::Constant, static_cast<double>(static_cast<float>(value))};
}
constexpr LookFallback sourceWidth{LookFallbackRule::SourceWidth, 0.0};
constexpr LookFallback sourceHeight{LookFallbackRule::SourceHeight, 0.0};
constexpr LookFallback outputWidth{LookFallbackRule::OutputWidth, 0.0};
constexpr LookFallback outputHeight{LookFallbackRule::OutputHeight, 0.0};
constexpr LookFallback enhancerValue{LookFallbackRule::EnhancerValue, 0.0};
constexpr LookFallback peakWhite{LookFallbackRule::PeakWhite, 0.0};

// For kinds that need nothing beyond the line's own value or lines known by name; the parameter
// stays empty and the count and level 0.
constexpr LookLineUpdate only(LookUpdate kind) { return {kind, {}, 0, 0.0}; }
constexpr LookLineUpdate none = only(LookUpdate::None);
constexpr LookLineUpdate gamutSwitches = only(LookUpdate::GamutSwitches);
constexpr LookLineUpdate softClipVisibility = only(LookUpdate::SoftClipVisibility);
constexpr LookLineUpdate hdrSwitch = only(LookUpdate::HdrSwitch);
constexpr LookLineUpdate linearSwitch = only(LookUpdate::LinearSwitch);
constexpr LookLineUpdate sourceSizeVisibility = only(LookUpdate::SourceSizeVisibility);
constexpr LookLineUpdate targetSizeVisibility = only(LookUpdate::TargetSizeVisibility);
constexpr LookLineUpdate soupBypass = only(LookUpdate::SoupBypass);
constexpr LookLineUpdate cameraStock = only(LookUpdate::CameraStock);
constexpr LookLineUpdate labBleachBypass = only(LookUpdate::LabBleachBypass);
constexpr LookLineUpdate patternVisibility = only(LookUpdate::PatternVisibility);
constexpr LookLineUpdate printBleach = only(LookUpdate::PrintBleach);
constexpr LookLineUpdate raiseTo(double level) { return {LookUpdate::RaiseTo, {}, 0, level}; }

// The refine groups by their ColorRefine option.
constexpr int Two = 1, Three = 2, Four = 3, Five = 4, Six = 5, Seven = 6, Eight = 7, Nine = 8, Ten = 9,
              Eleven = 10, Twelve = 11;

// Macros because QV_PARAM is given the parameter's bare name, which a function argument could not
// carry. They are undefined right after the table, as such common words would otherwise be
// replaced wherever they appear below.
#define master(P, N) LookLineUpdate{LookUpdate::Master, QV_PARAM(P), N, 0.0}
#define labBleachMaster(P) LookLineUpdate{LookUpdate::LabBleachMaster, QV_PARAM(P), 3, 0.0}
#define enhancer(P) LookLineUpdate{LookUpdate::Enhancer, QV_PARAM(P), 0, 0.0}
#define enhancerLast(P) LookLineUpdate{LookUpdate::EnhancerLast, QV_PARAM(P), 0, 0.0}
#define swatch(P) LookLineUpdate{LookUpdate::Swatch, QV_PARAM(P), 0, 0.0}
// The 0.1 is the lowest hue applyLine uses for this swatch.
#define chromaSwatch(P) LookLineUpdate{LookUpdate::ChromaSwatch, QV_PARAM(P), 0, 0.1}
#define refineZone(W) LookLineUpdate{LookUpdate::RefineZone, {}, W, 0.0}

// The names come from the schema's constants and the handles from the
// instance's members: a parameter the schema does not hold does not compile.
constexpr LookLine kLines[] = {
#define QV_LOOK(Label, Param, Format, Fallback, Message, Update) \
  {(static_cast<void>(schema::name::Param), Label), QV_PARAM(Param), LookFormat::Format, fallbackOf(Fallback), \
   #Message[0], Update},
#include "plugin/interaction/look.def"
#undef QV_LOOK
};

#undef master
#undef labBleachMaster
#undef enhancer
#undef enhancerLast
#undef swatch
#undef chromaSwatch
#undef refineZone

}  // namespace words

// Adding or removing a row in look.def stops the build until kLookLineCount agrees; the exception
// text in lookLine names the count separately.
static_assert(sizeof(words::kLines) / sizeof(words::kLines[0]) == kLookLineCount, "a Look has 372 lines");

// Indexed by letter: 'a' is the first entry and 'c' the third, the one for Off and On. Inserting
// or reordering entries changes the message of the rows that use the letters after that point.
constexpr std::string_view kSuffixes[26] = {
    "a range between 0 and 48",
    "a range between -1.0 and 1.0. Using Default UI value",
    "0(Off) or 1(On). Using Default UI value",
    "a range between 0 and 1.0. Using Default UI value",
    "0, 1, or 2. Using Default UI value",
    "a range between 0 and 35. Using Default UI value",
    "a range between 10 - 12288. Using Clip Input resolution",
    "a range between 10 - 12288. Using Clip Output resolution",
    "a range between 10 and 12288. Using Clip Output resolution",
    "a range between 0.0 and 10.0. Using Default UI value",
    "a range between 0 and 24",
    "a range between 3000 - 14000",
    "a range between -1.0 - 1.0. Using Default UI value",
    "0, 1, 2, 3, or 4",
    "a range between 0 and 360.0. Using Default UI value",
    "0 - 11",
    "0, 1, 2, 3, 4, or 5",
    "a range between -0.5 - 0.5. Using Default UI value",
    "a range between -0.5 and 0.5. Using Default UI value",
    "a range between 0.1 and 1.0. Using Default UI value",
    "a range between 1 and 5. Using Default UI value",
    "0, 1, 2, 3, or 4. Using Default UI value",
    "a range between 0.0 and 50.0. Using Default UI value",
    "a range between 0 and 9",
    "a range between 0.0 - 1.0. Using Default UI value",
    "a range between 0 and 14",
};

}  // namespace

const LookLine& lookLine(int n) {
  // This also catches the 0 that findLookLine returns for an unknown name, which would otherwise
  // index before the table.
  if (n < 1 || n > kLookLineCount) throw std::out_of_range("a Look has lines 1 to 372");
  return words::kLines[n - 1];
}

int findLookLine(std::string_view name) {
  // Built on the first call and kept. The keys are views of names held by the constant table, so
  // they stay valid, and emplace keeps the first line if two store the same parameter.
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> m;
    for (int n = 1; n <= kLookLineCount; ++n) m.emplace(words::kLines[n - 1].param.name, n);
    return m;
  }();
  const auto it = index.find(name);
  return it == index.end() ? 0 : it->second;
}

LookRange acceptedRange(const LookLine& line) {
  // The line's parameter must be in the schema, as the result is used at once.
  const schema::Param* p = schema::findParam(line.param.name);
  switch (p->kind) {
    // Options count from 0, so a choice with 5 options accepts 0 to 4.
    case schema::Kind::Choice: return {0.0, static_cast<double>(p->options.count) - 1.0};
    case schema::Kind::Boolean: return {0.0, 1.0};
    default: return {p->min, p->max};
  }
}

bool runsWhenNotRead(LookUpdate kind) {
  switch (kind) {
    case LookUpdate::Master:
    case LookUpdate::SoftClipVisibility:
    case LookUpdate::EnhancerLast:
    case LookUpdate::LabBleachMaster: return true;
    default: return false;
  }
}

// applyLine skips its direct write for these kinds, so its switch has to write the parameter
// instead; Enhancer lines leave that to EnhancerLast. A new kind left out here is written directly
// before its update runs.
bool replacesWrite(LookUpdate kind) {
  switch (kind) {
    case LookUpdate::HdrSwitch:
    case LookUpdate::LinearSwitch:
    case LookUpdate::Enhancer:
    case LookUpdate::EnhancerLast:
    case LookUpdate::SoupBypass:
    case LookUpdate::CameraStock:
    case LookUpdate::LabBleachBypass:
    case LookUpdate::PrintBleach: return true;
    default: return false;
  }
}

std::string_view lookMessageSuffix(char code) {
  if (code < 'a' || code > 'z') throw std::out_of_range("message codes run from a to z");
  // Needs the letters to have consecutive codes, as they do in ASCII.
  return kSuffixes[code - 'a'];
}

// The range in this text is not derived from acceptedRange, so a changed parameter range needs a
// matching suffix chosen as well.
std::string lookValueMessage(const LookLine& line) {
  return std::string("Quorvelin : Set '") + line.label + "' to " + std::string(lookMessageSuffix(line.message));
}

std::string lookRejectedMessage(const LookLine& line) {
  return std::string("Quorvelin : Unable to read '") + line.label +
         "'. The Look file was not loaded and nothing was changed";
}

}  // namespace qv::interaction
