/*
 * Writes the values of a look as text and reads them back, both driven by the same table of lines.
 * Parsing goes strictly in file order: each value is checked, replaced by a fallback when refused,
 * and stored before the next line, because two fallback rules look back at earlier results. A
 * missing label ends the parse. The writer's formatting also serves the parser, which compares
 * lengths to tell whether a last line without a line end was cut.
 */
#include "plugin/interaction/LookText.h"

#include <algorithm>
#include <optional>

#include "plugin/files/LineCodec.h"

namespace qv::interaction {
namespace {

// The HDR display gamuts of OutputDisplayGamut.
bool isHdrDisplay(int option) {
  switch (option) {
    case 6: case 7: case 8: case 10: case 12: case 14: return true;
    default: return false;
  }
}

// parseLook rounds the values of these kinds to float, so 0.1 is kept as about 0.1000000015.
bool heldInSinglePrecision(LookUpdate kind) { return kind == LookUpdate::Enhancer || kind == LookUpdate::EnhancerLast; }

// Whether a read without a line end, the last of its file, ends inside its
// value: what follows the label is empty or only the start of a number (a
// sign, a point), or a number shorter than the writer writes it. The
// writer's value texts have a fixed number of decimals, so a value cut
// inside them reads short; a whole value reads at its full length.
bool cutShort(const LookLine& line, std::string_view read) {
  const std::size_t at = read.find(line.label);
  if (at == std::string_view::npos) return false;
  std::string_view rest = read.substr(at + std::string_view(line.label).size());
  const std::size_t first = rest.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string_view::npos) return true;
  rest = rest.substr(first, rest.find_last_not_of(" \t\n\v\f\r") - first + 1);
  if (rest.find_first_not_of("+-.") == std::string_view::npos) return true;
  if (line.format == LookFormat::Int) {
    const std::optional<int> i = files::strictInt(rest);
    return i && rest.size() < formatLookValue(line, *i).size();
  }
  const std::optional<double> d = files::strictReal(rest);
  // With four decimals 0.01 is written as 0.0100, four characters against six, so it counts as
  // cut. Text that is not a number is not called cut here; parseLookValue has already refused it.
  return d && rest.size() < formatLookValue(line, *d).size();
}

constexpr int kEnhancerChoiceLine = 29;
constexpr int kDisplayGamutLine = 365;

}  // namespace

std::string formatLookValue(const LookLine& line, double value) {
  switch (line.format) {
    // The cast drops any fraction: 2.9 is written as 2.
    case LookFormat::Int: return files::intText(static_cast<int>(value));
    case LookFormat::Real4: return files::fixedText(static_cast<float>(value), 4);
    case LookFormat::Real1: return files::fixedText(static_cast<float>(value), 1);
  }
  return {};
}

std::string formatLook(const LookValues& values) {
  std::string text;
  text.reserve(static_cast<std::size_t>(kLookLineCount) * files::kReadLimit);
  for (int n = 1; n <= kLookLineCount; ++n) {
    const LookLine& line = lookLine(n);
    text += line.label;
    text += formatLookValue(line, values[static_cast<std::size_t>(n - 1)]);
    text += '\n';
  }
  return text;
}

bool parseLookValue(const LookLine& line, std::string_view valueText, double& value) {
  double parsed = 0.0;
  if (line.format == LookFormat::Int) {
    const std::optional<int> i = files::strictInt(valueText);
    if (!i) return false;
    parsed = *i;
  } else {
    const std::optional<double> d = files::strictReal(valueText);
    if (!d) return false;
    parsed = *d;
  }
  // Both bounds are inclusive. On refusal value stays untouched, and parseLook then sets it from
  // the fallback.
  const LookRange range = acceptedRange(line);
  if (parsed < range.min || parsed > range.max) return false;
  value = parsed;
  return true;
}

// Earlier lines count with their final values, their own fallbacks included, so n must come after
// the line its rule looks at. A line not yet parsed reads as 0, which would give 0.0 for
// EnhancerValue and 0.1 for PeakWhite.
double lookFallback(int n, const LookParse& earlier, const LookClipSize& clipSize) {
  const LookFallback& f = lookLine(n).fallback;
  switch (f.rule) {
    case LookFallbackRule::Constant: return f.value;
    case LookFallbackRule::SourceWidth:
    case LookFallbackRule::SourceHeight:
    case LookFallbackRule::OutputWidth:
    case LookFallbackRule::OutputHeight: return clipSize(f.rule);
    case LookFallbackRule::EnhancerValue: return earlier.line(kEnhancerChoiceLine).value != 0.0 ? 2.0 : 0.0;
    case LookFallbackRule::PeakWhite:
      return isHdrDisplay(static_cast<int>(earlier.line(kDisplayGamutLine).value)) ? 0.203 : 0.1;
  }
  return f.value;
}

std::vector<int> LookParse::replaced() const {
  std::vector<int> out;
  for (int n = 1; n <= kLookLineCount; ++n)
    if (line(n).read && !line(n).accepted) out.push_back(n);
  return out;
}

LookParse parseLook(std::string_view text, const LookClipSize& clipSize) {
  LookParse parse;
  // One read past the last line shows whether the last line ended there.
  const std::vector<std::string> reads = files::lineReads(text, kLookLineCount + 1);
  const int lines = std::min(static_cast<int>(reads.size()), kLookLineCount);
  for (int n = 1; n <= lines; ++n) {
    const LookLine& line = lookLine(n);
    const std::optional<std::string> valueText = files::labelledValue(reads[static_cast<std::size_t>(n - 1)], line.label);
    if (!valueText) {
      parse.missingLabel = n;
      // linesRead stays at n - 1 and the later lines keep read false, so replaced() passes over
      // them.
      break;
    }
    LookLineResult& result = parse.lines[static_cast<std::size_t>(n - 1)];
    result.read = true;
    result.accepted = parseLookValue(line, *valueText, result.value);
    if (!result.accepted) result.value = lookFallback(n, parse, clipSize);
    // Raises a fallback as well as a value from the file, and leaves accepted alone, so a raised
    // line is not listed by replaced(). It comes before the rounding so that the level is rounded
    // too.
    if (line.update.kind == LookUpdate::RaiseTo && result.value < line.update.level) result.value = line.update.level;
    if (heldInSinglePrecision(line.update.kind)) result.value = static_cast<float>(result.value);
    parse.linesRead = n;
  }
  // The count is tested first so that the last read exists when indexed. Without a line end there,
  // a further read means the line outran one read; none means the text ended.
  if (parse.linesRead == kLookLineCount && reads[kLookLineCount - 1].back() != '\n') {
    if (reads.size() > static_cast<std::size_t>(kLookLineCount))
      parse.lastLineLong = true;
    else
      parse.lastLineCut = cutShort(lookLine(kLookLineCount), reads[kLookLineCount - 1]);
  }
  return parse;
}

// The extra byte leaves room for the read after the last line, which parseLook needs to set
// lastLineLong.
std::size_t lookFileBytes() { return static_cast<std::size_t>(kLookLineCount) * files::kReadBytes + 1; }

}  // namespace qv::interaction
