// The host program: loads the plug-ins as the real host does and runs the flows on its
// built-in samples.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/config/config_flow.h"
#include "host/device/dbcm.h"
#include "host/periphery/periph_flow.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/msg.h"
#include "host/samples/sample_device.h"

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

// The periphery flow on the built-in samples, through modroster's two exports.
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
  for (const host::periph::periph_sample sample : {host::periph::periph_sample::family_15, host::periph::periph_sample::gen9}) {
    const bool ok = host::periph::run_sample_flow(roster, sample, stdout);
    std::fflush(stdout);
    if (!ok) {
      std::fprintf(stderr, "plughost: a periphery module operation failed\n");
      return false;
    }
  }
  return true;
}

// ---- the configuration flow on the built-in sample ------------------------------------------

std::string chip_port_name(const DBCM_DEVICE* model, std::uint64_t port) {
  return model->get_element_path(model->get_port_element(port), "/", false, false) + ":" + model->get_port_name(port);
}

std::string atom_name(host::sample_device& design, int atom_id) {
  const CDB_ATOM_NODE* atom = design.netlist().find_atom(static_cast<unsigned>(atom_id));
  return atom ? atom->get_name() : "atom " + std::to_string(atom_id);
}

std::string logical_port_name(host::sample_device& design, const TBX_LOGICAL_PORT& port) {
  return atom_name(design, port.atom_id) + "." + KSYM(static_cast<std::uint32_t>(port.port_symbol)).cname() + "[" +
         std::to_string(port.port_index) + "]";
}

// The properties of a record's sub-records, depth first; the record's own are on its line.
void print_properties(const TBX_CONFIG& record, const std::string& path) {
  for (const TBX_CONFIG* child : record.children()) {
    const std::string child_path = path + "/" + child->get_name().cname();
    for (const auto& [key, value] : child->properties().values())
      std::printf("    %s: %s = %s\n", child_path.c_str(), key.cname(), value.cname());
    print_properties(*child, child_path);
  }
}

void print_records(host::sample_device& design, const host::config_flow_module& m) {
  for (KSYM name : m.records->names()) {
    const TBX_CONFIG* record = m.records->get_config(name);
    std::printf("  record %s (element %s, block type %s, UID %s)\n", name.cname(),
                design.model()->get_element_path(record->get_instance_id(), "/", false, true).c_str(),
                record->get_block_type().cname(), record->properties().get_symbol(KSYM::use(ksym_ns::BCM, "UID")).cname());
    const KSYM uid = KSYM::use(ksym_ns::BCM, "UID");
    for (const auto& [key, value] : record->properties().values())
      if (key != uid) std::printf("    %s = %s\n", key.cname(), value.cname());
    if (record->is_empty()) std::printf("    no atoms\n");
    for (unsigned id : *record) {
      const CDB_ATOM_NODE* atom = design.netlist().find_atom(id);
      std::printf("    atom %u %s (%s)\n", id, atom->get_name().c_str(), atom->get_basic_type().cname());
    }
    print_properties(*record, name.cname());
  }
}

void print_port_maps(host::sample_device& design, const TBX_PORT_MAP_DB& maps) {
  std::map<std::string, int> calls;
  for (const auto& call : maps.calls()) ++calls[call.op];
  std::printf("port-map calls:");
  for (const auto& [op, count] : calls) std::printf(" %s %d", op.c_str(), count);
  std::printf("\n");
  static const char* const k_type_names[] = {"timing", "top level", "power"};
  for (int type = 0; type < 3; ++type) {
    const auto& entries = maps.entries(TBX_PORT_MAP_TYPE_ENUM{type});
    std::printf("port map, %s: %zu entries\n", k_type_names[type], entries.size());
    for (const auto& [port, targets] : entries) {
      // A released register port stands for thousands of pins: its first few tell the story.
      const std::size_t shown = targets.size() > 8 ? 4 : targets.size();
      for (std::size_t i = 0; i < shown; ++i)
        std::printf("  %-32s -> %s\n", logical_port_name(design, port).c_str(),
                    chip_port_name(design.model(), targets.storage_to_value(i)).c_str());
      if (shown < targets.size())
        std::printf("  %-32s    ... and %zu more\n", logical_port_name(design, port).c_str(), targets.size() - shown);
    }
  }
  std::printf("cut timing arcs: %zu\n", maps.cut_arcs().size());
  for (const auto& arc : maps.cut_arcs())
    std::printf("  %s: %s -> %s\n", atom_name(design, arc.atom_id).c_str(),
                chip_port_name(design.model(), arc.from).c_str(), chip_port_name(design.model(), arc.to).c_str());
}

void print_rpi_bits(host::sample_device& design) {
  std::printf("RPI bits:\n");
  const DBCM_DEVICE* model = design.model();
  int count = 0;
  for (int element = 0; element < model->get_tree().size(); ++element)
    for (const auto& [port, setting] : design.chip()->get_rpi(element).settings()) {
      std::printf("  %s = %d%s\n", chip_port_name(model, port).c_str(), setting.value ? 1 : 0,
                  setting.final ? " (final)" : "");
      ++count;
    }
  if (count == 0) std::printf("  none\n");
}

void run_configuration_flow(const char* what, std::unique_ptr<host::sample_device> (*make)()) {
  const std::size_t debug_before = host::msg::debug_lines().size();
  const auto design = make();
  const DEV_BASIC_INFO& info = design->device().get_basic_info();
  std::printf("configuration flow: sample %s design on device %d (family %d)\n", what,
              static_cast<int>(info.get_device_enum()), static_cast<int>(info.get_family_enum()));
  const auto result = host::run_config_flow(*design);
  for (const std::string& step : result->steps) std::printf("  step: %s\n", step.c_str());
  for (const auto& m : result->modules) {
    std::printf("module %s\n", m.module->get_name().cname());
    print_records(*design, m);
  }
  print_port_maps(*design, result->port_maps);
  print_rpi_bits(*design);
  // The debug lines of the modules asked for with --debug.
  const auto lines = host::msg::debug_lines();
  for (std::size_t i = debug_before; i < lines.size(); ++i)
    if (lines[i].shown) std::printf("  [%s] %s\n", lines[i].module.c_str(), lines[i].text.c_str());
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
  // The gen9 reference-clock module is not built: the roster would reach its placeholder on
  // the gen9 sample's IO96 tiles. A settings file may still turn it on.
  host::cfg::set_unless_set("roster_enable_yv8_refclk", "off");
  // The IO96 sample shows the CPA's reconfiguration ports, which only this setting maps.
  host::cfg::set_unless_set("lvds_enable_cpa_reconfig", "on");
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
    host::msg::set_echo(false);  // the flows print their messages themselves
    run_configuration_flow("logical-IO", host::make_logical_io_sample);
    run_configuration_flow("IO96 bank", host::make_io96_sample);
    std::fflush(stdout);
    if (!run_periphery_flow(plugins[2].handle)) return 1;
  } catch (const host::internal_error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "plughost: internal error in %s (%s:%d): %s\n", e.module.c_str(), e.file.c_str(), e.line,
                 e.text.c_str());
    return 1;
  }
  std::fflush(stdout);
  // The plug-ins stay loaded until the process ends, as in the real host.
  return 0;
}
