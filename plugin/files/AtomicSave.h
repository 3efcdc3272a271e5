#pragma once
// The one way the plug-in writes a file a user keeps (the GPU configuration
// file, Looks): the whole text goes to a new temporary file in the target's
// folder; every write, the flush to disk and the close are checked; only
// then is the temporary file renamed over the target. On any failure the
// temporary file is removed and the target is left exactly as it was.
#include <string>
#include <string_view>

namespace qv::files {

// Writes `text` to `path` as above. Only a regular file, or a name with
// nothing yet, is ever replaced: a device, a FIFO, a socket or a folder is
// left as it is and the save fails. An existing regular file without write
// permission is not replaced (whoever runs the plug-in, root included), and
// a replaced file keeps its permission bits. When `path` is a symbolic link
// (or a chain of them), the file it leads to is the one replaced, with the
// temporary file in that file's folder, and the link stays. False on any
// failure; the caller sends its own message.
bool saveAtomically(const std::string& path, std::string_view text);

}  // namespace qv::files
