/*
 * Runs a sample periphery compile from start to end and prints each stage to out. run_flow builds
 * the sample device and design, has the roster load the legality plugins and create the modules,
 * then runs the netlist and model phases. It prints the placement problem, places the design, runs
 * post-placement and prints what changed. At the end it tears down every piece of global state it
 * used, so the next run starts from nothing. run_sample_flow runs the family-15 sample a second
 * time, with interleaved IOPLL cascades.
 */
#include "host/periphery/periph_flow.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/device/dsym.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut_legality.h"
#include "host/periphery/cclk.h"
#include "host/periphery/design_walk.h"
#include "host/periphery/logdb.h"
#include "host/periphery/pcc.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/flow_logs.h"
#include "host/runtime/msg.h"
#include "host/samples/io_tile_builder.h"
#include "host/samples/periph_builder.h"

namespace host::periph {
namespace {

// Prints only the messages posted at index from or later. Each message is shown with its key, id
// and text, and its sub-messages are indented under it.
void print_messages(std::FILE* out, std::size_t from) {
  const auto posted = host::msg::posted();
  std::fprintf(out, "posted messages: %zu\n", posted.size() - from);
  for (std::size_t i = from; i < posted.size(); ++i) {
    const auto& m = posted[i];
    std::fprintf(out, "  %s (%u) %s\n", m.key.c_str(), m.id, m.text.c_str());
    for (const auto& sub : m.subs) std::fprintf(out, "    %s (%u) %s\n", sub.key.c_str(), sub.id, sub.text.c_str());
  }
}

// The host calls made since `from`, settings reads left out.
void print_calls(std::FILE* out, const char* what, int from) {
  // A call-log entry counts as a settings read when it starts with "cfg_is_on(". rfind at position
  // 0 checks only that prefix.
  const auto log = host::call_log();
  for (std::size_t i = static_cast<std::size_t>(from); i < log.size(); ++i)
    if (log[i].rfind("cfg_is_on(", 0) != 0) std::fprintf(out, "  %s: %s\n", what, log[i].c_str());
}

void print_promotion_rules(std::FILE* out) {
  // Each rule prints as its owner followed by the calls it recorded.
  const auto rules = CCLK_PROMOTION_RULE::rules();
  std::fprintf(out, "promotion rules: %zu\n", rules.size());
  for (const CCLK_PROMOTION_RULE* r : rules) {
    std::string calls;
    for (const std::string& c : r->calls()) calls += " " + c;
    std::fprintf(out, "  %s:%s\n", r->m_owner.c_str(), calls.c_str());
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
  std::fprintf(out, "reference-clock trees: %zu\n", trees.size());
  for (const FPP_LOCATION* tree : trees) {
    std::string kind = "no central node";
    std::string next = "-";
    // The kind is read from a CENTRAL_NODE with attributes, reached from a tree pin's fanin wire.
    // If several match, the last one found wins.
    for (const FPP_RR_NODE* pin : tree->rr_nodes())
      for (const FPP_RR_NODE* wire : pin->fanins())
        for (const FPP_RR_NODE* n : wire->fanouts())
          if (n->name() == central && !n->attributes().empty()) kind = n->attributes().front().text();
    // Follows the bottom output three fanout hops and takes the last node that lies in another
    // reference-tree location as the next tree in the chain.
    if (const FPP_RR_NODE* pin = tree->rr_node(bottom_out))
      for (const FPP_RR_NODE* wire : pin->fanouts())
        for (const FPP_RR_NODE* hop : wire->fanouts())
          for (const FPP_RR_NODE* n : hop->fanouts())
            if (n->location() && n->location()->type() == tree_type) next = n->location()->name();
    std::string name;
    // The tree's first resource names it, when it has any.
    if (!tree->resources().empty()) name.append(" ").append(tree->resources().front()->symbol().text());
    std::fprintf(out, "  %s%s %s, bottom output -> %s\n", tree->name().c_str(), name.c_str(), kind.c_str(),
                 next.c_str());
  }
}

// The reference-tree atoms after placement: their tree parameters and what they drive.
void print_reftree_atoms(std::FILE* out, const CDB_ATOM_NETLIST& netlist) {
  std::vector<const CDB_ATOM_NODE*> atoms;
  for_each_design_atom(&netlist, [&](const CDB_ATOM_NODE* atom) {
    if (atom->get_basic_type() == cdb_basic_type("REFTREE_BAL")) atoms.push_back(atom);
  });
  std::fprintf(out, "reference-tree atoms: %zu\n", atoms.size());
  // Prints "-" when the atom has no integer value for the parameter.
  auto param = [](const CDB_ATOM_NODE* atom, const char* name) {
    const std::optional<std::int64_t> value = atom->get_int_param(KSYM::use(ksym_ns::ATOM_PARAMETER, name));
    return value ? std::to_string(*value) : std::string("-");
  };
  for (const CDB_ATOM_NODE* atom : atoms) {
    std::fprintf(out, "  %s %s width %s source %s index %s\n", atom->get_name().c_str(),
                 atom->get_symbol_param(KSYM::use(ksym_ns::ATOM_PARAMETER, "MODE")).cname(), param(atom, "WIDTH").c_str(),
                 param(atom, "SOURCE").c_str(), param(atom, "INDEX").c_str());
    // Only inputs with a driver are listed.
    for (const CDB_ATOM_ITERM* in : atom->iterms())
      if (in->get_driver())
        std::fprintf(out, "    %s[%d] <- %s.%s[%d]\n", in->get_port_symbol().cname(), in->get_port_index(),
                     in->get_driver()->get_atom()->get_name().c_str(), in->get_driver()->get_port_symbol().cname(),
                     in->get_driver()->get_port_index());
    for (const CDB_ATOM_OTERM* o : atom->oterms())
      for (const CDB_ATOM_ITERM* to : o->raw_iterm_fanout())
        std::fprintf(out, "    %s[%d] -> %s.%s[%d]\n", o->get_port_symbol().cname(), o->get_port_index(),
                     to->get_atom()->get_name().c_str(), to->get_port_symbol().cname(), to->get_port_index());
  }
}

// What a sample is made of, and whether the netlist operations run on it.
struct sample_parts {
  // The device family number that the device is built for.
  int family;
  void (*build_device)(device&);
  void (*build_design)(CDB_ATOM_NETLIST&);
  void (*create_cells)(FPP_DESIGN&, const CDB_ATOM_NETLIST&);
  void (*place)(device&, FPP_DESIGN&);
  // When false, run_flow skips the netlist phase and the promotion-rule listing.
  bool netlist_operations;
  // When true, the reference trees are printed before placement and the reference-tree atoms after
  // it.
  bool reference_trees;
  const char* placement_note = "";  // what sets the placement apart, for the heading
};

void place_family_15_sample(device& d, FPP_DESIGN& design) {
  place_sample(d, design);
  place_refclk_sample(d, design, false);
}

void place_family_15_sample_with_interleaved_cascades(device& d, FPP_DESIGN& design) {
  place_sample(d, design);
  place_refclk_sample(d, design, true);
}

sample_parts parts_of(periph_sample sample) {
  if (sample == periph_sample::gen9)
    return {29, build_gen9_sample_device, build_gen9_sample_design, create_gen9_sample_cells, place_gen9_sample, true, true};
  return {15, build_sample_device, build_sample_design, create_io_cells, place_family_15_sample, false, false};
}

// The reference-clock atoms after placement: where each stands, what feeds it from outside
// the chains, what it drives (its IOPLL, its neighbours in the chain) and the attributes
// written on it; and the routing-element paths handed to the placement core.
void print_refclk_networks(std::FILE* out, device& d, std::size_t paths_before) {
  std::fprintf(out, "reference-clock networks after placement:\n");
  // Visits each design atom and prints only the reference-clock inputs.
  host::for_each_design_atom(&d.netlist(), [&](CDB_ATOM_NODE* atom) {
    if (!cdb_is_refclk_input(atom)) return;
    const FPP_REGION_CONSTRAINT* constraint = PERIPH_FLOW_ENV::get().location_constraints().get(atom);
    std::fprintf(out, "  refclk %s", atom->get_name().c_str());
    if (constraint && constraint->location) std::fprintf(out, " constrained to %s", constraint->location->cname());
    // What feeds the network from outside it (a pin's buffer, a cascade's upstream IOPLL).
    for (const CDB_ATOM_ITERM* term : atom->iterms())
      if (const CDB_ATOM_OTERM* from = term->get_source(1); from && !cdb_is_refclk_input(from->get_atom()))
        std::fprintf(out, "\n    %s[%d] <- %s.%s[%d]", term->get_port_symbol().cname(), term->get_port_index(),
                     from->get_atom()->get_name().c_str(), from->get_port_symbol().cname(), from->get_port_index());
    for (const CDB_ATOM_OTERM* term : atom->oterms())
      for (const CDB_ATOM_ITERM* to : term->get_fanout_iterms(1))
        std::fprintf(out, "\n    %s[%d] -> %s.%s[%d]", term->get_port_symbol().cname(), term->get_port_index(),
                     to->get_atom()->get_name().c_str(), to->get_port_symbol().cname(), to->get_port_index());
    std::map<int, std::int64_t> attributes;  // by number
    // Keeps integer parameters named CGA_<n>, keyed by n. The map sorts them by number, so
    // "CGA_12" holding 5 prints as " 12=5".
    for (const auto& [name, value] : atom->get_params())
      if (const auto* number = std::get_if<std::int64_t>(&value); number && std::string(name.cname()).rfind("CGA_", 0) == 0)
        attributes.emplace(std::atoi(name.cname() + 4), *number);
    if (!attributes.empty()) std::fprintf(out, "\n    attributes");
    for (const auto& [number, value] : attributes) std::fprintf(out, " %d=%lld", number, static_cast<long long>(value));
    std::fprintf(out, "\n");
  });
  const auto& lists = host::periph::extracted_re_paths();
  // Prints only the batches extracted after paths_before, that is, during this placement. Each
  // path is shown as route-element names joined by arrows.
  for (std::size_t i = paths_before; i < lists.size(); ++i)
    for (const std::vector<int>& path : lists[i]) {
      std::string text;
      for (int gid : path) text += (text.empty() ? "" : " -> ") + d.place.route_element_name(gid);
      std::fprintf(out, "  routing path %s\n", text.c_str());
    }
}

// The reference-clock part of the problem on its own: the refclk locations by tile, the
// groups of tiles a pin's network may span, the refclk cells with their groups and links.
void print_refclk_model(std::FILE* out, const FPP_DEVICE& fpp, const FPP_DESIGN& design) {
  std::fprintf(out, "reference-clock model:\n");
  // Each location prints its type, its name, its member locations and, in brackets, its resources.
  for (const char* type : {"REFCLK_INPUT", "REFCLK_PLL_GROUP", "REFCLK_GROUP"}) {
    for (const FPP_LOCATION* l : fpp.get_locations(FPP_SYMBOL::use(type))) {
      std::fprintf(out, "  location %s %s", type, l->name().c_str());
      for (const FPP_LOCATION* m : l->members()) std::fprintf(out, " %s", m->name().c_str());
      for (const FPP_RESOURCE* r : l->resources()) std::fprintf(out, " [%s]", r->text().c_str());
      std::fprintf(out, "\n");
    }
  }
  const FPP_SYMBOL refclk_types[] = {FPP_SYMBOL::use("REFCLK_INPUT"), FPP_SYMBOL::use("REFCLK_PLL_GROUP"),
                                     FPP_SYMBOL::use("REFCLK_GROUP")};
  // Each cell prints its children and requirements, then the links it is the source of, so each
  // link is listed once under its source cell.
  for (FPP_SYMBOL type : refclk_types) {
    for (const FPP_CELL* c : design.cells_of_type(type)) {
      std::fprintf(out, "  cell %s %s", type.cname(), c->name().c_str());
      for (const FPP_CELL* child : c->children()) std::fprintf(out, " %s", child->name().c_str());
      for (const FPP_REQUIREMENT& r : c->requirements()) std::fprintf(out, " [%s]", r.text().c_str());
      std::fprintf(out, "\n");
      for (const FPP_LINK* l : c->links())
        if (l->source() == c) std::fprintf(out, "    link %s\n", l->text().c_str());
    }
  }
  // The IOPLL cascades the refclk module linked.
  for (const FPP_LINK* l : design.links())
    if (l->source_port() == PCC_TRANSLATOR::get().oport_symbol(14863, 0))
      std::fprintf(out, "  cascade link %s\n", l->text().c_str());
}

bool run_flow(const roster_exports& roster, periph_sample sample, const sample_parts& parts, std::FILE* out,
              bool trace_calls) {
  // Clears the logs first, so this run's call log, messages and edits start empty.
  clear_flow_logs();
  // The family-15 sample also has IO tiles with reference-clock pins and memory interfaces.
  const bool refclk_tiles = sample == periph_sample::family_15;
  device device(parts.family);
  parts.build_device(device);
  std::vector<io_tile> tiles;
  if (refclk_tiles) tiles = build_refclk_sample_device(device);
  parts.build_design(device.netlist());
  std::vector<emif> emifs;
  if (refclk_tiles) emifs = build_refclk_sample_design(device.netlist());
  FPP_DESIGN design("sample_design");
  parts.create_cells(design, device.netlist());
  for (const emif& e : emifs) create_emif_cells(design, e, e.tile_ctrl->get_name() + "_group");
  // The device is made current before the rules are cleared and before the roster loads anything.
  make_current(device);
  CCLK_PROMOTION_RULE::clear_rules();
  // The memory-interface module wires its tile controllers once the IOPLL sites exist.
  if (refclk_tiles)
    set_sibling_device_model("EMIF::create_emif_gen6_module", [&](FPP_DEVICE& fpp) {
      connect_tile_controllers(fpp, tiles);
      return true;
    });
  // Marks the message count, so only messages posted by this run are printed.
  const std::size_t posted_before = host::msg::posted().size();

  std::fprintf(out, "periphery flow (family %d%s)\n", device.family(), parts.placement_note);
  // Marks the call log before each roster step, so print_calls shows only that step's calls.
  int from = static_cast<int>(host::call_log().size());
  roster.load_cut_atom_legality_plugins();
  if (trace_calls) print_calls(out, "legality plugins", from);
  from = static_cast<int>(host::call_log().size());
  roster.create_modules(DEV_FAMILY_ENUM{device.family()});
  if (trace_calls) print_calls(out, "roster", from);

  PCC_ENV& env = PCC_ENV::get();
  for (const PCC_MODULE* m : env.modules()) std::fprintf(out, "  registered %s\n", m->name().c_str());
  // The model phase runs only if the netlist phase ran and succeeded, or was not requested.
  bool ok = !parts.netlist_operations || env.run_netlist_operations();
  ok = ok && env.run_model_operations(device.fpp, design);
  for (const std::string& op : env.operation_log()) std::fprintf(out, "  ran %s\n", op.c_str());
  if (parts.netlist_operations) print_promotion_rules(out);
  // Netlist edits made so far, by module; post-placement's follow them.
  std::vector<std::size_t> edits_before;
  for (PCC_MODULE* m : env.modules()) {
    const auto& edits = m->atom_mod_utility().edits();
    for (const std::string& edit : edits)
      std::fprintf(out, "  %s edit before placement: %s\n", m->name().c_str(), edit.c_str());
    edits_before.push_back(edits.size());
  }
  std::fprintf(out, "placement problem:\n%s%s", device.fpp.text(true).c_str(), design.text().c_str());
  print_refclk_model(out, device.fpp, design);
  if (parts.reference_trees) print_reference_trees(out, device.fpp);
  const auto rotators = PCC_PORT_ROTATION_UTIL::live();
  std::fprintf(out, "port rotators: %zu\n", rotators.size());
  for (const PCC_PORT_ROTATION_UTIL* r : rotators) std::fprintf(out, "  %s\n", r->text().c_str());
  // Placement and post-placement run only if every phase so far succeeded. The messages are
  // printed and the teardown below runs either way.
  if (ok) {
    // The log database is opened before placement and closed after its entries are printed.
    LOGDB_DATABASE::open();
    // Marks the path store, so only the paths extracted by this placement are printed.
    const std::size_t paths_before = host::periph::extracted_re_paths().size();
    parts.place(device, design);
    ok = env.run_post_placement();
    std::fprintf(out, "after placement: %s\n", ok ? "ok" : "failed");
    for (std::size_t i = 0; i < env.modules().size(); ++i) {
      PCC_MODULE* m = env.modules()[i];
      const auto& edits = m->atom_mod_utility().edits();
      for (std::size_t e = edits_before[i]; e < edits.size(); ++e)
        std::fprintf(out, "  %s edit: %s\n", m->name().c_str(), edits[e].c_str());
    }
    if (parts.reference_trees) print_reftree_atoms(out, device.netlist());
    for (const LOGDB_ENTRY& e : LOGDB_DATABASE::get_database()->entries())
      std::fprintf(out, "  log: kind %d %s: %s into %s\n", e.kind, e.element_name.c_str(), e.absorbed_name.c_str(),
                   e.surviving_name.c_str());
    LOGDB_DATABASE::close();
    if (refclk_tiles) print_refclk_networks(out, device, paths_before);
  }
  print_messages(out, posted_before);
  // The modules and plugins go while the libraries whose code they are are still loaded; a
  // later flow starts over, as the next compile does.
  env.clear_modules();
  // The legality plugins, sibling models, flow environment and promotion rules are all reset, so a
  // later run_flow in the same process starts empty.
  host::legality::reset();
  clear_sibling_device_models();
  PERIPH_FLOW_ENV::get().clear();
  CCLK_PROMOTION_RULE::clear_rules();
  return ok;
}

}  // namespace

bool run_sample_flow(const roster_exports& roster, periph_sample sample, std::FILE* out, bool trace_calls) {
  // A failed first run returns false, and the second run is not attempted.
  if (!run_flow(roster, sample, parts_of(sample), out, trace_calls)) return false;
  if (sample != periph_sample::family_15) return true;
  // The same design placed with its IOPLL cascades interleaved: the reference-clock module
  // refuses the placement and says why. That answer is the point of the run, not a failure.
  sample_parts interleaved = parts_of(sample);
  // Everything except the placement comes from the same sample parts as the first run.
  interleaved.place = place_family_15_sample_with_interleaved_cascades;
  interleaved.placement_note = ", IOPLL cascades interleaved";
  (void)run_flow(roster, sample, interleaved, out, trace_calls);
  return true;
}

}  // namespace host::periph
