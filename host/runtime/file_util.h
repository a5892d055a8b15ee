#pragma once
// File helpers of the host's writers.
#include <string>

namespace host {
// Writes `text` to `path` whole or not at all: into a temporary file beside it, renamed
// over `path` once complete. Answers false, leaving no partial file, when any step fails.
// Any name the folder takes is written, one at the file system's length limit too.
bool write_file_whole(const std::string& path, const std::string& text);
}  // namespace host
