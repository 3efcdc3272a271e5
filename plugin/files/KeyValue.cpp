#include "plugin/files/KeyValue.h"

#include <cctype>
#include <cstring>
#include <string>

namespace qv {

int findKeyValue(char* output, std::size_t outputCapacity, const char* key, char* line) {
  if (!output || outputCapacity == 0 || !key || !line || line[0] == '\0') return 0;
  const char* at = std::strstr(line, key);
  if (!at) return 0;

  std::string result(line, static_cast<std::size_t>(at - line));
  const char* rest = at + std::strlen(key);
  std::size_t restLength = std::strlen(rest);
  if (restLength == 0) {
    result = line;  // nothing after the key: the line stays whole
  } else {
    if (rest[restLength - 1] == '\n') {
      --restLength;
      if (restLength > 0 && rest[restLength - 1] == '\r') --restLength;
    }
    result.append(rest, restLength);
  }
  std::size_t start = 0;
  while (start < result.size() && std::isspace(static_cast<unsigned char>(result[start]))) ++start;
  result.erase(0, start);
  if (result.size() + 1 > outputCapacity) return 0;

  std::memcpy(line, result.c_str(), result.size() + 1);  // never longer than the line was
  for (std::size_t i = 0; i <= result.size(); ++i)
    output[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(result.c_str()[i])));
  return 1;
}

}  // namespace qv
