#include "host/program/periph_flow.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cga.h"
#include "host/periphery/cclk.h"
#include "host/periphery/design_walk.h"
#include "host/periphery/logdb.h"
#include "host/periphery/pcc.h"
#include "host/program/host_reset.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/msg.h"
#include "host/samples/io_tile_builder.h"
#include "host/samples/periph_builder.h"
#include "host/samples/periph_samples.h"

namespace host::periph {
namespace {

void print_messages(std::FILE* out, std::size_t from) {
  const auto posted = host::msg::posted();
  host::dsym::print(out, "posted messages: %zu\n", posted.size() - from);
  for (std::size_t i = from; i < posted.size(); ++i) {
    const auto& m = posted[i];
    host::dsym::print(out, "  %s (%u) %s\n", m.key.c_str(), m.id, m.text.c_str());
    for (const auto& sub : m.subs) host::dsym::print(out, "    %s (%u) %s\n", sub.key.c_str(), sub.id, sub.text.c_str());
  }
}

// The host calls made since `from`, settings reads left out.
void print_calls(std::FILE* out, const char* what, int from) {
  const auto log = host::call_log();
  for (std::size_t i = static_cast<std::size_t>(from); i < log.size(); ++i)
    if (log[i].rfind("cfg_is_on(", 0) != 0) host::dsym::print(out, "  %s: %s\n", what, log[i].c_str());
}

void print_promotion_rules(std::FILE* out) {
  const auto rules = CCLK_PROMOTION_RULE::rules();
  host::dsym::print(out, "promotion rules: %zu\n", rules.size());
  for (const CCLK_PROMOTION_RULE* r : rules) {
    std::string calls;
    for (const std::string& c : r->calls()) calls += " " + c;
    host::dsym::print(out, "  %s:%s\n", r->m_owner.c_str(), calls.c_str());
  }
}

// The device's reference-tree locations: the resource that names each, the kind of tree its
// central node stands for, and the tree its bottom output feeds (the chain to the right).
void print_reference_trees(std::FILE* out, const FPP_DEVICE& device) {
  const FPP_SYMBOL tree_type = FPP_SYMBOL::use("REFTREE_BAL");
  const FPP_SYMBOL central = FPP_SYMBOL::use("CENTRAL_NODE");
  const FPP_SYMBOL bottom_out = PCC_TRANSLATOR::get().oport_location_symbols(
      DEV_ELEMENT_REFTREE_BAL, host::dsym::port_type("DB_OPORT_BTM_CLK_BIDIR_OUT"), 0).second;
  const std::vector<FPP_LOCATION*> trees = device.get_locations(tree_type);
  host::dsym::print(out, "reference-clock trees: %zu\n", trees.size());
  for (const FPP_LOCATION* tree : trees) {
    std::string kind = "no central node";
    std::string next = "-";
    for (const FPP_RR_NODE* pin : tree->rr_nodes())
      for (const FPP_RR_NODE* wire : pin->fanins())
        for (const FPP_RR_NODE* n : wire->fanouts())
          if (n->name() == central && !n->attributes().empty()) kind = n->attributes().front().text();
    if (const FPP_RR_NODE* pin = tree->rr_node(bottom_out))
      for (const FPP_RR_NODE* wire : pin->fanouts())
        for (const FPP_RR_NODE* hop : wire->fanouts())
          for (const FPP_RR_NODE* n : hop->fanouts())
            if (n->location() && n->location()->type() == tree_type) next = n->location()->name();
    std::string name;
    if (!tree->resources().empty()) name.append(" ").append(tree->resources().front()->symbol().text());
    host::dsym::print(out, "  %s%s %s, bottom output -> %s\n", tree->name().c_str(), name.c_str(), kind.c_str(),
                 next.c_str());
  }
}

// The reference-tree atoms after placement: their tree parameters and what they drive.
void print_reftree_atoms(std::FILE* out, const CDB_ATOM_NETLIST& netlist) {
  std::vector<const CDB_ATOM_NODE*> atoms;
  for_each_design_atom(&netlist, [&](const CDB_ATOM_NODE* atom) {
    if (atom->get_basic_type() == cdb_basic_type("REFTREE_BAL")) atoms.push_back(atom);
  });
  host::dsym::print(out, "reference-tree atoms: %zu\n", atoms.size());
  auto param = [](const CDB_ATOM_NODE* atom, const char* name) {
    const std::optional<std::int64_t> value = atom->get_int_param(KSYM::use(ksym_ns::ATOM_PARAMETER, name));
    return value ? std::to_string(*value) : std::string("-");
  };
  for (const CDB_ATOM_NODE* atom : atoms) {
    host::dsym::print(out, "  %s %s width %s source %s index %s\n", atom->get_name().c_str(),
                 atom->get_symbol_param(KSYM::use(ksym_ns::ATOM_PARAMETER, "MODE")).cname(), param(atom, "WIDTH").c_str(),
                 param(atom, "SOURCE").c_str(), param(atom, "INDEX").c_str());
    for (const CDB_ATOM_ITERM* in : atom->iterms())
      if (in->get_driver())
        host::dsym::print(out, "    %s[%d] <- %s.%s[%d]\n", in->get_port_symbol().cname(), in->get_port_index(),
                     in->get_driver()->get_atom()->get_name().c_str(), in->get_driver()->get_port_symbol().cname(),
                     in->get_driver()->get_port_index());
    for (const CDB_ATOM_OTERM* o : atom->oterms())
      for (const CDB_ATOM_ITERM* to : o->raw_iterm_fanout())
        host::dsym::print(out, "    %s[%d] -> %s.%s[%d]\n", o->get_port_symbol().cname(), o->get_port_index(),
                     to->get_atom()->get_name().c_str(), to->get_port_symbol().cname(), to->get_port_index());
  }
}

// The modules a sample cannot do without (settings may leave them out): the PLL module and,
// on family 15, the memory-interface module that wires the tile controllers.
std::vector<std::string> needed_modules(periph_sample sample) {
  if (sample == periph_sample::gen9) return {"HELIX_COMMON_GEN9"};
  return {"HELIX_GEN6", "EMIF::create_emif_gen6_module"};
}

// The reference-clock atoms after placement: where each stands, what feeds it from outside
// the chains, what it drives (its IOPLL, its neighbours in the chain) and the attributes
// written on it; and the routing-element paths handed to the placement core.
void print_refclk_networks(std::FILE* out, device& d, std::size_t paths_before) {
  host::dsym::print(out, "reference-clock networks after placement:\n");
  host::for_each_design_atom(&d.netlist(), [&](CDB_ATOM_NODE* atom) {
    if (!cdb_is_refclk_input(atom)) return;
    const FPP_REGION_CONSTRAINT* constraint = PERIPH_FLOW_ENV::get().location_constraints().get(atom);
    host::dsym::print(out, "  refclk %s", atom->get_name().c_str());
    if (constraint && constraint->location) host::dsym::print(out, " constrained to %s", constraint->location->cname());
    // What feeds the network from outside it (a pin's buffer, a cascade's upstream IOPLL).
    for (const CDB_ATOM_ITERM* term : atom->iterms())
      if (const CDB_ATOM_OTERM* from = term->get_source(1); from && !cdb_is_refclk_input(from->get_atom()))
        host::dsym::print(out, "\n    %s[%d] <- %s.%s[%d]", term->get_port_symbol().cname(), term->get_port_index(),
                     from->get_atom()->get_name().c_str(), from->get_port_symbol().cname(), from->get_port_index());
    for (const CDB_ATOM_OTERM* term : atom->oterms())
      for (const CDB_ATOM_ITERM* to : term->get_fanout_iterms(1))
        host::dsym::print(out, "\n    %s[%d] -> %s.%s[%d]", term->get_port_symbol().cname(), term->get_port_index(),
                     to->get_atom()->get_name().c_str(), to->get_port_symbol().cname(), to->get_port_index());
    std::map<int, std::int64_t> attributes;  // by number
    for (const auto& [name, value] : atom->get_params())
      if (const auto* number = std::get_if<std::int64_t>(&value); number && std::string(name.cname()).rfind("CGA_", 0) == 0)
        attributes.emplace(std::atoi(name.cname() + 4), *number);
    // A known attribute shows its name beside its number, as a port kind shows its role; a
    // tile's tree settings alone are 30, so the list wraps.
    constexpr std::size_t k_width = 100;
    const std::string lead = "\n    attributes";
    std::string text = attributes.empty() ? "" : lead;
    std::size_t line_start = 0;
    for (const auto& [number, value] : attributes) {
      const char* name = host::cga::numbered_attribute_name(number);
      // Appended piece by piece: prepending to a temporary ("x" + std::string) trips GCC 12's
      // -Wrestrict.
      std::string entry = " ";
      entry.append(std::to_string(number));
      if (name) entry.append("(").append(name).append(")");
      entry.append("=").append(std::to_string(value));
      if (text.size() + entry.size() - line_start > k_width) {
        line_start = text.size();
        text.append("\n").append(lead.size() - 1, ' ');
      }
      text += entry;
    }
    host::dsym::print(out, "%s\n", text.c_str());
  });
  const auto& lists = host::periph::extracted_re_paths();
  for (std::size_t i = paths_before; i < lists.size(); ++i)
    for (const std::vector<int>& path : lists[i]) {
      std::string text;
      for (int gid : path) text += (text.empty() ? "" : " -> ") + d.place.route_element_name(gid);
      host::dsym::print(out, "  routing path %s\n", text.c_str());
    }
}

// The reference-clock part of the problem on its own: the refclk locations by tile, the
// groups of tiles a pin's network may span, the refclk cells with their groups and links.
void print_refclk_model(std::FILE* out, const FPP_DEVICE& fpp, const FPP_DESIGN& design) {
  host::dsym::print(out, "reference-clock model:\n");
  bool any = false;
  for (const char* type : {"REFCLK_INPUT", "REFCLK_PLL_GROUP", "REFCLK_GROUP"}) {
    for (const FPP_LOCATION* l : fpp.get_locations(FPP_SYMBOL::use(type))) {
      any = true;
      host::dsym::print(out, "  location %s type %s", l->name().c_str(), type);
      if (!l->members().empty()) host::dsym::print(out, ", members");
      for (const FPP_LOCATION* m : l->members()) host::dsym::print(out, " %s", m->name().c_str());
      for (const FPP_RESOURCE* r : l->resources()) host::dsym::print(out, ", resource %s", r->text().c_str());
      host::dsym::print(out, "\n");
    }
  }
  const FPP_SYMBOL refclk_types[] = {FPP_SYMBOL::use("REFCLK_INPUT"), FPP_SYMBOL::use("REFCLK_PLL_GROUP"),
                                     FPP_SYMBOL::use("REFCLK_GROUP")};
  for (FPP_SYMBOL type : refclk_types) {
    for (const FPP_CELL* c : design.cells_of_type(type)) {
      any = true;
      host::dsym::print(out, "  cell %s type %s", c->name().c_str(), type.cname());
      if (!c->children().empty()) host::dsym::print(out, ", children");
      for (const FPP_CELL* child : c->children()) host::dsym::print(out, " %s", child->name().c_str());
      for (const FPP_REQUIREMENT& r : c->requirements())
        host::dsym::print(out, ", requirement %s", r.labelled_text().c_str());
      host::dsym::print(out, "\n");
      for (const FPP_LINK* l : c->links())
        if (l->source() == c) host::dsym::print(out, "    link %s\n", l->text().c_str());
    }
  }
  // The IOPLL cascades the refclk module linked.
  for (const FPP_LINK* l : design.links())
    if (l->source_port() == PCC_TRANSLATOR::get().oport_symbol(14863, 0)) {
      any = true;
      host::dsym::print(out, "  cascade link %s\n", l->text().c_str());
    }
  if (!any) host::dsym::print(out, "  none\n");
}

// The closing line of a run: what the problem held, what was placed and what the modules
// merged and posted. `placed` are the cells the placer placed: a merge after placement
// takes the absorbed cell off its location, which the line says rather than count it
// unplaced.
void print_summary(std::FILE* out, const FPP_DEVICE& device, const FPP_DESIGN& design,
                   const std::vector<const FPP_CELL*>& placed, std::size_t merges, std::size_t messages) {
  const auto merged_away = std::count_if(placed.begin(), placed.end(), [](const FPP_CELL* c) { return !c->location(); });
  const std::string merged =
      merged_away ? ", " + std::to_string(merged_away) + " of them merged away after placement" : std::string();
  host::dsym::print(out, "summary: %zu locations, %zu cells (%zu placed%s), %zu links, %zu merges, %zu messages\n",
                    device.get_locations().size(), design.cells().size(), placed.size(), merged.c_str(),
                    design.links().size(), merges, messages);
}

// A section of a run's output: printed, or, when the earlier run printed the same, one line
// that says so.
void print_section(std::FILE* out, const periph_flow_options& options, const char* name,
                   const std::function<void(std::FILE*)>& print) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* memory = options.earlier || options.printed ? open_memstream(&data, &size) : nullptr;
  if (!memory) {
    print(out);
    return;
  }
  print(memory);
  std::fclose(memory);
  std::string text(data, size);
  std::free(data);
  const std::string* before = nullptr;
  if (options.earlier)
    if (const auto it = options.earlier->sections.find(name); it != options.earlier->sections.end()) before = &it->second;
  if (before && *before == text)
    host::dsym::print(out, "  %s: as in the run above\n", name);
  else
    std::fputs(text.c_str(), out);
  if (options.printed) options.printed->sections[name] = std::move(text);
}

// What the placer made besides placing (the gen9 sample's DPRIO-clock LCELL and its links,
// routed through the spine taps): the summary counts them, so they must show somewhere.
void print_placer_additions(std::FILE* out, const FPP_DESIGN& design, std::size_t cells_before,
                            std::size_t links_before) {
  const std::size_t cells = design.cells().size() - cells_before;
  const std::size_t links = design.links().size() - links_before;
  if (cells == 0 && links == 0) return;
  host::dsym::print(out, "added by the placer: cells %zu, links %zu\n%s", cells, links,
                    design.text_since(cells_before, links_before).c_str());
}

// The placed cells; after an earlier run, only those placed otherwise (or no longer placed).
void print_placed(std::FILE* out, const periph_flow_options& options, const FPP_DESIGN& design) {
  // placed_text: a count line, then a line per placed cell in design order.
  const std::string text = design.placed_text();
  std::size_t at = text.find('\n') + 1;
  std::vector<std::pair<std::string, std::string>> lines;
  for (const FPP_CELL* c : design.cells())
    if (c->location()) {
      const std::size_t end = text.find('\n', at) + 1;
      lines.emplace_back(c->name(), text.substr(at, end - at));
      at = end;
    }
  if (!options.earlier) {
    std::fputs(text.c_str(), out);
  } else {
    const std::unordered_map<std::string_view, std::string_view> before(options.earlier->placed.begin(),
                                                                        options.earlier->placed.end());
    std::unordered_set<std::string_view> now;
    std::string changed;
    std::size_t count = 0;
    for (const auto& [name, line] : lines) {
      now.insert(name);
      if (const auto it = before.find(name); it == before.end() || it->second != line) {
        changed += line;
        ++count;
      }
    }
    for (const auto& [name, line] : options.earlier->placed)
      if (!now.contains(name)) {
        changed += "  cell " + name + " not placed\n";
        ++count;
      }
    const std::string header = text.substr(0, text.find('\n'));
    if (count == 0)
      host::dsym::print(out, "%s, placed as in the run above\n", header.c_str());
    else
      host::dsym::print(out, "%s, %zu of them placed otherwise than in the run above\n%s", header.c_str(), count,
                        changed.c_str());
  }
  if (options.printed) options.printed->placed = std::move(lines);
}

}  // namespace

periph_flow_result run_periph_flow(const roster_exports& roster, periph_sample_design& s,
                                   const periph_flow_options& options, periph_flow_counts* counts) {
  host::reset(host::reset_depth::between_flows);
  std::FILE* const out = options.out;
  const bool trace_calls = out && options.trace_calls;
  const bool refclk_tiles = s.refclk_tiles;
  device& device = s.dev;
  FPP_DESIGN& design = s.design;
  const std::vector<io_tile>& tiles = s.tiles;
  make_current(device);
  CCLK_PROMOTION_RULE::clear_rules();
  // The memory-interface module wires its tile controllers once the IOPLL sites exist.
  if (refclk_tiles)
    set_sibling_device_model("EMIF::create_emif_gen6_module", [&](FPP_DEVICE& fpp) {
      connect_tile_controllers(fpp, tiles);
      return true;
    });
  const std::size_t posted_before = host::msg::posted().size();

  if (out)
    host::dsym::print(out, "periphery flow (family %d%s)\n", device.family(),
                      options.interleaved ? ", IOPLL cascades interleaved" : "");
  int from = static_cast<int>(host::call_log().size());
  roster.load_cut_atom_legality_plugins();
  if (trace_calls)
    print_section(out, options, "legality plugin calls", [&](std::FILE* to) { print_calls(to, "legality plugins", from); });
  from = static_cast<int>(host::call_log().size());
  roster.create_modules(DEV_FAMILY_ENUM{device.family()});

  PCC_ENV& env = PCC_ENV::get();
  if (out)
    print_section(out, options, "registered modules", [&](std::FILE* to) {
      if (trace_calls) print_calls(to, "roster", from);
      for (const PCC_MODULE* m : env.modules()) host::dsym::print(to, "  registered %s\n", m->name().c_str());
    });
  std::string missing;
  for (const std::string& needed : needed_modules(s.sample))
    if (std::none_of(env.modules().begin(), env.modules().end(), [&](const PCC_MODULE* m) { return m->name() == needed; }))
      missing += (missing.empty() ? "" : ", ") + needed;
  if (!missing.empty()) {
    if (out) host::dsym::print(out, "  skipped: the settings leave this flow without %s\n", missing.c_str());
    host::reset(host::reset_depth::after_periph_flow);
    return periph_flow_result::skipped;
  }
  bool ok = !s.netlist_operations || env.run_netlist_operations();
  ok = ok && env.run_model_operations(device.fpp, design);
  // Netlist edits made so far, by module; post-placement's follow them.
  std::vector<std::size_t> edits_before;
  for (PCC_MODULE* m : env.modules()) {
    const auto& edits = m->atom_mod_utility().edits();
    edits_before.push_back(edits.size());
  }
  const auto rotators = PCC_PORT_ROTATION_UTIL::live();
  if (counts) counts->rotators = rotators.size();
  if (out)
    print_section(out, options, "model operations and placement problem", [&](std::FILE* to) {
      for (const std::string& op : env.operation_log()) host::dsym::print(to, "  ran %s\n", op.c_str());
      if (s.netlist_operations) print_promotion_rules(to);
      for (PCC_MODULE* m : env.modules())
        for (const std::string& edit : m->atom_mod_utility().edits())
          host::dsym::print(to, "  %s edit before placement: %s\n", m->name().c_str(), edit.c_str());
      host::dsym::print(to, "placement problem:\n%s%s", device.fpp.text(true).c_str(), design.text().c_str());
      print_refclk_model(to, device.fpp, design);
      if (s.reference_trees) print_reference_trees(to, device.fpp);
      host::dsym::print(to, "port rotators: %zu\n", rotators.size());
      for (const PCC_PORT_ROTATION_UTIL* r : rotators) host::dsym::print(to, "  %s\n", r->text().c_str());
    });
  std::size_t merges = 0;
  std::vector<const FPP_CELL*> placed;  // by the placer
  if (ok) {
    LOGDB_DATABASE::open();
    const std::size_t paths_before = host::periph::extracted_re_paths().size();
    const std::size_t cells_before = design.cells().size();
    const std::size_t links_before = design.links().size();
    place_periph_sample(s, options.interleaved);
    for (const FPP_CELL* c : design.cells())
      if (c->location()) placed.push_back(c);
    if (out) {
      print_placed(out, options, design);
      print_placer_additions(out, design, cells_before, links_before);
    }
    ok = env.run_post_placement();
    const auto& entries = LOGDB_DATABASE::get_database()->entries();
    merges = entries.size();
    if (out) {
      host::dsym::print(out, "after placement: %s\n", ok ? "ok" : "failed");
      for (std::size_t i = 0; i < env.modules().size(); ++i) {
        PCC_MODULE* m = env.modules()[i];
        const auto& edits = m->atom_mod_utility().edits();
        for (std::size_t e = edits_before[i]; e < edits.size(); ++e)
          host::dsym::print(out, "  %s edit: %s\n", m->name().c_str(), edits[e].c_str());
      }
      if (s.reference_trees) print_reftree_atoms(out, device.netlist());
      for (const LOGDB_ENTRY& e : entries)
        host::dsym::print(out, "  merged %s (log kind %d): %s into %s\n", e.element_name.c_str(), e.kind,
                          e.absorbed_name.c_str(), e.surviving_name.c_str());
    }
    LOGDB_DATABASE::close();
    if (out && refclk_tiles) print_refclk_networks(out, device, paths_before);
  }
  if (counts) {
    counts->cells = design.cells().size();
    counts->merges = merges;
  }
  if (out) {
    print_messages(out, posted_before);
    print_summary(out, device.fpp, design, placed, merges, host::msg::posted().size() - posted_before);
  }
  // The modules and plugins go while the libraries whose code they are are still loaded; a
  // later flow starts over, as the next compile does.
  host::reset(host::reset_depth::after_periph_flow);
  return ok ? periph_flow_result::ok : periph_flow_result::failed;
}

bool run_sample_flow(const roster_exports& roster, periph_sample sample, std::FILE* out, bool trace_calls) {
  periph_flow_printed first;
  const periph_flow_result result = run_periph_flow(
      roster, *build_periph_sample(sample), {.out = out, .trace_calls = trace_calls, .printed = &first});
  if (result == periph_flow_result::failed) return false;
  if (result == periph_flow_result::skipped || sample != periph_sample::family_15) return true;
  // The same design placed with its IOPLL cascades interleaved: the reference-clock module
  // refuses the placement and says why. That answer is the point of the run, not a failure;
  // what it shares with the first run is not printed again.
  (void)run_periph_flow(roster, *build_periph_sample(sample),
                        {.out = out, .trace_calls = trace_calls, .interleaved = true, .earlier = &first});
  return true;
}

}  // namespace host::periph
