#pragma once
// File helpers of the host's writers.
#include <string>

namespace host {
// Writes `text` to `path` as opening it for writing would, but whole or not at all: the text
// goes into a temporary beside the file, renamed over it once complete. The file a symbolic
// link names is written and the link stays; an existing file keeps its permission bits (and
// its owner where the writer may keep it); a file the writer may not open for writing is left
// as it is. A special file (a FIFO, a device) is written straight into, as nothing can replace
// it whole. Answers false, leaving no partial file, when any step fails. Any path the system
// opens is written, one at the length limits too.
bool write_file_whole(const std::string& path, const std::string& text);
}  // namespace host
