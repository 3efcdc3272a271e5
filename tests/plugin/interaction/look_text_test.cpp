// A Look file's text: the writer's value texts, and the parser's reading of
// a file, line by line: labels, strict values, fallbacks and their messages,
// the 44-character reads, carriage returns, short and damaged files.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/interaction/LookText.h"

namespace {

using qv::interaction::LookFallbackRule;
using qv::interaction::lookLine;
using qv::interaction::LookParse;
using qv::interaction::parseLook;

// Binary mode keeps the file's line ends as they are, so the text can be compared byte for byte
// with what the writer makes. A file that can't be opened gives an empty string; the count of 372
// lines in the first test reports that.
std::string defaultFile() {
  std::ifstream in(QV_LOOK_DEFAULT_FILE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's lines, each with its line feed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l;
  return text;
}

// The clip images' sizes a fallback asks for.
int clipSize(LookFallbackRule rule) {
  // Four different sizes, so a test can tell from the value alone which image and which side a
  // fallback asked for: 4096 can only be the source width. Output height is left to the default
  // case.
  switch (rule) {
    case LookFallbackRule::SourceWidth: return 4096;
    case LookFallbackRule::SourceHeight: return 2160;
    case LookFallbackRule::OutputWidth: return 1280;
    default: return 720;
  }
}

TEST(LookText, TheDefaultFileReadsWholeAndAsWritten) {
  const std::string text = defaultFile();
  ASSERT_EQ(linesOf(text).size(), 372u);
  const LookParse parse = parseLook(text, clipSize);
  EXPECT_TRUE(parse.complete());
  EXPECT_TRUE(parse.replaced().empty());
  // Every value formats back to the text it was read from.
  qv::interaction::LookValues values{};
  for (int n = 1; n <= 372; ++n) values[n - 1] = parse.line(n).value;
  EXPECT_EQ(qv::interaction::formatLook(values), text);
}

// One line of the default file replaced by `line` (the label is line n's
// unless `raw`).
struct Case {
  const char* title;
  int n;
  std::string text;  // what follows the label, line end included
  bool accepted;
  double value;
  std::vector<std::pair<int, double>> before = {};  // earlier lines set first (value texts)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

TEST(LookText, ValuesAcceptedOrReplacedByTheirFallback) {
  // For a rejected row the value is the line's fallback. It can depend on an earlier line: peak
  // white 2.0 falls back to 0.203 after gamut 7 but to 0.1 after gamut 2. Accepted doesn't mean
  // unchanged either, as 0.0004 is taken and raised to 0.001. Strings with a NUL are built with
  // their length, since the constructor would otherwise stop at it, and the literal with a 7 after
  // the NUL is split because the two would be read as one octal escape.
  const std::vector<Case> cases = {
      {"blanks after the separator", 2, "   0.5\n", true, 0.5},
      {"trailing blanks", 2, "0.25  \n", true, 0.25},
      {"a sign and no leading zero", 2, "+.75\n", true, 0.75},
      {"text after the number", 2, "0.5x\n", false, 0.0},
      {"an empty value", 2, "\n", false, 0.0},
      {"a real on a %d line", 1, "1.7\n", false, 0.0},
      {"nan", 2, "nan\n", false, 0.0},
      {"NaN in capitals", 2, "NaN\n", false, 0.0},
      {"inf", 2, "inf\n", false, 0.0},
      {"beyond double's range", 2, "1e999\n", false, 0.0},
      {"hexadecimal", 1, "0x10\n", false, 0.0},
      {"hexadecimal on a real line", 2, "0x1p-2\n", false, 0.0},
      {"an exponent within range", 2, "5e-1\n", true, 0.5},
      {"input format 35, the last option", 19, "35\n", true, 35.0},
      {"input format 36, past the options", 19, "36\n", false, 0.0},
      {"Dmax -0.5, the density's own range", 330, "-0.5\n", true, -0.5},
      {"Dmax -1.5", 330, "-1.5\n", false, 0.838},
      {"refine 11, the last group", 110, "11\n", true, 11.0},
      {"refine 12, past the groups", 110, "12\n", false, 0.0},
      {"display gamut 15, past the options", 365, "15\n", false, 0.0},
      {"shoulder pivot 0.05", 310, "0.05\n", true, 0.05},
      {"print bypass 7", 352, "7\n", false, 1.0},
      {"a switch of 1", 3, "1\n", true, 1.0},
      {"cast 2999, below the range", 46, "2999\n", false, 6504.0},
      {"cast 3000, the lower end", 46, "3000\n", true, 3000.0},
      {"source width 5: the source image's width", 20, "5\n", false, 4096.0},
      {"source height 0: the source image's height", 21, "0\n", false, 2160.0},
      {"target width 20000: the output image's width", 25, "20000\n", false, 1280.0},
      {"target height x: the output image's height", 26, "x\n", false, 720.0},
      {"enhancer amount -1 with an enhancer on line 29", 32, "-1\n", false, 2.0, {{29, 1}}},
      {"enhancer amount -1 without one", 30, "-1\n", false, 0.0},
      {"an enhancer value held in single precision", 31, "0.1\n", true, static_cast<float>(0.1)},
      {"peak white 0.0004 is raised to 0.001", 366, "0.0004\n", true, 0.001},
      {"peak white 2.0 after an HDR gamut", 366, "2.0\n", false, 0.203, {{365, 7}}},
      {"peak white 2.0 after an SDR gamut", 366, "2.0\n", false, 0.1, {{365, 2}}},
      {"print black 2: 0.141 in single precision", 368, "2\n", false, 0.14100000262260437},
      {"a CRLF line with a seven-character value", 2, "-1.0000\r\n", true, -1.0},
      {"the last line without a line feed", 372, "0.9090", true, 0.909},
      {"a carriage return inside the value", 2, "0.\r5\n", false, 0.0},
      {"a NUL and junk after the value", 2, std::string("0.5\0\xff\xfe\n", 7), false, 0.0},
      {"a NUL just before the line feed", 2, std::string("0.5\0\n", 5), false, 0.0},
      {"a NUL after a %d value", 12, std::string("1\0" "7\n", 4), false, 0.0},
      {"a short value on a line with its line feed", 372, "0.01\n", true, 0.01},
  };
  const std::vector<std::string> base = linesOf(defaultFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> lines = base;
    for (const auto& [n, v] : c.before)
      lines[n - 1] = std::string(lookLine(n).label) + std::to_string(static_cast<int>(v)) + "\n";
    lines[c.n - 1] = lookLine(c.n).label + c.text;
    if (c.n == 372) lines.resize(372);
    const LookParse parse = parseLook(joined(lines), clipSize);
    // A bad value doesn't make the file bad: the parse still counts as complete, and only the
    // value is replaced.
    EXPECT_TRUE(parse.complete());
    EXPECT_EQ(parse.line(c.n).accepted, c.accepted);
    EXPECT_EQ(parse.line(c.n).value, c.value);
    EXPECT_EQ(parse.replaced(), c.accepted ? std::vector<int>{} : std::vector<int>{c.n});
  }
}

TEST(LookText, TextBeforeTheLabelStaysInTheValue) {
  std::vector<std::string> lines = linesOf(defaultFile());
  lines[1] = std::string("ab ") + lookLine(2).label + "0.5\n";
  const LookParse parse = parseLook(joined(lines), clipSize);
  EXPECT_TRUE(parse.line(2).read);
  EXPECT_FALSE(parse.line(2).accepted);
  EXPECT_EQ(parse.line(2).value, 0.0);
  EXPECT_EQ(qv::interaction::lookValueMessage(lookLine(2)),
            "Quorvelin : Set 'Exposure(-1.0 - 1.0)---------------|' to a range between -1.0 and 1.0. Using Default UI "
            "value");
}

TEST(LookText, ReadsOfFortyFourCharactersAndCarriageReturns) {
  const std::vector<std::string> base = linesOf(defaultFile());
  {
    SCOPED_TRACE("a 45-character line: its first 44 characters, then a read without the next label");
    std::vector<std::string> lines = base;
    lines[1] = std::string(lookLine(2).label) + "0.123456\n";
    ASSERT_EQ(lines[1].size(), 45u);
    const LookParse parse = parseLook(joined(lines), clipSize);
    EXPECT_TRUE(parse.line(2).accepted);
    EXPECT_EQ(parse.line(2).value, 0.123456);
    EXPECT_EQ(parse.missingLabel, 3);
    EXPECT_EQ(parse.linesRead, 2);
    EXPECT_FALSE(parse.line(3).read);
  }
  {
    SCOPED_TRACE("a whole file with CRLF line ends reads as with LF");
    std::string crlf;
    // Drops the line feed and appends both characters, which relies on the base lines ending in a
    // line feed. With a seven-character value such a line has 45 characters and still reads, as
    // the -1.0000 row above shows, so the carriage return doesn't count toward the 44.
    for (const std::string& l : base) crlf += l.substr(0, l.size() - 1) + "\r\n";
    const LookParse parse = parseLook(crlf, clipSize);
    EXPECT_TRUE(parse.complete());
    EXPECT_TRUE(parse.replaced().empty());
  }
  {
    SCOPED_TRACE("eight characters and a CRLF are still one character too many");
    std::vector<std::string> lines = base;
    lines[1] = std::string(lookLine(2).label) + "-0.50000\r\n";
    const LookParse parse = parseLook(joined(lines), clipSize);
    EXPECT_EQ(parse.line(2).value, -0.5);
    EXPECT_EQ(parse.missingLabel, 3);
  }
}

TEST(LookText, MissingLabelsShortFilesAndLinesAfterTheLast) {
  const std::vector<std::string> base = linesOf(defaultFile());
  struct Shape {
    const char* title;
    std::string text;
    int missingLabel;
    int linesRead;
  };
  std::vector<std::string> lowerCase = base;
  lowerCase[199] = "vozo" + lowerCase[199].substr(4);
  std::vector<std::string> swapped = base;
  std::swap(swapped[40], swapped[41]);
  std::vector<std::string> extraLine = base;
  extraLine.insert(extraLine.begin() + 10, "\n");
  const std::vector<std::string> first120(base.begin(), base.begin() + 120);
  const std::vector<Shape> shapes = {
      {"not a Look file", "Natron GPU selection(0,1,2,3)----------|0\n", 1, 0},
      {"an empty file", "", 0, 0},
      {"a label in other letter case", joined(lowerCase), 200, 199},
      {"two lines swapped", joined(swapped), 41, 40},
      {"an empty line among them", joined(extraLine), 11, 10},
      {"a file that ends after line 120", joined(first120), 0, 120},
      {"lines after the 372nd are never read", joined(base) + "anything at all\n", 0, 372},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.title);
    const LookParse parse = parseLook(s.text, clipSize);
    EXPECT_EQ(parse.missingLabel, s.missingLabel);
    EXPECT_EQ(parse.linesRead, s.linesRead);
    EXPECT_EQ(parse.complete(), s.missingLabel == 0 && s.linesRead == 372);
    for (int n = s.linesRead + 1; n <= 372; ++n) ASSERT_FALSE(parse.line(n).read) << n;
  }
}

// A last line without a line end whose number is shorter than the writer
// would have written it was cut inside its value: the file is damaged, and
// its last line is the one that fails. A whole value, however it ends, reads.
TEST(LookText, ALastLineCutInsideItsValueIsDamaged) {
  const std::vector<std::string> base = linesOf(defaultFile());
  struct Last {
    const char* title;
    std::string text;  // after line 372's label, the end of the file
    bool damaged;
  };
  // The writer gives this line four decimals, so 0.0109 has six characters, and a shorter number
  // at the very end of the file was cut. A line feed proves that the line was finished, which is
  // why 0.01 passes with one and fails without.
  const Last cases[] = {
      {"0.0109 cut to 0.01", "0.01", true},
      {"cut after the point", "0.", true},
      {"cut before the point", "0", true},
      {"a sign left", "-", true},
      {"cut right after the separator", "", true},
      {"blanks only", "  ", true},
      {"the whole value", "0.0109", false},
      {"the whole value and a carriage return", "0.0109\r", false},
      {"the whole value after blanks", "  0.0109", false},
      {"the whole value and its line feed", "0.0109\n", false},
      {"a short value and its line feed", "0.01\n", false},
  };
  for (const Last& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> lines = base;
    lines[371] = lookLine(372).label + c.text;
    const LookParse parse = parseLook(joined(lines), clipSize);
    EXPECT_EQ(parse.complete(), !c.damaged);
    EXPECT_EQ(parse.firstFailing(), c.damaged ? 372 : 0);
    // The label was found and the line counted, so these two look the same as for a whole file;
    // the damage shows only in complete() and firstFailing().
    EXPECT_EQ(parse.missingLabel, 0);
    EXPECT_EQ(parse.linesRead, 372);
  }
}

// The host may run in any locale; the file's numbers never change with it.
TEST(LookText, TheHostsLocaleChangesNothing) {
  const std::string text = defaultFile();
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing (locales-all)";
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
  // Proves that printf now writes a decimal comma; otherwise the test could pass without testing
  // anything. The check is non-fatal because a return here would skip the reset below and leave
  // the locale set for later tests in the process.
  EXPECT_STREQ(probe, "0,5") << "the locale is in force";
  const LookParse parse = parseLook(text, clipSize);
  qv::interaction::LookValues values{};
  for (int n = 1; n <= 372; ++n) values[n - 1] = parse.line(n).value;
  const std::string written = qv::interaction::formatLook(values);
  // The locale belongs to the whole process, so it is put back before the results are checked.
  // Both parseLook and formatLook have to run above this line.
  std::setlocale(LC_ALL, "C");
  EXPECT_TRUE(parse.complete());
  EXPECT_TRUE(parse.replaced().empty());
  EXPECT_EQ(written, text);
}

TEST(LookText, ValueTextsRoundToSinglePrecisionFirst) {
  struct Value {
    int line;
    double value;
    const char* text;
  };
  const Value values[] = {
      {2, 0.00005, "0.0000"},     // the double would give 0.0001
      {2, 0.12345678, "0.1235"},
      {2, -0.00001, "-0.0000"},
      {57, 123.45, "123.4"},      // the double would give 123.5
      {57, 360.0, "360.0"},
      {46, 14000, "14000"},
      {1, 48, "48"},
  };
  for (const Value& v : values)
    EXPECT_EQ(qv::interaction::formatLookValue(lookLine(v.line), v.value), v.text) << v.line << " " << v.value;
}

}  // namespace
