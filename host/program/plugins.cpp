/*
 * Locates the plug-in directory beside the running executable, opens the three plug-in libraries
 * in a fixed order, and resolves the roster library's two entry points from the handle that
 * loading leaves in `modroster`.
 */
#include "host/program/plugins.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host/runtime/call_log.h"

namespace host::program {

std::string plugin_dir(const char* relative) {
  char exe[PATH_MAX];
  // One byte is held back because readlink writes no terminating null.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  // On failure the answer is "." alone, without `relative` appended.
  if (n <= 0) return ".";
  exe[n] = '\0';
  std::string dir(exe);
  dir.erase(dir.rfind('/'));
  return dir + "/" + relative;
}

bool load_plugins(const std::string& dir, plugins& p, std::string* error,
                  const std::function<void(const plugin&, std::size_t log_from)>& loaded) {
  for (plugin* each : {&p.bankcfg, &p.clockplace, &p.modroster}) {
    if (each->handle) continue;  // already loaded as a dependency
    const std::size_t before = host::call_log().size();
    const std::string path = dir + "/lib" + each->name + ".so";
    // RTLD_NOW makes an unresolved symbol fail here rather than at first call.
    each->handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!each->handle) {
      if (error) *error = std::string("cannot load plug-in ") + each->name + ": " + ::dlerror();
      return false;
    }
    // `before` lets the callback show only what this library's load-time code logged.
    if (loaded) loaded(*each, before);
  }
  return true;
}

bool roster_entry_points(void* modroster, host::periph::roster_exports* roster) {
  roster->create_modules = reinterpret_cast<void (*)(DEV_FAMILY_ENUM)>(
      ::dlsym(modroster, "_ZN6ROSTER14create_modulesE15DEV_FAMILY_ENUM"));  // ROSTER::create_modules
  roster->load_cut_atom_legality_plugins =
      reinterpret_cast<void (*)()>(::dlsym(modroster, "roster_load_cut_atom_legality_plugins"));
  // True only when both symbols resolved.
  return roster->create_modules && roster->load_cut_atom_legality_plugins;
}

}  // namespace host::program
