#include "plugin/files/LineCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#include "plugin/files/KeyValue.h"

namespace qv::files {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A leading '+' is a sign the C library reads too; from_chars does not.
std::string_view withoutPlus(std::string_view token) {
  if (token.size() > 1 && token.front() == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
  return token;
}

}  // namespace

std::vector<std::string> lineReads(std::string_view text, std::size_t count) {
  std::vector<std::string> reads;
  std::size_t at = 0;
  while (reads.size() < count && at < text.size()) {
    std::string read;
    while (at < text.size() && read.size() < kReadLimit) {
      char c = text[at];
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        ++at;  // the carriage return of a CRLF pair is not counted
        c = '\n';
      }
      ++at;
      read.push_back(c);
      if (c == '\n') break;
    }
    reads.push_back(std::move(read));
  }
  return reads;
}

std::optional<std::string> readFileStart(const std::string& path, std::size_t maxBytes) {
  // Opened without blocking (a FIFO would otherwise wait for a writer for
  // good), then read only when it is a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // a regular file's reads as usual
  std::string text(maxBytes, '\0');
  std::size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = read(fd, text.data() + got, maxBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a read error: what came so far
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(got);
  return text;
}

std::optional<std::string> labelledValue(std::string_view read, const char* label) {
  // A read never holds more than kReadLimit characters; anything longer is
  // the caller's own text and is taken up to that limit.
  read = read.substr(0, kReadLimit);
  char line[kReadLimit + 1] = {};
  char value[kReadLimit + 1] = {};
  read.copy(line, kReadLimit);
  if (!findKeyValue(value, sizeof(value), label, line)) return std::nullopt;
  std::string result(value);
  // findKeyValue sees the read up to its first NUL byte. Whatever follows
  // that byte (less the line end) is part of the value too, so that a value
  // with junk after a NUL is junk like any other.
  const std::size_t nul = read.find('\0');
  if (nul != std::string_view::npos) {
    std::string_view rest = read.substr(nul);
    if (!rest.empty() && rest.back() == '\n') {
      rest.remove_suffix(1);
      if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    }
    result.append(rest);
  }
  return result;
}

int leadingInt(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > std::numeric_limits<int>::max() + 1LL) value = std::numeric_limits<int>::max() + 1LL;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

std::optional<int> strictInt(std::string_view text) {
  const std::string_view token = withoutPlus(trimmed(text));
  int value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (token.empty() || error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

std::optional<double> strictReal(std::string_view text) {
  const std::string_view token = withoutPlus(trimmed(text));
  double value = 0.0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value,
                                            std::chars_format::general);
  if (token.empty() || error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string intText(int value) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, result.ptr);
}

std::string fixedText(double value, int decimals) {
  char text[400];  // the longest double in fixed notation with a few decimals
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
  return std::string(text, result.ptr);
}

}  // namespace qv::files
