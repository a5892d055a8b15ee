#include "host/periphery/periph_flow.h"

#include <string>

#include "host/periphery/logdb.h"
#include "host/periphery/pcc.h"
#include "host/runtime/call_log.h"
#include "host/runtime/cfg.h"
#include "host/runtime/msg.h"
#include "host/samples/io_tile_builder.h"
#include "host/samples/periph_builder.h"

namespace host::periph {
namespace {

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
  const auto log = host::call_log();
  for (std::size_t i = static_cast<std::size_t>(from); i < log.size(); ++i)
    if (log[i].rfind("cfg_is_on(", 0) != 0) std::fprintf(out, "  %s: %s\n", what, log[i].c_str());
}

// The reference-clock part of the problem on its own: the refclk locations by tile, the
// groups of tiles a pin's network may span, the refclk cells with their groups and links.
void print_refclk_model(std::FILE* out, const FPP_DEVICE& fpp, const FPP_DESIGN& design) {
  std::fprintf(out, "reference-clock model:\n");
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

}  // namespace

bool run_sample_flow(const roster_exports& roster, std::FILE* out) {
  device device(15);
  build_sample_device(device);
  const std::vector<io_tile> tiles = build_refclk_sample_device(device);
  build_sample_design(device.netlist());
  const std::vector<emif> emifs = build_refclk_sample_design(device.netlist());
  FPP_DESIGN design("sample_design");
  create_io_cells(design, device.netlist());
  for (const emif& e : emifs) create_emif_cells(design, e, e.tile_ctrl->get_name() + "_group");
  make_current(device);
  // The memory-interface module wires its tile controllers once the IOPLL sites exist.
  set_sibling_device_model("EMIF::create_emif_gen6_module", [&](FPP_DEVICE& fpp) {
    connect_tile_controllers(fpp, tiles);
    return true;
  });
  const std::size_t posted_before = host::msg::posted().size();

  std::fprintf(out, "periphery flow (family %d)\n", device.family());
  int from = static_cast<int>(host::call_log().size());
  roster.load_cut_atom_legality_plugins();
  print_calls(out, "legality plugins", from);
  from = static_cast<int>(host::call_log().size());
  roster.create_modules(DEV_FAMILY_ENUM{device.family()});
  print_calls(out, "roster", from);

  PCC_ENV& env = PCC_ENV::get();
  for (const PCC_MODULE* m : env.modules()) std::fprintf(out, "  registered %s\n", m->name().c_str());
  bool ok = env.run_model_operations(device.fpp, design);
  for (const std::string& op : env.operation_log()) std::fprintf(out, "  ran %s\n", op.c_str());
  std::fprintf(out, "placement problem:\n%s%s", device.fpp.text(true).c_str(), design.text().c_str());
  print_refclk_model(out, device.fpp, design);
  const auto rotators = PCC_PORT_ROTATION_UTIL::live();
  std::fprintf(out, "port rotators: %zu\n", rotators.size());
  for (const PCC_PORT_ROTATION_UTIL* r : rotators) std::fprintf(out, "  %s\n", r->text().c_str());
  if (ok) {
    LOGDB_DATABASE::open();
    place_sample(device, design);
    ok = env.run_post_placement();
    std::fprintf(out, "after placement: %s\n", ok ? "ok" : "failed");
    for (PCC_MODULE* m : env.modules())
      for (const std::string& edit : m->atom_mod_utility().edits())
        std::fprintf(out, "  %s edit: %s\n", m->name().c_str(), edit.c_str());
    for (const LOGDB_ENTRY& e : LOGDB_DATABASE::get_database()->entries())
      std::fprintf(out, "  log: kind %d %s: %s into %s\n", e.kind, e.element_name.c_str(), e.absorbed_name.c_str(),
                   e.surviving_name.c_str());
    LOGDB_DATABASE::close();
  }
  print_messages(out, posted_before);
  // The modules go while the libraries whose code they are are still loaded.
  env.clear_modules();
  clear_sibling_device_models();
  PERIPH_FLOW_ENV::get().clear();
  return ok;
}

}  // namespace host::periph
