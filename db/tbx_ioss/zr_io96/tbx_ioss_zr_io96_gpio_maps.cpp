// The ZR IO96 handler of IO pads: the periphery registers that serve a pad (input, output
// and output-enable) and their top-level and timing maps.
#include <boost/algorithm/string/replace.hpp>

#include <span>

#include "db/tbx_ioss/tbx_ioss_debug.h"
#include "db/tbx_ioss/tbx_ioss_host_numbers.h"
#include "db/tbx_ioss/tbx_ioss_io96_routes.h"
#include "db/tbx_ioss/tbx_ioss_utils.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_config_creator_module.h"
#include "db/tbx_ioss/zr_io96/tbx_ioss_zr_io96_handlers.h"
#include "host/config/tbx_config.h"
#include "host/config/tbx_generic.h"
#include "host/config/tbx_netlist.h"
#include "host/device/dygr.h"
#include "host/netlist/cdb_atom_iterators.h"
#include "host/netlist/cdb_atom_kind.h"
#include "host/netlist/cut.h"
#include "host/netlist/cut_atom_util.h"
#include "host/runtime/ktl.h"

namespace {


// False for an atom without a register role, so the role is read only when the atom has one;
// callers use this to tell input, output and output-enable flip-flops apart.
bool has_role(const CDB_ATOM_NODE* atom, int role) {
  return atom->has_register_role() && atom->get_register_role() == role;
}

// The atom that drives input `port` of `atom`, one hop back through CUT_ATOM_UTIL; every caller
// treats a null result as "no driver".
const CDB_ATOM_NODE* driver_of(const CDB_ATOM_NODE* atom, int port) {
  return CUT_ATOM_UTIL::get_atom_via_atom_iterm(atom, port, 0, false, nullptr, 1);
}

// Reads an enum attribute from the pad's own atom, which is found by id in the record's atom view;
// the rate and output-enable mode that pick a mapping come from here.
int pad_attribute(const TBX_CONFIG* config, unsigned pad_id, int attribute) {
  return tbx_ioss_enum_attribute(tbx_ioss_atom_view(config, pad_id)->get_node(), attribute);
}

// Turns a pin or route-element name into the chip-model symbol that the map calls take.
KSYM pin(const std::string& name) { return tbx_ioss_bcm_symbol(name); }

// A printf format whose one %u is the route gid that has no top-level end; the input, output and
// pair mappers share it.
constexpr const char* k_no_register_fanin = "Cannot find a fanin at top level BLC port to port map to for ddio/FF.  RE gid = %u";

// The register that drives input `data_in` of the pad's output buffer, through a
// pseudo-differential output's input `pdo_in` when there is one; null for an output of
// usage `pdo_usage`.
const CDB_ATOM_NODE* register_before_output_buffer(const CDB_ATOM_NODE* pad, int data_in, int pdo_usage, int pdo_in) {
  // Set by get_output_buffer when the pad has more than one output buffer; no single register can
  // then be named, so the result is null.
  bool several = false;
  const CDB_ATOM_NODE* buffer = CUT_ATOM_IO::get_output_buffer(pad, several);
  if (!buffer || several) return nullptr;
  const CDB_ATOM_ITERM* input = tbx_ioss_input(buffer, data_in);
  // The output that feeds the buffer, read before the walk so that the pseudo-differential test
  // below can ask how that output is used.
  const CDB_ATOM_OTERM* source = input ? input->get_source(1) : nullptr;
  const CDB_ATOM_NODE* atom = driver_of(buffer, data_in);
  if (!atom) return nullptr;
  // A pseudo-differential output sits between the register and the buffer. The walk goes one more
  // hop back through its input `pdo_in`, so the caller sees the register and not the PDO.
  if (cdb_is_pseudo_diff_out(atom)) {
    if (source && source->is_used_as(pdo_usage)) return nullptr;
    atom = driver_of(atom, pdo_in);
  }
  // The atom may be of any kind; each caller checks whether it is a DDIO or an FF.
  return atom;
}

}  // namespace

// ---- the registers of a pad -------------------------------------------------------------------------

const CDB_ATOM_NODE* tbx_ioss_pad_input_register(const CDB_ATOM_NODE* pad) {
  // A pad fed by several input buffers, or by none, has no input register.
  bool several = false;
  const CDB_ATOM_NODE* buffer = CUT_ATOM_IO::get_input_buffer(pad, several);
  if (!buffer || several) return nullptr;
  const CDB_ATOM_OTERM* out = tbx_ioss_output(buffer, k_oport_buffer_dataout);
  if (!out) return nullptr;
  const CDB_ATOM_NODE* candidate = nullptr;
  // Every connected fanout used as a register data input is tested, and the last one that matches
  // wins. A match is a DDIO input, or an FF whose role is input register.
  for (const CDB_ATOM_ITERM* term : cdb_atom_fanout(out, 1)) {
    if (!tbx_ioss_iterm_is_connected(term) || !term->is_used_as(k_iport_reg_datain)) continue;
    const CDB_ATOM_NODE* ibuf_fanout_atom = term->get_atom();
    // A connected fanout term with no atom breaks the netlist's invariants, so this is an internal
    // error and not a skipped term.
    if (!ibuf_fanout_atom) LIB_INTERNAL_ERROR("ibuf_fanout_atom");
    if (cdb_is_ddio_in(ibuf_fanout_atom) || (cdb_is_ff(ibuf_fanout_atom) && has_role(ibuf_fanout_atom, k_role_input_register)))
      candidate = ibuf_fanout_atom;
  }
  return candidate;
}

const CDB_ATOM_NODE* tbx_ioss_pad_output_register(const CDB_ATOM_NODE* pad) {
  const CDB_ATOM_NODE* atom =
      register_before_output_buffer(pad, k_iport_obuf_datain, k_oport_buffer_dataout_bar, k_iport_pdo_datain);
  if (!atom) return nullptr;
  // Only a DDIO output, or an FF with the output-register role, counts; any other driver gives
  // null.
  return cdb_is_ddio_out(atom) || (cdb_is_ff(atom) && has_role(atom, k_role_output_register)) ? atom : nullptr;
}

const CDB_ATOM_NODE* tbx_ioss_pad_oe_register(const CDB_ATOM_NODE* pad) {
  const CDB_ATOM_NODE* atom = register_before_output_buffer(pad, k_iport_obuf_oe, k_oport_pdo_oe, k_iport_pdo_oe);
  // The role of the output-enable FF is not checked here; tbx_ioss_port_map_io_pad checks it
  // before mapping the FF itself.
  return atom && cdb_is_ff(atom) ? atom : nullptr;
}

tbx_ioss_half_rate tbx_ioss_ddio_in_half_rate(const CDB_ATOM_NODE* ddio) {
  tbx_ioss_half_rate found;
  // Each term in the fanout of the high data output is visited; `a` ends up as the atom of the
  // last one, whatever its kind.
  const CDB_ATOM_OTERM* out = tbx_ioss_output(ddio, k_oport_ddio_dataout_hi);
  bool feeds_ddio_in = false;
  if (out)
    for (const CDB_ATOM_ITERM* term : cdb_atom_fanout(out, 1)) {
      found.a = term->get_atom();
      feeds_ddio_in = feeds_ddio_in || (term->is_used_as(k_iport_reg_datain) && cdb_is_ddio_in(term->get_atom()));
    }
  // `b` is looked up only when some fanout term is a DDIO input's data input; otherwise it stays
  // at its default, while `a` may still be set.
  if (feeds_ddio_in) found.b = CUT_ATOM_UTIL::get_atom_via_atom_oterm(ddio, k_oport_ddio_dataout_lo, 0, nullptr, 1);
  return found;
}

tbx_ioss_half_rate tbx_ioss_ddio_out_half_rate(const CDB_ATOM_NODE* ddio) {
  tbx_ioss_half_rate found;
  // `a` is kept only when the high data input is driven by another DDIO output. `b` is whatever
  // drives the low data input, of any kind.
  const CDB_ATOM_NODE* a = driver_of(ddio, k_iport_ddio_datain_hi);
  found.a = a && cdb_is_ddio_out(a) ? a : nullptr;
  found.b = driver_of(ddio, k_iport_ddio_datain_lo);
  return found;
}

// ---- the handler --------------------------------------------------------------------------------------

void tbx_ioss_port_map_io_pad(unsigned pad_id, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                              const DBCM_DEVICE* device, TBX_PORT_MAP_TYPE_ENUM type) {
  const auto view = tbx_ioss_atom_view(config, pad_id);
  const CDB_ATOM_NODE* pad = view->get_node();
  // The same pad walk serves both maps; `type` only picks the top-level or the timing variant of
  // each register handler.
  const bool top_level = type == k_tbx_ioss_top_level;
  // The input, output and output-enable registers are handled one after another and independently,
  // so a pad may get any mix of the three.
  if (const CDB_ATOM_NODE* reg = tbx_ioss_pad_input_register(pad)) {
    if (cdb_is_ddio_in(reg)) {
      if (top_level) tbx_ioss_map_gpio_ddio_in_top_level(reg, config, db, type, device, pad_id);
      else tbx_ioss_map_gpio_ddio_in_timing(reg, config, db, device, pad_id);
    } else if (cdb_is_ff(reg)) {
      if (top_level) tbx_ioss_map_gpio_ff_in_top_level(reg, config, db, type, device);
      else tbx_ioss_map_gpio_ff_in_timing(reg, config, db, device, pad_id);
    }
  }
  // A register found behind a pseudo-differential output is mapped here too, since
  // tbx_ioss_pad_output_register has already stepped past the PDO.
  if (const CDB_ATOM_NODE* reg = tbx_ioss_pad_output_register(pad)) {
    if (cdb_is_ddio_out(reg)) {
      if (top_level) tbx_ioss_map_gpio_ddio_out_top_level(reg, config, db, type, device, pad_id);
      else tbx_ioss_map_gpio_ddio_out_timing(reg, config, db, device, pad_id);
    } else if (cdb_is_ff(reg)) {
      if (top_level) tbx_ioss_map_gpio_ff_out_top_level(reg, config, db, type, device);
      else tbx_ioss_map_gpio_ff_out_timing(reg, config, db, device, pad_id);
    }
  }
  const CDB_ATOM_NODE* oe = tbx_ioss_pad_oe_register(pad);
  // With no output-enable FF, the DDIO check below and the FF mapping are both skipped.
  if (!oe || !cdb_is_ff(oe)) return;
  // A DDIO output that feeds the enable FF gets its own map. At top level its data, enable, clear
  // and clock inputs go to top-level pins and all its outputs are unmapped; in timing it uses the
  // DDIO-OE step table.
  if (const CDB_ATOM_NODE* ddio = driver_of(oe, k_iport_reg_datain); ddio && cdb_is_ddio_out(ddio)) {
    if (top_level) {
      for (const int port : {k_iport_ddio_datain_hi, k_iport_ddio_datain_lo, k_iport_reg_ena, k_iport_ddio_aclr,
                             k_iport_ddio_sclr, k_iport_ff_clock})
        tbx_ioss_map_register_input_to_top_level(ddio, config, db, k_tbx_ioss_top_level, device, port);
      tbx_ioss_unmap_all_oterms(db, ddio, k_tbx_ioss_top_level);
    } else {
      tbx_ioss_map_gpio_ddio_oe_timing(ddio, config, db, device, pad_id);
    }
  }
  // The role is asked only of a register that has one.
  if (has_role(oe, k_role_oe_register)) {
    if (top_level) tbx_ioss_map_gpio_ff_oe_top_level(oe, config, db, type, device, pad_id);
    else tbx_ioss_map_gpio_ff_oe_timing(oe, config, db, device, pad_id);
  }
}

// ---- top-level maps -----------------------------------------------------------------------------------

namespace {
// Looks up the route gid of the location's port `location_port`, but maps the atom's port
// `atom_port`. The two differ when an FF leaves through a DDIO port of its location.
void map_register_output(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                         TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, int location_port, int atom_port,
                         const char* not_found) {
  const int id = static_cast<int>(reg->get_id());
  const CDB_ATOM_OTERM* term = tbx_ioss_output(reg, atom_port);
  const int gid = tbx_ioss_current_route_info()->get_output_port_gid(reg->get_location_index(), location_port, 0);
  // A location port with no routing resource has its output term unmapped, so no pin is left on
  // it.
  if (gid == DEV_ILLEGAL_GLOBAL_ID) {
    tbx_ioss_unmap_oterm(db, id, term, type);
    return;
  }
  const unsigned top = tbx_ioss_find_top_level_fanout_hop(static_cast<unsigned>(gid));
  // When the route reaches no top-level hop, only a debug line is written and the term keeps
  // whatever map it had.
  if (top == k_tbx_ioss_no_gid) {
    tbx_ioss_debug_line(not_found, static_cast<unsigned>(gid));
    return;
  }
  // The pin is the name of the top-level route element the output reaches.
  tbx_ioss_map_oterm_to_pin(db, device, config, id, term, pin(tbx_ioss_route_element_name(top)), type);
}

void inputs(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
            const DBCM_DEVICE* device, std::initializer_list<int> ports) {
  // Each port is mapped in list order, with the same register, record and map type.
  for (const int port : ports) tbx_ioss_map_register_input_to_top_level(reg, config, db, type, device, port);
}
void outputs(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
             const DBCM_DEVICE* device, std::initializer_list<int> ports) {
  for (const int port : ports) tbx_ioss_map_register_output_to_top_level(reg, config, db, type, device, port);
}
}  // namespace

// Same gid, unmap and debug rules as map_register_output, but for an input. The top-level end is
// found with tbx_ioss_top_level_source, and the location port and the atom port are the same.
void tbx_ioss_map_register_input_to_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                              TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, int port) {
  const int id = static_cast<int>(reg->get_id());
  const CDB_ATOM_ITERM* term = tbx_ioss_input(reg, port);
  const int gid = tbx_ioss_current_route_info()->get_input_port_gid(reg->get_location_index(), port, 0);
  if (gid == DEV_ILLEGAL_GLOBAL_ID) {
    tbx_ioss_unmap_iterm(db, id, term, type);
    return;
  }
  const unsigned top = tbx_ioss_top_level_source(static_cast<unsigned>(gid), config, true);
  if (top == k_tbx_ioss_no_gid) {
    tbx_ioss_debug_line(k_no_register_fanin, static_cast<unsigned>(gid));
    return;
  }
  tbx_ioss_map_iterm_to_pin(db, device, config, id, term, pin(tbx_ioss_route_element_name(top)), type);
}

void tbx_ioss_map_register_output_to_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config,
                                               TBX_PORT_MAP_DB* db, TBX_PORT_MAP_TYPE_ENUM type,
                                               const DBCM_DEVICE* device, int port) {
  // The location port and the atom port are the same here; only the FF-input mapping passes
  // different ones.
  map_register_output(reg, config, db, type, device, port, port, k_no_register_fanin);
}

// Each pair names the location port whose gid is routed and the atom port whose term is mapped.
// For example, {k_iport_ddio_aclr, k_iport_reg_aclr} routes from the location's DDIO clear and
// maps the FF's own clear input.
void tbx_ioss_map_register_inputs_by_pairs(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                           TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device,
                                           const std::vector<tbx_ioss_port_pair>& pairs) {
  const int id = static_cast<int>(reg->get_id());
  for (const tbx_ioss_port_pair& pair : pairs) {
    const CDB_ATOM_ITERM* term = tbx_ioss_input(reg, pair.atom_port);
    const int gid = tbx_ioss_current_route_info()->get_input_port_gid(reg->get_location_index(), pair.location_port, 0);
    if (gid == DEV_ILLEGAL_GLOBAL_ID) {
      tbx_ioss_unmap_iterm(db, id, term, type);
      continue;
    }
    // The first try follows the route to its top-level end.
    unsigned top = tbx_ioss_top_level_route_end(static_cast<unsigned>(gid), config, true);
    // A clock the routed design does not lead anywhere is left as the generic map made it.
    if (top == k_tbx_ioss_no_gid && tbx_ioss_iterm_is_connected(term) && pair.atom_port == k_iport_ff_clock) continue;
    // Otherwise it falls back to the first top-level fanin outside the lanes. A clock left
    // unrouted has already been skipped by the test above.
    if (top == k_tbx_ioss_no_gid)
      top = tbx_ioss_first_gid(tbx_ioss_collect_top_level_fanins_outside_lanes(static_cast<unsigned>(gid)));
    // When neither lookup finds an end, the term keeps its existing map and only a debug line is
    // written.
    if (top == k_tbx_ioss_no_gid) {
      tbx_ioss_debug_line(k_no_register_fanin, static_cast<unsigned>(gid));
      continue;
    }
    tbx_ioss_map_iterm_to_pin(db, device, config, id, term, pin(tbx_ioss_route_element_name(top)), type);
  }
}

void tbx_ioss_map_gpio_ddio_in_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                         TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, unsigned pad_id) {
  // Full rate maps the DDIO's own ports. Half rate maps through the two half-rate registers. Any
  // other rate leaves the map untouched.
  const int rate = pad_attribute(config, pad_id, k_attr_input_rate);
  if (rate == k_input_rate_full) {
    outputs(reg, config, db, type, device, {k_oport_ddio_dataout_hi, k_oport_ddio_dataout_lo});
    inputs(reg, config, db, type, device, {k_iport_reg_ena, k_iport_ddio_aclr, k_iport_ddio_sclr, k_iport_ff_clock});
    return;
  }
  if (rate != k_rate_half) return;
  const tbx_ioss_half_rate half = tbx_ioss_ddio_in_half_rate(reg);
  // Without the half-rate pair, nothing is mapped at half rate.
  if (!half) return;
  // Both half-rate registers' data outputs go to top-level pins, because they, not the DDIO, face
  // the core.
  for (const int port : {k_oport_ddio_dataout_hi, k_oport_ddio_dataout_lo}) {
    tbx_ioss_map_register_output_to_top_level(half.a, config, db, type, device, port);
    tbx_ioss_map_register_output_to_top_level(half.b, config, db, type, device, port);
  }
  // Enable, clear and clock are mapped for all three registers, since each has its own control
  // inputs at the location.
  for (const int port : {k_iport_reg_ena, k_iport_ddio_aclr, k_iport_ddio_sclr, k_iport_ff_clock})
    for (const CDB_ATOM_NODE* atom : {half.a, half.b, reg})
      tbx_ioss_map_register_input_to_top_level(atom, config, db, type, device, port);
  // The DDIO's own data outputs and the data inputs of all three registers are then unmapped;
  // these paths stay inside the periphery.
  for (const int port : {k_oport_ddio_dataout_hi, k_oport_ddio_dataout_lo})
    tbx_ioss_unmap_oterm(db, static_cast<int>(reg->get_id()), tbx_ioss_output(reg, port), type);
  for (const CDB_ATOM_NODE* atom : {half.a, half.b, reg})
    tbx_ioss_unmap_iterm(db, static_cast<int>(atom->get_id()), tbx_ioss_input(atom, k_iport_reg_datain), type);
}

void tbx_ioss_map_gpio_ddio_out_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                          TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, unsigned pad_id) {
  // The output DDIO mirrors the input case: full rate maps the DDIO's data and control inputs,
  // half rate maps through its two feeding registers, and any other rate maps nothing.
  const int rate = pad_attribute(config, pad_id, k_attr_output_rate);
  if (rate == k_output_rate_full) {
    inputs(reg, config, db, type, device,
           {k_iport_ddio_datain_hi, k_iport_ddio_datain_lo, k_iport_reg_ena, k_iport_ddio_aclr, k_iport_ddio_sclr,
            k_iport_ff_clock});
    // The DDIO's outputs drive the pad, not a top-level pin, so all of them are unmapped.
    tbx_ioss_unmap_all_oterms(db, reg, type);
    return;
  }
  if (rate != k_rate_half) return;
  const tbx_ioss_half_rate half = tbx_ioss_ddio_out_half_rate(reg);
  if (!half) return;
  // Both half-rate registers get all their data and control inputs mapped to the top level.
  for (const int port : {k_iport_ddio_datain_hi, k_iport_ddio_datain_lo, k_iport_reg_ena, k_iport_ddio_aclr,
                         k_iport_ddio_sclr, k_iport_ff_clock}) {
    tbx_ioss_map_register_input_to_top_level(half.a, config, db, type, device, port);
    tbx_ioss_map_register_input_to_top_level(half.b, config, db, type, device, port);
  }
  // The DDIO keeps only its control inputs. Its data inputs come from the half-rate registers and
  // are unmapped below, and so are the outputs of all three registers.
  inputs(reg, config, db, type, device, {k_iport_reg_ena, k_iport_ddio_aclr, k_iport_ddio_sclr, k_iport_ff_clock});
  for (const int port : {k_iport_ddio_datain_hi, k_iport_ddio_datain_lo})
    tbx_ioss_unmap_iterm(db, static_cast<int>(reg->get_id()), tbx_ioss_input(reg, port), type);
  for (const CDB_ATOM_NODE* atom : {half.a, half.b, reg}) tbx_ioss_unmap_all_oterms(db, atom, type);
}

void tbx_ioss_map_gpio_ff_in_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                       TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  // The register's data output leaves through the location's DDIO output port.
  map_register_output(reg, config, db, type, device, k_oport_ddio_dataout_hi, k_oport_reg_dataout,
                      "Cannot find a fanin at top level BLC port to port map to for FF_IN.  RE gid = %u");
  // Enable, clears and clock are routed from the location's DDIO ports but mapped on the FF's own
  // ports; an unrouted FF clock keeps the generic map.
  tbx_ioss_map_register_inputs_by_pairs(reg, config, db, type, device, {{k_iport_reg_ena, k_iport_reg_ena},
                                                                          {k_iport_ddio_aclr, k_iport_reg_aclr},
                                                                          {k_iport_ddio_sclr, k_iport_reg_sclr},
                                                                          {k_iport_ff_clock, k_iport_ff_clock}});
}

void tbx_ioss_map_gpio_ff_out_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                        TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device) {
  // The FF's data input is routed from the location's low DDIO data port. All its outputs are then
  // unmapped, since they drive the pad.
  tbx_ioss_map_register_inputs_by_pairs(reg, config, db, type, device, {{k_iport_reg_ena, k_iport_reg_ena},
                                                                          {k_iport_ddio_datain_lo, k_iport_reg_datain},
                                                                          {k_iport_ddio_aclr, k_iport_reg_aclr},
                                                                          {k_iport_ddio_sclr, k_iport_reg_sclr},
                                                                          {k_iport_ff_clock, k_iport_ff_clock}});
  tbx_ioss_unmap_all_oterms(db, reg, type);
}

void tbx_ioss_map_gpio_ff_oe_top_level(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                       TBX_PORT_MAP_TYPE_ENUM type, const DBCM_DEVICE* device, unsigned pad_id) {
  // In the two noe-data modes the FF's data comes from the core, so its data input is mapped to
  // the top level; in any other mode that input is unmapped.
  const int mode = pad_attribute(config, pad_id, k_attr_oe_mode);
  if (mode == k_oe_mode_noe_data_a || mode == k_oe_mode_noe_data_b) {
    inputs(reg, config, db, type, device,
           {k_iport_reg_datain, k_iport_reg_ena, k_iport_reg_aclr, k_iport_reg_sclr, k_iport_ff_clock});
  } else {
    tbx_ioss_unmap_iterm(db, static_cast<int>(reg->get_id()), tbx_ioss_input(reg, k_iport_reg_datain), type);
    inputs(reg, config, db, type, device, {k_iport_reg_ena, k_iport_reg_aclr, k_iport_reg_sclr, k_iport_ff_clock});
  }
  // The enable FF's outputs stay inside the periphery and are always unmapped.
  tbx_ioss_unmap_all_oterms(db, reg, type);
}

// ---- timing maps --------------------------------------------------------------------------------------

std::vector<std::string> tbx_ioss_gpio_register_path(const std::string& blc_instance_path) {
  // The path is lower-cased, the GPIO wrapper is joined, "__" becomes "/", and the result is
  // split. The last two names are then dropped: a split of a, b, c, d gives a, b.
  std::string path = stl_tolower(blc_instance_path);
  tbx_ioss_join_gpio_wrapper(path);
  boost::replace_all(path, "__", "/");
  std::vector<std::string> names = tbx_ioss_split_path(path);
  // A path of two names or fewer names no register block; the empty result makes gpio_site_map
  // skip the register.
  if (names.size() <= 2) return {};
  names.resize(names.size() - 2);
  return names;
}

namespace {

// One step of a register site's timing map. A sub-block of "" is the site itself.
struct gpio_step {
  // input and output map one term of the atom to `pin`; bind ties the atom to the target as a
  // register; release frees `pin` on the target for the atom.
  enum kind_t { input, output, bind, release } kind;
  int atom;  // 0 the register, 1 and 2 its half-rate registers
  int port;
  // The pin of an input, output or release step; a bind step passes it as the clock pin of the
  // binding.
  const char* pin;
  const char* sub_block = "";
  // Used only by bind steps; the FF tables leave it empty.
  const char* register_name = "";
};
using gpio_steps = std::span<const gpio_step>;

// At full rate only the DDIO itself is mapped, and the hrate_clk of both half-rate input blocks is
// released because they are unused.
constexpr gpio_step k_ddio_in_full_rate[] = {
    {gpio_step::input, 0, k_iport_ff_clock, "fr_in_clk"},
    {gpio_step::input, 0, k_iport_reg_datain, "ireg_din0"},
    {gpio_step::output, 0, k_oport_ddio_dataout_hi, "ireg_cdatain[1]"},
    {gpio_step::output, 0, k_oport_ddio_dataout_lo, "ireg_cdatain[0]"},
    {gpio_step::bind, 0, 0, "fr_in_clk", "", "ddio_in_fr"},
    {gpio_step::release, 0, 0, "hrate_clk", "xio_gpio_hrate_in0"},
    {gpio_step::release, 0, 0, "hrate_clk", "xio_gpio_hrate_in1"},
};
// At half rate the DDIO's outputs go to the xio_gpio_ddio_in block, and each half-rate register
// takes two of the four core bits. Atom 1 maps hi to [3] and lo to [1]; atom 2 maps hi to [2] and
// lo to [0].
constexpr gpio_step k_ddio_in_half_rate[] = {
    {gpio_step::input, 0, k_iport_ff_clock, "fr_in_clk"},
    {gpio_step::input, 0, k_iport_reg_datain, "ireg_din0"},
    {gpio_step::output, 0, k_oport_ddio_dataout_hi, "dout[1]", "xio_gpio_ddio_in"},
    {gpio_step::output, 0, k_oport_ddio_dataout_lo, "dout[0]", "xio_gpio_ddio_in"},
    {gpio_step::input, 1, k_iport_ff_clock, "hr_in_clk"},
    {gpio_step::input, 1, k_iport_reg_datain, "din", "xio_gpio_hrate_in1"},
    {gpio_step::output, 1, k_oport_ddio_dataout_hi, "ireg_cdatain[3]"},
    {gpio_step::output, 1, k_oport_ddio_dataout_lo, "ireg_cdatain[1]"},
    {gpio_step::input, 2, k_iport_ff_clock, "hr_in_clk"},
    {gpio_step::input, 2, k_iport_reg_datain, "din", "xio_gpio_hrate_in0"},
    {gpio_step::output, 2, k_oport_ddio_dataout_hi, "ireg_cdatain[2]"},
    {gpio_step::output, 2, k_oport_ddio_dataout_lo, "ireg_cdatain[0]"},
    {gpio_step::bind, 0, 0, "fr_in_clk", "", "ddio_in_fr"},
    {gpio_step::bind, 1, 0, "hr_in_clk", "", "ddio_in_hr"},
    {gpio_step::bind, 2, 0, "hr_in_clk", "", "ddio_in_hr"},
};
// At full rate the core drives iodout[1] and iodout[0] directly, and the two half-rate output
// blocks release their clock.
constexpr gpio_step k_ddio_out_full_rate[] = {
    {gpio_step::input, 0, k_iport_ff_clock, "fr_out_clk"}, {gpio_step::input, 0, k_iport_ddio_datain_hi, "iodout[1]"},
    {gpio_step::input, 0, k_iport_ddio_datain_lo, "iodout[0]"}, {gpio_step::output, 0, k_oport_ddio_dataout, "din"},
    {gpio_step::bind, 0, 0, "fr_out_clk", "", "ddio_out_fr"},
    {gpio_step::release, 0, 0, "hrate_clk", "xio_gpio_halfrate_oreg_ereg_0"},
    {gpio_step::release, 0, 0, "hrate_clk", "xio_gpio_halfrate_oreg_ereg_1"},
};
// At half rate the DDIO takes its data from xio_gpio_ddio_out. The two half-rate registers take
// iodout [3],[1] and [2],[0], each feeding one oreg_ereg block.
constexpr gpio_step k_ddio_out_half_rate[] = {
    {gpio_step::input, 0, k_iport_ff_clock, "fr_out_clk"},
    {gpio_step::input, 0, k_iport_ddio_datain_hi, "din[1]", "xio_gpio_ddio_out"},
    {gpio_step::input, 0, k_iport_ddio_datain_lo, "din[0]", "xio_gpio_ddio_out"},
    {gpio_step::output, 0, k_oport_ddio_dataout, "din"},
    {gpio_step::input, 1, k_iport_ff_clock, "hr_out_clk"},
    {gpio_step::input, 1, k_iport_ddio_datain_hi, "iodout[3]"},
    {gpio_step::input, 1, k_iport_ddio_datain_lo, "iodout[1]"},
    {gpio_step::output, 1, k_oport_ddio_dataout, "hrate_out_data", "xio_gpio_halfrate_oreg_ereg_1"},
    {gpio_step::input, 2, k_iport_ff_clock, "hr_out_clk"},
    {gpio_step::input, 2, k_iport_ddio_datain_hi, "iodout[2]"},
    {gpio_step::input, 2, k_iport_ddio_datain_lo, "iodout[0]"},
    {gpio_step::output, 2, k_oport_ddio_dataout, "hrate_out_data", "xio_gpio_halfrate_oreg_ereg_0"},
    {gpio_step::bind, 0, 0, "fr_out_clk", "", "ddio_out_fr"},
    {gpio_step::bind, 1, 0, "hr_out_clk", "", "ddio_out_hr"},
    {gpio_step::bind, 2, 0, "hr_out_clk", "", "ddio_out_hr"},
};
// The DDIO that drives an output enable runs on the half-rate output clock and sends its data out
// through the xio_gpio_halfrate_oreg_ereg block.
constexpr gpio_step k_ddio_oe[] = {
    {gpio_step::input, 0, k_iport_ff_clock, "hr_out_clk"},
    {gpio_step::input, 0, k_iport_ddio_datain_hi, "noe[0]"},
    {gpio_step::input, 0, k_iport_ddio_datain_lo, "noe[1]"},
    {gpio_step::output, 0, k_oport_ddio_dataout, "hrate_out_data", "xio_gpio_halfrate_oreg_ereg"},
    {gpio_step::bind, 0, 0, "hr_out_clk", "", "ddio_oe"},
};
// The steps run in table order; the single FF is bound on fr_in_clk with no register name.
constexpr gpio_step k_ff_in[] = {
    {gpio_step::input, 0, k_iport_reg_datain, "ireg_din0"},
    {gpio_step::input, 0, k_iport_ff_clock, "fr_in_clk"},
    {gpio_step::output, 0, k_oport_reg_dataout, "ireg_cdatain[1]"},
    {gpio_step::bind, 0, 0, "fr_in_clk"},
};
// The FF output table binds the clock before mapping the data output.
constexpr gpio_step k_ff_out[] = {
    {gpio_step::input, 0, k_iport_reg_datain, "iodout[0]"},
    {gpio_step::input, 0, k_iport_ff_clock, "fr_out_clk"},
    {gpio_step::bind, 0, 0, "fr_out_clk"},
    {gpio_step::output, 0, k_oport_reg_dataout, "din"},
};
// These releases run after the FF input steps and free the clocks of the half-rate input blocks
// that an FF does not use.
constexpr gpio_step k_ff_in_releases[] = {{gpio_step::release, 0, 0, "hrate_clk", "xio_gpio_hrate_in0"},
                                     {gpio_step::release, 0, 0, "hrate_clk", "xio_gpio_hrate_in1"}};
// These releases run after the FF output steps and free the clocks of the two half-rate output
// blocks.
constexpr gpio_step k_ff_out_releases[] = {{gpio_step::release, 0, 0, "hrate_clk", "xio_gpio_halfrate_oreg_ereg_0"},
                                      {gpio_step::release, 0, 0, "hrate_clk", "xio_gpio_halfrate_oreg_ereg_1"}};

// One register site of a register atom: the site configuration and the step machinery.
class gpio_site_map {
 public:
  // The site is looked up under the register's BLC path, and only atom 0 is set until half_rate is
  // called.
  gpio_site_map(const CDB_ATOM_NODE* reg, const char* site, TBX_PORT_MAP_DB* db, const TBX_CONFIG* config,
                const DBCM_DEVICE* device)
      : m_db(db), m_config(config), m_device(device), m_atoms{reg, nullptr, nullptr} {
    std::vector<std::string> path = tbx_ioss_gpio_register_path(TBX_GENERIC::UTILS::get_blc_instance_path(reg->get_id()));
    // m_site then stays null, so every step aimed at the site itself does nothing.
    if (path.empty()) {
      tbx_ioss_debug_line("The BLC path of register %u names no GPIO register block; its pins are skipped",
                          reg->get_id());
      return;
    }
    // The site name, such as "xio_gpio_ireg", is appended to the block path; the descendant that
    // is found may be null.
    path.emplace_back(site);
    m_site = tbx_ioss_descendant(config, path);
  }
  // Steps naming atoms 1 or 2 do nothing until this is called, because those slots start as null.
  void half_rate(const tbx_ioss_half_rate& half) {
    m_atoms[1] = half.a;
    m_atoms[2] = half.b;
  }
  const TBX_CONFIG* site() const { return m_site; }

  void apply(gpio_steps steps) const {
    for (const gpio_step& step : steps) apply_step(step);
  }
  void apply_step(const gpio_step& step) const {
    // An empty sub-block targets the site; any other names a child of the site.
    const TBX_CONFIG* target = *step.sub_block ? tbx_ioss_child(m_site, step.sub_block) : m_site;
    const CDB_ATOM_NODE* atom = m_atoms[step.atom];
    // A missing target or atom skips the step silently, which is how a missing site or an absent
    // half-rate register is tolerated.
    if (!target || !atom) return;
    const int id = static_cast<int>(atom->get_id());
    switch (step.kind) {
      case gpio_step::input:
        tbx_ioss_map_iterm_to_pin(m_db, m_device, target, id, tbx_ioss_input(atom, step.port), pin(step.pin),
                                  k_tbx_ioss_timing);
        break;
      case gpio_step::output:
        tbx_ioss_map_oterm_to_pin(m_db, m_device, target, id, tbx_ioss_output(atom, step.port), pin(step.pin),
                                  k_tbx_ioss_timing);
        break;
      case gpio_step::bind:
        tbx_ioss_bind_register(m_db, m_device, atom->get_id(), target, step.pin, step.register_name);
        break;
      case gpio_step::release:
        tbx_ioss_release_pin(m_db, m_device, atom->get_id(), target, pin(step.pin));
        break;
    }
  }
  // A usable input to a pin of the site.
  void usable_input(int port, const char* pin_name) const {
    // The pin is mapped only when the register's input is usable, so unused clears and loads leave
    // their pins alone.
    if (tbx_ioss_iterm_is_usable(tbx_ioss_input(m_atoms[0], port))) apply_step({gpio_step::input, 0, port, pin_name});
  }
  // The control inputs of the atom to the top level, in timing.
  void controls_to_top_level(const CDB_ATOM_NODE* atom, std::initializer_list<int> ports) const {
    // Only connected inputs are mapped. They are resolved against the record, not the site, and
    // written as timing maps to top-level pins.
    for (const int port : ports)
      if (tbx_ioss_iterm_is_connected(tbx_ioss_input(atom, port)))
        tbx_ioss_map_register_input_to_top_level(atom, m_config, m_db, k_tbx_ioss_timing, m_device, port);
  }
  // The control pins of an FF register.
  void ff_controls(const char* enable_pin) const {
    // The enable is always mapped. Clear and preset share naclr, and synchronous clear and load
    // share nsclr, each only when usable.
    apply_step({gpio_step::input, 0, k_iport_reg_ena, enable_pin});
    usable_input(k_iport_reg_aclr, "naclr");
    usable_input(k_iport_reg_apreset, "naclr");
    usable_input(k_iport_reg_sclr, "nsclr");
    usable_input(k_iport_reg_sload, "nsclr");
  }

 private:
  TBX_PORT_MAP_DB* m_db;
  const TBX_CONFIG* m_config;
  const DBCM_DEVICE* m_device;
  // Indexed by gpio_step::atom: 0 the register, 1 and 2 its half-rate registers.
  const CDB_ATOM_NODE* m_atoms[3];
  const TBX_CONFIG* m_site = nullptr;
};

// A DDIO register's data path by the pad's rate, then its own control inputs.
void map_ddio_timing(gpio_site_map& map, const CDB_ATOM_NODE* reg, int rate, int full_rate,
                     const gpio_steps& full_rate_steps, const gpio_steps& half_rate_steps,
                     const tbx_ioss_half_rate& half) {
  // Any rate other than full or half, or half rate with no pair found, maps no data path; the
  // register's controls are still mapped below.
  if (rate == full_rate) {
    map.apply(full_rate_steps);
  } else if (rate == k_rate_half && half) {
    map.half_rate(half);
    map.apply(half_rate_steps);
    // At half rate both half-rate registers also get their enable and clears routed to the top
    // level.
    for (const int port : {k_iport_reg_ena, k_iport_ddio_aclr, k_iport_ddio_sclr}) {
      map.controls_to_top_level(half.a, {port});
      map.controls_to_top_level(half.b, {port});
    }
  }
  // The clock is not listed here; each step table maps and binds the clock itself.
  map.controls_to_top_level(reg, {k_iport_reg_ena, k_iport_ddio_aclr, k_iport_ddio_sclr});
}

}  // namespace

void tbx_ioss_map_gpio_ddio_in_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                      const DBCM_DEVICE* device, unsigned pad_id) {
  const int rate = pad_attribute(config, pad_id, k_attr_input_rate);
  gpio_site_map map(reg, "xio_gpio_ireg", db, config, device);
  // Half-rate registers are searched for only at half rate; any other rate passes an empty pair.
  map_ddio_timing(map, reg, rate, k_input_rate_full, k_ddio_in_full_rate, k_ddio_in_half_rate,
                  rate == k_rate_half ? tbx_ioss_ddio_in_half_rate(reg) : tbx_ioss_half_rate{});
}

void tbx_ioss_map_gpio_ddio_out_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                       const DBCM_DEVICE* device, unsigned pad_id) {
  const int rate = pad_attribute(config, pad_id, k_attr_output_rate);
  gpio_site_map map(reg, "xio_gpio_oreg", db, config, device);
  map_ddio_timing(map, reg, rate, k_output_rate_full, k_ddio_out_full_rate, k_ddio_out_half_rate,
                  rate == k_rate_half ? tbx_ioss_ddio_out_half_rate(reg) : tbx_ioss_half_rate{});
}

// The pad id is not used; the DDIO-OE table and the control inputs apply whatever the pad's rate.
void tbx_ioss_map_gpio_ddio_oe_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                      const DBCM_DEVICE* device, unsigned) {
  gpio_site_map map(reg, "xio_gpio_ereg", db, config, device);
  map.apply(k_ddio_oe);
  map.controls_to_top_level(reg, {k_iport_reg_ena, k_iport_ddio_aclr, k_iport_ddio_sclr});
}

void tbx_ioss_map_gpio_ff_in_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    const DBCM_DEVICE* device, unsigned) {
  const gpio_site_map map(reg, "xio_gpio_ireg", db, config, device);
  map.apply(k_ff_in);
  // The FF's enable goes to ncein, after its data and clock steps; its clock releases come last.
  map.ff_controls("ncein");
  map.apply(k_ff_in_releases);
}

void tbx_ioss_map_gpio_ff_out_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                     const DBCM_DEVICE* device, unsigned) {
  const gpio_site_map map(reg, "xio_gpio_oreg", db, config, device);
  map.apply(k_ff_out);
  // The same order as the FF input, on the output site with nceout.
  map.ff_controls("nceout");
  map.apply(k_ff_out_releases);
}

void tbx_ioss_map_gpio_ff_oe_timing(const CDB_ATOM_NODE* reg, const TBX_CONFIG* config, TBX_PORT_MAP_DB* db,
                                    const DBCM_DEVICE* device, unsigned pad_id) {
  const int mode = pad_attribute(config, pad_id, k_attr_oe_mode);
  const gpio_site_map map(reg, "xio_gpio_ereg", db, config, device);
  map.apply_step({gpio_step::input, 0, k_iport_ff_clock, "fr_out_clk"});
  map.apply_step({gpio_step::bind, 0, 0, "fr_out_clk"});
  map.apply_step({gpio_step::output, 0, k_oport_reg_dataout, "oeb"});
  // The data pin, in the xio_gpio_oe_reg sub-block, depends on the output-enable mode: noe[0] for
  // the two noe-data modes, hrate_ereg_data otherwise.
  map.apply_step({gpio_step::input, 0, k_iport_reg_datain,
                  mode == k_oe_mode_noe_data_a || mode == k_oe_mode_noe_data_b ? "noe[0]" : "hrate_ereg_data",
                  "xio_gpio_oe_reg"});
  map.ff_controls("nceout");
  // The DDIO that drives the enable keeps this clock for its own binding.
  const CDB_ATOM_NODE* driver = driver_of(reg, k_iport_reg_datain);
  // Otherwise the site's half-rate output clock is freed.
  if (!(driver && cdb_is_ddio_out(driver))) map.apply_step({gpio_step::release, 0, 0, "hr_out_clk"});
}
