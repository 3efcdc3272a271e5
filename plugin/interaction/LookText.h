#pragma once
// A Look file as text: the writer's formatting of the 372 values and the
// parser that turns a file's text back into the 372 values to apply. Both
// read the lines' table (Look.h) and work in the C locale whatever the
// host's locale is. Neither touches the host: the save and load reactions
// read and write the parameters.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/interaction/Look.h"

namespace qv::interaction {

// One value per line, line n at index n - 1: a switch as 0 or 1, a choice
// as its option index.
using LookValues = std::array<double, kLookLineCount>;

// One line's value text: "%d", or "%.4f" / "%.1f" of the value rounded to
// single precision.
std::string formatLookValue(const LookLine& line, double value);
// The whole file: for each line its label, its value text and a line feed.
std::string formatLook(const LookValues& values);

// A value text checked as the line takes it: the whole token an integer
// for an Int line, a finite number otherwise, within the line's accepted
// range. False: the line's message and fallback apply.
bool parseLookValue(const LookLine& line, std::string_view valueText, double& value);

// The size a clip-size fallback stands for (LookFallbackRule SourceWidth to
// OutputHeight): asked only when such a line needs its fallback.
using LookClipSize = std::function<int(LookFallbackRule)>;

struct LookLineResult {
  bool read = false;      // the file held this line, its label found
  bool accepted = false;  // its value was accepted as written
  double value = 0.0;     // what the line stands for: the value read or the
                          // fallback, raised where the line says so, and
                          // for lines 29 to 32 held in single precision
};

struct LookParse {
  std::array<LookLineResult, kLookLineCount> lines{};
  // The line whose label the read in its place lacks, 0 when none did;
  // no line from it on is read.
  int missingLabel = 0;
  // The lines the file held: 372 for a whole file, fewer when it ended.
  int linesRead = 0;

  // The last line goes on past one read: longer than a line can be.
  bool lastLineLong = false;
  // The file ends inside the last line's value: no line end, and the value
  // is shorter than the writer writes it (0.0109 cut to 0.01, a sign or
  // nothing left after the label).
  bool lastLineCut = false;

  const LookLineResult& line(int n) const { return lines.at(static_cast<std::size_t>(n - 1)); }
  // Every line read whole and every label found.
  bool complete() const { return firstFailing() == 0; }
  // The first line that fails the check of a whole file, 0 for none.
  int firstFailing() const {
    if (missingLabel != 0) return missingLabel;
    if (linesRead < kLookLineCount) return linesRead + 1;
    return lastLineLong || lastLineCut ? kLookLineCount : 0;
  }
  // The lines whose value was replaced by the fallback, in file order.
  std::vector<int> replaced() const;
};

// The fallback of line n given the lines before it.
double lookFallback(int n, const LookParse& earlier, const LookClipSize& clipSize);

// Parses a Look file's text (anything after line 372 is ignored): the line
// reads and the labels of the line codec (plugin/files/LineCodec.h), then
// each value checked, replaced by its fallback when not accepted. Nothing
// is applied here.
LookParse parseLook(std::string_view text, const LookClipSize& clipSize);

// The most bytes of a file that parseLook can use.
std::size_t lookFileBytes();

}  // namespace qv::interaction
