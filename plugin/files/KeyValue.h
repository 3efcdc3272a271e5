#pragma once
// The key/value line reader of the files a user writes and the plug-in reads
// (the GPU configuration file, Looks). Reentrant; keeps no state.
#include <cstddef>

namespace qv {

// Finds `key` anywhere in `line` (case-sensitive). When found, the line is
// rewritten in place to the text before the key followed by the text after it,
// less a trailing line feed (and a carriage return before that line feed);
// when nothing follows the key the line keeps the key. Leading white space is
// removed, the line is copied into `output` and the copy lower-cased.
// Returns 1 when the key was found and the result fits `outputCapacity`
// (terminator included); otherwise 0, with `output` and `line` untouched.
int findKeyValue(char* output, std::size_t outputCapacity, const char* key, char* line);

}  // namespace qv
