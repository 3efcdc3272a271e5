// The Look lines' table: the shape of its labels and formats, the ranges
// its messages name against the ranges its lines accept, its fallbacks, and
// the whole table against a committed golden dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/interaction/Look.h"
#include "plugin/schema/table.h"

namespace {

using qv::interaction::acceptedRange;
using qv::interaction::kLookLineCount;
using qv::interaction::LookFallbackRule;
using qv::interaction::LookFormat;
using qv::interaction::lookLine;
using qv::interaction::LookUpdate;

// Seventeen significant digits are enough to tell two different doubles apart, so the golden dump
// shows a change in even the last bit of a range or fallback. The price is that 0.1 prints as
// 0.10000000000000001.
std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.17g", v);
  return text;
}

const char* formatName(LookFormat f) {
  switch (f) {
    case LookFormat::Int: return "%d";
    case LookFormat::Real4: return "%.4f";
    case LookFormat::Real1: return "%.1f";
  }
  return "?";
}

std::string fallbackText(const qv::interaction::LookFallback& f) {
  switch (f.rule) {
    case LookFallbackRule::Constant: return number(f.value);
    case LookFallbackRule::SourceWidth: return "source width";
    case LookFallbackRule::SourceHeight: return "source height";
    case LookFallbackRule::OutputWidth: return "output width";
    case LookFallbackRule::OutputHeight: return "output height";
    case LookFallbackRule::EnhancerValue: return "enhancer value";
    case LookFallbackRule::PeakWhite: return "peak white";
  }
  return "?";
}

std::string updateText(const qv::interaction::LookLineUpdate& u) {
  // Indexed by the numeric value of the update's kind, without a bounds check, so the twenty names
  // must stand in the order of the enumerators. A kind inserted in the middle needs its name at
  // the same position, or later kinds would be dumped under the wrong text.
  static const char* const names[] = {
      "none", "gamut switches", "master", "soft clip visibility", "HDR switch", "linear switch",
      "source size visibility", "target size visibility", "enhancer", "enhancer last", "soup bypass",
      "camera stock", "swatch", "chroma swatch", "refine zone", "lab bleach master", "lab bleach bypass",
      "pattern visibility", "print bleach", "raise to"};
  std::string text = names[static_cast<int>(u.kind)];
  // The parameter, count and level are appended only when set. A count of 0 or a level of 0.0
  // leaves no trace, so the dump can't tell it from an unset one.
  if (u.param.name) text += std::string(" ") + u.param.name;
  if (u.count) text += " " + std::to_string(u.count);
  if (u.level != 0.0) text += " " + number(u.level);
  return text;
}

// One line per Look line: number, label, parameter, format, accepted range,
// fallback, message code and suffix, update.
std::string dump() {
  std::ostringstream out;
  for (int n = 1; n <= kLookLineCount; ++n) {
    const auto& line = lookLine(n);
    const auto range = acceptedRange(line);
    out << n << '\t' << line.label << '\t' << line.param.name << '\t' << formatName(line.format) << "\t["
        << number(range.min) << ", " << number(range.max) << "]\t" << fallbackText(line.fallback) << '\t'
        << line.message << " \"" << qv::interaction::lookMessageSuffix(line.message) << "\"\t"
        << updateText(line.update) << '\n';
  }
  return out.str();
}

TEST(LookTable, LabelsAreThirtySixCharactersAndFiveHoldAnotherBar) {
  std::vector<int> withInnerBar;
  std::set<std::string> labels;
  for (int n = 1; n <= kLookLineCount; ++n) {
    const std::string label = lookLine(n).label;
    SCOPED_TRACE(label);
    // The width is part of the file format: a Look line is read at most 44 characters at a time,
    // which leaves 36 for the label, 7 for the value and 1 for the line feed. A longer label would
    // push a value such as -1.0000 past that limit.
    EXPECT_EQ(label.size(), 36u);
    EXPECT_EQ(label.back(), '|');
    EXPECT_NE(label.find('('), std::string::npos) << "a caption documents its range";
    if (label.find('|') != label.size() - 1) withInnerBar.push_back(n);
    EXPECT_TRUE(labels.insert(label).second) << "labels are unique";
  }
  EXPECT_EQ(withInnerBar, (std::vector<int>{1, 19, 24, 29, 320}));
}

TEST(LookTable, FormatsFollowTheParametersKinds) {
  int counts[3] = {};
  std::set<std::string> stored;
  for (int n = 1; n <= kLookLineCount; ++n) {
    const auto& line = lookLine(n);
    SCOPED_TRACE(line.label);
    ++counts[static_cast<int>(line.format)];
    EXPECT_TRUE(stored.insert(line.param.name).second) << "each parameter is stored once";
    const qv::schema::Param* p = qv::schema::findParam(line.param.name);
    // A fatal check, because the lines below dereference p; an unknown name ends the whole test
    // here and leaves the counts unchecked.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, line.param.kind);
    const bool whole = p->kind == qv::schema::Kind::Int || p->kind == qv::schema::Kind::Choice ||
                       p->kind == qv::schema::Kind::Boolean;
    EXPECT_EQ(line.format == LookFormat::Int, whole);
    // One decimal for the degree controls, four for the other reals.
    if (line.format != LookFormat::Int) EXPECT_EQ(line.format == LookFormat::Real1, p->max == 360.0);
  }
  EXPECT_EQ(counts[static_cast<int>(LookFormat::Int)], 44);
  EXPECT_EQ(counts[static_cast<int>(LookFormat::Real4)], 232);
  EXPECT_EQ(counts[static_cast<int>(LookFormat::Real1)], 96);
}

// A message tells the user which values the line takes: its first and last
// numbers are the accepted range's ends. Line 310 keeps its suffix's 0.1 as
// the file has always said it, though it accepts 0 as well.
TEST(LookTable, MessagesNameTheRangesTheLinesAccept) {
  // The minus sign counts only when a digit follows directly. '0 - 11' therefore gives 0 and 11,
  // while '-1.0 and 1.0' gives -1 and 1.
  const std::regex numberPattern(R"(-?\d+(\.\d+)?)");
  for (int n = 1; n <= kLookLineCount; ++n) {
    const auto& line = lookLine(n);
    SCOPED_TRACE(std::to_string(n) + " " + line.label);
    const std::string suffix(qv::interaction::lookMessageSuffix(line.message));
    std::vector<double> numbers;
    for (std::sregex_iterator it(suffix.begin(), suffix.end(), numberPattern), end; it != end; ++it)
      numbers.push_back(std::stod(it->str()));
    ASSERT_GE(numbers.size(), 2u);
    const auto range = acceptedRange(line);
    EXPECT_EQ(numbers.front(), n == 310 ? 0.1 : range.min);
    EXPECT_EQ(numbers.back(), range.max);
  }
}

TEST(LookTable, TheChangedMessagesInFull) {
  struct Case {
    int line;
    const char* text;
  };
  const Case cases[] = {
      {19, "Quorvelin : Set 'Input Format | Res(0 - 40)---------|' to a range between 0 and 35. Using Default UI value"},
      {24, "Quorvelin : Set 'Output Format | Res(0 - 40)--------|' to a range between 0 and 35. Using Default UI value"},
      {110, "Quorvelin : Set 'Vozo Refine(0 - 12)----------------|' to 0 - 11"},
      {330, "Quorvelin : Set 'Vozo Dmax-R(0.0 - 1.0)-------------|' to a range between -1.0 and 1.0. Using Default UI value"},
      {365, "Quorvelin : Set 'Print Display Gamut(0 - 30)--------|' to a range between 0 and 14"},
      {1, "Quorvelin : Set 'In | Out Color Space(0 - 50)-------|' to a range between 0 and 48"},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::interaction::lookValueMessage(lookLine(c.line)), c.text);
  // A rejected file changes nothing: the message names the line and says so.
  EXPECT_EQ(qv::interaction::lookRejectedMessage(lookLine(2)),
            "Quorvelin : Unable to read 'Exposure(-1.0 - 1.0)---------------|'. The Look file was not loaded and "
            "nothing was changed");
}

TEST(LookTable, ConstantFallbacksAreValuesTheLinesAccept) {
  for (int n = 1; n <= kLookLineCount; ++n) {
    const auto& line = lookLine(n);
    if (line.fallback.rule != LookFallbackRule::Constant) continue;
    SCOPED_TRACE(line.label);
    const auto range = acceptedRange(line);
    EXPECT_GE(line.fallback.value, range.min);
    EXPECT_LE(line.fallback.value, range.max);
  }
  // 0.141 stored in single precision and widened to double, hence the exact literal; comparing
  // with the double 0.141 would fail.
  EXPECT_EQ(lookLine(367).fallback.value, 0.14100000262260437);
}

TEST(LookTable, UpdatesThatMakeTheWriteAndThoseThatRunAlways) {
  std::vector<int> inPlace, always;
  for (int n = 1; n <= kLookLineCount; ++n) {
    if (qv::interaction::replacesWrite(lookLine(n).update.kind)) inPlace.push_back(n);
    if (qv::interaction::runsWhenNotRead(lookLine(n).update.kind)) always.push_back(n);
  }
  EXPECT_EQ(inPlace, (std::vector<int>{17, 18, 29, 30, 31, 32, 40, 45, 319, 358}));
  EXPECT_EQ(always, (std::vector<int>{11, 16, 32, 39, 55, 70, 85, 100, 302, 306, 309, 313, 318, 329, 332, 339, 342,
                                      345, 348, 351, 362, 369}));
  EXPECT_EQ(qv::interaction::findLookLine("PrinterLightBlue"), 372);
  EXPECT_EQ(qv::interaction::findLookLine("RefineTwelveZoneHighRange"), 297);
  EXPECT_EQ(qv::interaction::findLookLine("PrinterLightsRGB"), 0) << "masters are not stored";
}

// The whole table against the committed dump. After an intended change run
// the test with QUORVELIN_UPDATE_GOLDEN=1 to rewrite the file, and review
// the difference.
TEST(LookTable, MatchesTheGoldenDump) {
  const std::string text = dump();
  if (const char* update = std::getenv("QUORVELIN_UPDATE_GOLDEN"); update && *update == '1') {
    // The temporary stream is closed at the end of this statement, so the file is written out
    // before the skip. Binary mode here and in the read below keeps line feeds untranslated, which
    // the exact comparison relies on.
    std::ofstream(QV_LOOK_TABLE_GOLDEN, std::ios::binary) << text;
    // GTEST_SKIP returns from the test, so a rewriting run is reported as skipped and not as a
    // pass against the text it has just written.
    GTEST_SKIP() << "rewrote " << QV_LOOK_TABLE_GOLDEN;
  }
  std::ifstream in(QV_LOOK_TABLE_GOLDEN, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << QV_LOOK_TABLE_GOLDEN;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(golden.str(), text);
}

}  // namespace
