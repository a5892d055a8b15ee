// The host output file stream's constructor, which each plug-in supplies.
#include <filesystem>

#include "host/runtime/fio.h"

host::veltor_ofstream::veltor_ofstream(const char* file_name, std::ios_base::openmode mode, int /*protection*/) {
  open(host::fio::native_path(fio_get_unc_full_path(file_name)), mode | std::ios_base::out);
  if (is_open()) clear();
  else setstate(std::ios_base::failbit);
}
