#pragma once
// The line codec of the files a user writes and the plug-in reads (the GPU
// configuration file, Looks). Each line is a fixed label ending in '|', a
// value and a line feed:
//  - reading takes a file as a series of reads of at most 44 characters,
//    each up to and including a line feed; a longer line gives several
//    reads. A carriage return just before a line feed is dropped before the
//    characters are counted, so a file saved with CRLF line ends reads as
//    the same file with LF ends;
//  - a read's value is what findKeyValue leaves of it once its label is
//    found (KeyValue.h);
//  - numbers are written and read in the C locale, whatever locale the
//    host process runs in; nothing here changes the process's locale.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::files {

// The most characters one read takes, its line feed included.
inline constexpr std::size_t kReadLimit = 44;
// The most bytes a read can use up in a file (a dropped carriage return
// adds one).
inline constexpr std::size_t kReadBytes = kReadLimit + 1;

// The first `count` reads of `text` (fewer when it ends first). A read ends
// after a line feed, after kReadLimit characters, or at the end of the text.
std::vector<std::string> lineReads(std::string_view text, std::size_t count);

// At most `maxBytes` bytes from the start of the file at `path` (a link
// followed); nullopt when it cannot be opened or is not a regular file (a
// FIFO, a folder, a device), which is never waited on.
std::optional<std::string> readFileStart(const std::string& path, std::size_t maxBytes);

// The value of a read that holds `label` anywhere in it, as findKeyValue
// leaves it (the text around the label less the line feed, leading blanks
// trimmed, lower-cased); nullopt when the label is missing. The label is
// looked for before the read's first NUL byte; a NUL after it and the bytes
// that follow stay in the value (less the line feed), as any other junk.
std::optional<std::string> labelledValue(std::string_view read, const char* label);

// atoi's reading of a value (blanks, a sign, the digits up to the first
// other character; 0 when there is none), saturating instead of overflowing.
int leadingInt(std::string_view text);

// The whole token (surrounding blanks aside) as a decimal integer that fits
// an int, with an optional sign; nullopt otherwise ("1.7", "", "7x", "0x10").
std::optional<int> strictInt(std::string_view text);
// The whole token as a finite decimal number ("-0.5", "1e2", ".5"); nullopt
// for anything else: text around it, "nan", "inf", hexadecimal, a value
// beyond double's range ("1e999").
std::optional<double> strictReal(std::string_view text);

// "%d" of `value`.
std::string intText(int value);
// "%.Nf" of `value` in the C locale, N = `decimals` (correctly rounded).
std::string fixedText(double value, int decimals);

}  // namespace qv::files
