#pragma once
// File path library, and the host's output file stream for debug files.
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>

// The full path of a file name: relative names lie in the working folder. The wide text keeps
// every byte of the name, whatever the locale: valid UTF-8 as its characters, any other byte
// b as the lone code unit 0xDC00 + b; host::fio::native_path gives the bytes back.
std::wstring fio_get_unc_full_path(const char* file_name);

namespace host {
// An output file stream that opens the full path of a name (fio_get_unc_full_path) with
// the given mode plus output. On failure the stream is failed and nothing is reported.
// The protection argument has no meaning on this platform. The constructor is defined by
// each plug-in.
class veltor_ofstream : public std::basic_ofstream<char> {
 public:
  veltor_ofstream(const char* file_name, std::ios_base::openmode mode, int protection);
};
}  // namespace host

namespace host::fio {
// The path a full-path text names, byte for byte.
std::filesystem::path native_path(const std::wstring& full_path);
// The working folder for relative names (the process's current folder when empty).
void set_working_folder(const std::string& folder);
}  // namespace host::fio
