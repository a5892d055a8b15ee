#pragma once
// Counters and frequencies of a type-256 IOPLL within every limit of speed grade 6.
#include <cstdint>

#include "host/netlist/cdb_atom.h"
#include "host/netlist/cga.h"

namespace test {

inline constexpr std::int64_t k_mhz = 1'000'000;

// M 8, N 1, every C counter 2, VCO 1000 MHz, reference clock 100 MHz.
inline void set_legal_marlow_parameters(CDB_ATOM_NODE* iopll) {
  CGA_INTERFACE* cga = cga_current_interface();
  cga->set_int_data(iopll, 549, 4);
  cga->set_int_data(iopll, 550, 4);
  cga->set_int_data(iopll, 547, 1);
  for (int count : {557, 561, 565, 569, 573, 577, 581, 585, 589}) cga->set_int_data(iopll, count, 1);
  for (int count : {556, 560, 564, 568, 572, 576, 580, 584, 588}) cga->set_int_data(iopll, count, 1);
  cga->set_time_data(iopll, 78, {1000 * k_mhz});
  cga->set_time_data(iopll, 8, {100 * k_mhz});
}

}  // namespace test
