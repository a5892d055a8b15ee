// The host program: loads the plug-ins as the real host does and runs the flows on its
// built-in samples.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/call_log.h"
#include "host/cfg.h"
#include "host/msg.h"
#include "host/periph_flow.h"

namespace {

struct options {
  std::string settings;
  std::vector<std::string> debug_modules;
};

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: plughost [--settings FILE] [--debug MODULE]...\n"
               "  --settings FILE  read 'key = value' settings before loading the plug-ins\n"
               "  --debug MODULE   show the debug lines of a module (TBX_IOSS, HELIX, ROSTER)\n");
}

bool parse(int argc, char** argv, options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      std::exit(0);
    } else if ((arg == "--settings" || arg == "--debug") && i + 1 < argc) {
      (arg == "--settings" ? o.settings : o.debug_modules.emplace_back()) = argv[++i];
    } else {
      std::fprintf(stderr, "plughost: unexpected argument '%s'\n", arg.c_str());
      usage(stderr);
      return false;
    }
  }
  return true;
}

// The plug-ins live beside the program's own library folder, never where input points.
std::string plugin_dir() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  exe[n] = '\0';
  std::string dir(exe);
  dir.erase(dir.rfind('/'));
  return dir + "/" PLUGHOST_PLUGIN_DIR_RELATIVE;
}

struct plugin {
  const char* name;
  const char* module_id;
  void* handle = nullptr;
};

// The periphery flow on the built-in sample, through modroster's two exports.
bool run_periphery_flow(void* modroster) {
  host::periph::roster_exports roster;
  roster.create_modules = reinterpret_cast<void (*)(DEV_FAMILY_ENUM)>(
      ::dlsym(modroster, "_ZN6ROSTER14create_modulesE15DEV_FAMILY_ENUM"));  // ROSTER::create_modules
  roster.load_cut_atom_legality_plugins =
      reinterpret_cast<void (*)()>(::dlsym(modroster, "roster_load_cut_atom_legality_plugins"));
  if (!roster.create_modules || !roster.load_cut_atom_legality_plugins) {
    std::fprintf(stderr, "plughost: modroster does not export its two entry points\n");
    return false;
  }
  const bool ok = host::periph::run_sample_flow(roster, stdout);
  if (!ok) std::fprintf(stderr, "plughost: a periphery module operation failed\n");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  options opts;
  if (!parse(argc, argv, opts)) return 1;

  if (!opts.settings.empty()) {
    host::cfg::load_error error;
    if (!host::cfg::load_file(opts.settings, &error)) {
      std::fprintf(stderr, "plughost: %s:%d: %s\n", error.file.c_str(), error.line, error.message.c_str());
      return 1;
    }
  }
  host::periph::apply_sample_flow_settings();
  host::msg::set_echo(true);
  if (!opts.debug_modules.empty()) host::msg::set_debug_enabled(true);
  for (const auto& m : opts.debug_modules) host::msg::enable_module(m, 10);

  plugin plugins[] = {{"bankcfg", "TBX_IOSS"}, {"clockplace", "HELIX"}, {"modroster", "ROSTER"}};
  const std::string dir = plugin_dir();
  try {
    for (plugin& p : plugins) {
      if (p.handle) continue;  // already loaded as a dependency
      const std::size_t before = host::call_log().size();
      const std::string path = dir + "/lib" + p.name + ".so";
      p.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!p.handle) {
        std::fprintf(stderr, "plughost: cannot load plug-in %s: %s\n", p.name, ::dlerror());
        return 1;
      }
      std::printf("loaded %s\n", p.name);
      const auto log = host::call_log();
      for (std::size_t i = before; i < log.size(); ++i) std::printf("  start-up: %s\n", log[i].c_str());
    }
    host::msg::set_echo(false);  // the flow prints its messages itself
    if (!run_periphery_flow(plugins[2].handle)) return 1;
  } catch (const host::internal_error& e) {
    std::fprintf(stderr, "plughost: internal error in %s (%s:%d): %s\n", e.module.c_str(), e.file.c_str(),
                 e.line, e.text.c_str());
    return 1;
  }
  std::fflush(stdout);
  // The plug-ins stay loaded until the process ends, as in the real host.
  return 0;
}
