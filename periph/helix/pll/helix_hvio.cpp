/*
 * Gives the HVIO PLL module its name and a factory. Each periphery stage it overrides does nothing
 * beyond opening a profiling bin named after the stage, and every stage reports success.
 * netlist_legalize_without_design is the one stage that opens no bin.
 */
#include "periph/helix/pll/helix_hvio.h"

#include "periph/helix/helix_util.h"

HELIX_HVIO::HELIX_HVIO() = default;
HELIX_HVIO::~HELIX_HVIO() = default;

// Each call returns a newly allocated module object.
PCC_MODULE* HELIX::create_hvio_module() { return new HELIX_HVIO(); }

const std::string& HELIX_HVIO::name() const {
  static const std::string name = "HELIX_HVIO";
  return name;
}

bool HELIX_HVIO::create_device() {
  helix_profile_bin bin("HELIX_HVIO::create_device");
  return true;
}

bool HELIX_HVIO::alter_device() {
  helix_profile_bin bin("HELIX_HVIO::alter_device");
  return true;
}

bool HELIX_HVIO::create_design() {
  helix_profile_bin bin("HELIX_HVIO::create_design");
  return true;
}

bool HELIX_HVIO::alter_design() {
  helix_profile_bin bin("HELIX_HVIO::alter_design");
  return true;
}

bool HELIX_HVIO::netlist_read_assignments() {
  helix_profile_bin bin("HELIX_HVIO::netlist_read_assignments");
  return true;
}

bool HELIX_HVIO::netlist_legalize_without_design() { return true; }

bool HELIX_HVIO::post_process_legal_placement() {
  helix_profile_bin bin("HELIX_HVIO::post_process_legal_placement");
  return true;
}
