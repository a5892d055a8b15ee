// The host program: loads the plug-ins as the real host does and runs the flows on its
// built-in samples.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/config/ioss_param_table.h"
#include "host/device/dbcm.h"
#include "host/device/dsym.h"
#include "host/program/config_flow.h"
#include "host/program/periph_flow.h"
#include "host/program/plugins.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/msg.h"
#include "host/samples/sample_device.h"
#include "host/samples/sized_samples.h"

namespace {

// The libraries whose debug lines --debug can show, by module id.
constexpr const char* k_modules[] = {"TBX_IOSS", "HELIX", "ROSTER"};

struct options {
  std::vector<std::string> settings;
  std::vector<std::string> debug_modules;
  bool trace = false;
  bool full = false;  // every entry of long lists
};

// Whether everything printed reached standard output; if not, says so on standard error.
bool report_written() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "plughost: the report could not be written to standard output%s%s\n", reason ? ": " : "",
               reason ? std::strerror(reason) : "");
  return false;
}

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: plughost [--settings FILE]... [--debug MODULE]... [--trace] [--full] [--help | -h]\n"
               "Loads the plug-ins bankcfg, clockplace and modroster and runs the configuration and\n"
               "periphery flows on the built-in samples.\n"
               "  --settings FILE  read 'key = value' settings (one per line, '#' starts a comment)\n"
               "                   before loading the plug-ins; files load in order, a later file\n"
               "                   winning where a key repeats; switches take on/off, true/false,\n"
               "                   yes/no or 1/0; numbers are decimal, or hexadecimal after 0x or\n"
               "                   0X, either with an optional sign (-12, +0x10). The file named\n"
               "                   by %s, when set, is read first.\n"
               "  --debug MODULE   show the debug lines of a library while the flows run: TBX_IOSS\n"
               "                   (bankcfg), HELIX (clockplace) or ROSTER (modroster)\n"
               "  --trace          show the plug-ins' start-up and the calls the flows make\n"
               "  --full           print every entry of long lists (a clock release's pins), which\n"
               "                   otherwise show their first entries and a count\n"
               "  --help, -h       show this text\n"
               "Exit codes: 0 done, 1 a flow failed or the report could not be written, 2 bad\n"
               "arguments or settings.\n",
               host::cfg::k_settings_env);
}

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "plughost: %s\n", message.c_str());
  usage(stderr);
  std::exit(2);
}

options parse(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      std::exit(report_written() ? 0 : 1);
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--full") {
      o.full = true;
    } else if (arg == "--settings" || arg == "--debug") {
      if (i + 1 >= argc) usage_error("option " + arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--settings") {
        o.settings.push_back(value);
        continue;
      }
      if (std::find(std::begin(k_modules), std::end(k_modules), value) == std::end(k_modules))
        usage_error("unknown module '" + host::cfg::escaped(value) + "' for --debug (known: TBX_IOSS, HELIX, ROSTER)");
      o.debug_modules.push_back(value);
    } else {
      usage_error("unexpected argument '" + host::cfg::escaped(arg) + "'");
    }
  }
  return o;
}

[[noreturn]] void settings_error(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "plughost: %s\n", message.c_str());
  std::exit(2);
}

// A setting read as a kind its value is not ends the run: guessing would run the flows on a
// setting the user did not mean.
void bad_setting(const host::cfg::bad_value& bad) {
  const std::string where =
      bad.where.file.empty() ? "" : host::cfg::load_error{bad.where.file, bad.where.line, bad.where.column, ""}.text();
  settings_error(where + "'" + host::cfg::escaped(bad.key) + " = " + host::cfg::escaped(bad.value) +
                 "': the value is not " + bad.expected);
}

// The periphery flow on the built-in samples, through modroster's two exports.
bool run_periphery_flow(void* modroster, bool trace) {
  host::periph::roster_exports roster;
  if (!host::program::roster_entry_points(modroster, &roster)) {
    std::fprintf(stderr, "plughost: modroster does not export its two entry points\n");
    return false;
  }
  for (const host::periph::periph_sample sample : host::periph::k_periph_samples) {
    const bool ok = host::periph::run_sample_flow(roster, sample, stdout, trace);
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

// With its role shown already, so that the port-map columns line up.
std::string logical_port_name(host::sample_device& design, const TBX_LOGICAL_PORT& port) {
  return host::dsym::with_port_roles(atom_name(design, port.atom_id) + "." +
                                     KSYM(static_cast<std::uint32_t>(port.port_symbol)).cname() + "[" +
                                     std::to_string(port.port_index) + "]");
}

// The properties of a record's sub-records, depth first; the record's own are on its line.
void print_properties(const TBX_CONFIG& record, const std::string& path) {
  for (const TBX_CONFIG* child : record.children()) {
    const std::string child_path = path + "/" + child->get_name().cname();
    for (const auto& [key, value] : child->properties().values())
      host::dsym::print(stdout, "    %s: %s = %s\n", child_path.c_str(), key.cname(), value.cname());
    print_properties(*child, child_path);
  }
}

void print_records(host::sample_device& design, const host::config_flow_module& m) {
  for (KSYM name : m.records->names()) {
    const TBX_CONFIG* record = m.records->get_config(name);
    host::dsym::print(stdout, "  record %s (element %s, block type %s, UID %s)\n", name.cname(),
                design.model()->get_element_path(record->get_instance_id(), "/", false, true).c_str(),
                record->get_block_type().cname(), record->properties().get_symbol(KSYM::use(ksym_ns::BCM, "UID")).cname());
    const KSYM uid = KSYM::use(ksym_ns::BCM, "UID");
    for (const auto& [key, value] : record->properties().values())
      if (key != uid) host::dsym::print(stdout, "    %s = %s\n", key.cname(), value.cname());
    if (record->is_empty()) host::dsym::print(stdout, "    no atoms\n");
    for (unsigned id : *record) {
      const CDB_ATOM_NODE* atom = design.netlist().find_atom(id);
      host::dsym::print(stdout, "    atom %u %s (%s)\n", id, atom->get_name().c_str(), atom->get_basic_type().cname());
    }
    print_properties(*record, name.cname());
  }
}

// What an entry of a port map (a logical port and one of its chip ports) stands for: a term
// of the atom mapped to the chip port; a register of the atom bound at it (register flag on);
// a register the design leaves unused there (flag off, the register named); or a released
// pin, which carries no register for this design (flag off, no name).
enum class entry_kind { mapping, register_bound, unregistered, release };
constexpr const char* k_entry_labels[] = {"mapping", "register", "unregistered", "release"};

entry_kind kind_of(const TBX_LOGICAL_PORT& port) {
  switch (TBX_LOGICAL_PORT_FACTORY::kind_of(port)) {
    case TBX_LOGICAL_PORT_FACTORY::kind::register_port:
      return entry_kind::register_bound;
    case TBX_LOGICAL_PORT_FACTORY::kind::unregister_port:
      return *KSYM(static_cast<std::uint32_t>(port.port_symbol)).cname() ? entry_kind::unregistered
                                                                          : entry_kind::release;
    case TBX_LOGICAL_PORT_FACTORY::kind::term:
      break;
  }
  return entry_kind::mapping;
}

using port_map_entries = std::map<TBX_LOGICAL_PORT, TBX_PORT_MAP_CONTAINER>;

// A map's entries count one per logical port and chip port, as its lines show them.
std::size_t entry_total(const port_map_entries& entries) {
  std::size_t total = 0;
  for (const auto& [port, targets] : entries) total += targets.size();
  return total;
}

// "N entries (mapping M, register R, unregistered U, release K)", by the lines' labels.
std::string entry_counts(const port_map_entries& entries) {
  std::size_t counts[std::size(k_entry_labels)] = {};
  for (const auto& [port, targets] : entries) counts[static_cast<int>(kind_of(port))] += targets.size();
  std::string text = std::to_string(entry_total(entries)) + " entries (";
  for (std::size_t i = 0; i < std::size(k_entry_labels); ++i)
    text.append(i ? ", " : "").append(k_entry_labels[i]).append(" ").append(std::to_string(counts[i]));
  return text + ")";
}

// The atom and, but for a release, the register or term it stands for.
std::string entry_port_name(host::sample_device& design, const TBX_LOGICAL_PORT& port, entry_kind kind) {
  if (kind == entry_kind::mapping) return logical_port_name(design, port);
  std::string name = atom_name(design, port.atom_id);
  if (const char* reg = KSYM(static_cast<std::uint32_t>(port.port_symbol)).cname(); *reg) name.append(".").append(reg);
  if (port.port_index != 0) name.append("[").append(std::to_string(port.port_index)).append("]");
  return name;
}

void print_port_maps(host::sample_device& design, const TBX_PORT_MAP_DB& maps, bool full) {
  std::map<std::string, int> calls;
  for (const auto& call : maps.calls()) ++calls[call.op];
  host::dsym::print(stdout, "port-map calls:");
  for (const auto& [op, count] : calls) host::dsym::print(stdout, " %s %d", op.c_str(), count);
  host::dsym::print(stdout, "\n");
  static const char* const k_type_names[] = {"timing", "top level", "power"};
  for (int type = 0; type < 3; ++type) {
    const auto& entries = maps.entries(TBX_PORT_MAP_TYPE_ENUM{type});
    host::dsym::print(stdout, "port map, %s: %s\n", k_type_names[type], entry_counts(entries).c_str());
    for (const auto& [port, targets] : entries) {
      const entry_kind kind = kind_of(port);
      const char* label = k_entry_labels[static_cast<int>(kind)];
      const std::string name = entry_port_name(design, port, kind);
      // A release stands for thousands of pins: its first few tell the story, unless every
      // entry is asked for.
      const std::size_t shown = !full && targets.size() > 8 ? 4 : targets.size();
      for (std::size_t i = 0; i < shown; ++i)
        host::dsym::print(stdout, "  %-12s %-32s -> %s\n", label, name.c_str(),
                          chip_port_name(design.model(), targets.storage_to_value(i)).c_str());
      if (shown < targets.size())
        host::dsym::print(stdout, "  %-12s %-32s    ... and %zu more\n", label, name.c_str(), targets.size() - shown);
    }
  }
  host::dsym::print(stdout, "cut timing arcs: %zu\n", maps.cut_arcs().size());
  for (const auto& arc : maps.cut_arcs())
    host::dsym::print(stdout, "  %s: %s -> %s\n", atom_name(design, arc.atom_id).c_str(),
                chip_port_name(design.model(), arc.from).c_str(), chip_port_name(design.model(), arc.to).c_str());
}

// Answers how many it printed.
int print_rpi_bits(host::sample_device& design) {
  host::dsym::print(stdout, "RPI bits:\n");
  const DBCM_DEVICE* model = design.model();
  int count = 0;
  for (int element = 0; element < model->get_tree().size(); ++element)
    for (const auto& [port, setting] : design.chip()->get_rpi(element).settings()) {
      host::dsym::print(stdout, "  %s = %d%s\n", chip_port_name(model, port).c_str(), setting.value ? 1 : 0,
                  setting.final ? " (final)" : "");
      ++count;
    }
  if (count == 0) host::dsym::print(stdout, "  none\n");
  return count;
}

// The chip settings that the translators wrote, instance by instance.
void print_settings(host::sample_device& design) {
  std::ostringstream text;
  design.chip()->write_heir_debug_file(text, design.model()->get_tree().get_branch(0).get_root());
  host::dsym::print(stdout, "settings written:\n");
  std::istringstream lines(text.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) host::dsym::print(stdout, "  %s\n", line.c_str());
  if (count == 0) host::dsym::print(stdout, "  none\n");
}

// A UFI reset entry read back from its packed word.
void print_ufi_reset_entry(int id, unsigned word) {
  host::dsym::print(stdout, "    UFI reset entry %d = 0x%04X: valid %u, bypass %u, valid_is_io48top %u, is_io48top %u, cpa_id %u, "
              "pll_id %u\n",
              id, word, (word >> 15) & 1u, (word >> 14) & 1u, (word >> 11) & 1u, (word >> 10) & 1u, (word >> 5) & 31u,
              word & 31u);
}

// The firmware sections: name, kind and bytes as hex up to the last non-zero row, and the
// UFI reset entries of a parameter table (each word of a section is stored little-endian).
void print_sections(host::sample_device& design) {
  const DBCM_VSECTIONS* sections = design.chip()->get_vsections();
  host::dsym::print(stdout, "firmware sections:\n");
  if (!sections || sections->sections().empty()) {
    host::dsym::print(stdout, "  none\n");
    return;
  }
  for (const auto& [name, section] : sections->sections()) {
    const auto& bytes = section.bytes;
    host::dsym::print(stdout, "  %s (type %d, subtype %d, %zu bytes)\n", name.c_str(), section.type, section.subtype, bytes.size());
    std::size_t shown = bytes.size();
    while (shown > 0 && bytes[shown - 1] == 0) --shown;
    shown = (shown + 15) / 16 * 16;
    for (std::size_t row = 0; row < shown && row < bytes.size(); row += 16) {
      host::dsym::print(stdout, "    %04zx:", row);
      for (std::size_t i = row; i < row + 16 && i < bytes.size(); ++i) host::dsym::print(stdout, " %02X", bytes[i]);
      host::dsym::print(stdout, "\n");
    }
    if (shown < bytes.size()) host::dsym::print(stdout, "    ... %zu zero bytes\n", bytes.size() - shown);
    const std::unique_ptr<IOSS_PARAM_TABLE> table(create_ioss_param_table(DEV_FAMILY_ENUM{29}));
    std::string hex;
    char pair[3];
    for (std::size_t i = 0; i < bytes.size() && i < static_cast<std::size_t>(table->get_size()); ++i) {
      std::snprintf(pair, sizeof pair, "%02X", bytes[i / 4 * 4 + 3 - i % 4]);
      hex += pair;
    }
    table->load_hex(hex);
    for (int id = 0; id < IOSS_PARAM_TABLE::k_ufi_reset_elements; ++id)
      if (const int word = table->get_param_element(IOSS_PARAM_TABLE::k_ufi_reset_param, id); word != 0)
        print_ufi_reset_entry(id, static_cast<unsigned>(word));
  }
}

void run_configuration_flow(const char* what, std::unique_ptr<host::sample_device> (*make)(), bool full) {
  const auto design = make();
  const DEV_BASIC_INFO& info = design->device().get_basic_info();
  host::dsym::print(stdout, "configuration flow: sample %s design on device %d (family %d)\n", what,
              static_cast<int>(info.get_device_enum()), static_cast<int>(info.get_family_enum()));
  const auto result = host::run_config_flow(*design);
  for (const std::string& step : result->steps) host::dsym::print(stdout, "  step: %s\n", step.c_str());
  for (const auto& m : result->modules) {
    host::dsym::print(stdout, "module %s\n", m.module->get_name().cname());
    print_records(*design, m);
  }
  print_port_maps(*design, result->port_maps, full);
  const int rpi_bits = print_rpi_bits(*design);
  print_settings(*design);
  print_sections(*design);
  std::size_t records = 0;
  for (const auto& m : result->modules) records += m.records->names().size();
  const auto& maps = result->port_maps;
  const std::string timing = entry_counts(maps.entries(TBX_PORT_MAP_TYPE_ENUM{0}));
  host::dsym::print(stdout, "summary: %zu records, timing map %s, top-level map %zu entries, power map %zu entries, "
                    "%d RPI bits\n", records, timing.c_str(), entry_total(maps.entries(TBX_PORT_MAP_TYPE_ENUM{1})),
                    entry_total(maps.entries(TBX_PORT_MAP_TYPE_ENUM{2})), rpi_bits);
}

}  // namespace

int main(int argc, char** argv) {
  const options opts = parse(argc, argv);
  for (const std::string& file : opts.settings) {
    host::cfg::load_error error;
    if (!host::cfg::load_file(file, &error)) settings_error(error.text());
  }
  host::cfg::set_bad_value_handler(bad_setting);
  // The IO96 sample shows the CPA's reconfiguration ports, which only this setting maps.
  host::cfg::set_unless_set("lvds_enable_cpa_reconfig", "on");
  // Debug lines of the libraries asked for show as they happen, start-up included.
  host::msg::set_echo(true);
  if (!opts.debug_modules.empty()) host::msg::set_debug_enabled(true);
  for (const auto& m : opts.debug_modules) host::msg::enable_module(m, 10);

  host::program::plugins plugins;
  try {
    std::string error;
    const bool loaded = host::program::load_plugins(
        host::program::plugin_dir(PLUGHOST_PLUGIN_DIR_RELATIVE), plugins, &error,
        [&opts](const host::program::plugin& p, std::size_t before) {
          std::printf("loaded %s\n", p.name);
          const auto log = host::call_log();
          if (opts.trace)
            for (std::size_t i = before; i < log.size(); ++i) std::printf("  start-up: %s\n", log[i].c_str());
        });
    if (!loaded) {
      std::fprintf(stderr, "plughost: %s\n", host::cfg::escaped(error).c_str());
      return 1;
    }
    run_configuration_flow("logical-IO", host::make_logical_io_sample, opts.full);
    run_configuration_flow("IO96 bank", host::make_io96_sample, opts.full);
    run_configuration_flow("IO96B bank", host::make_io96b_sample, opts.full);
    std::fflush(stdout);
    if (!run_periphery_flow(plugins.modroster.handle, opts.trace)) return 1;
  } catch (const host::internal_error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "plughost: internal error in %s (%s:%d): %s\n", e.module.c_str(), e.file.c_str(), e.line,
                 e.text.c_str());
    return 1;
  }
  std::fflush(stdout);
  const std::vector<std::string> unread = host::cfg::unread_keys();
  if (!unread.empty()) {
    std::string keys;
    for (const std::string& key : unread) keys.append(keys.empty() ? "" : ", ").append(host::cfg::escaped(key));
    std::fprintf(stderr, "plughost: settings never read: %s\n", keys.c_str());
  }
  // The plug-ins stay loaded until the process ends, as in the real host.
  return report_written() ? 0 : 1;
}
