// The first target of a port-map range, as bankcfg reads it ("TBX_IOSS").
#include <gtest/gtest.h>

#include "host/config/tbx_port_map.h"
#include "support/host_fixture.h"

namespace {

using test::expect_internal_error;

// Two targets under type 1 are mapped in the order 500, 400. front gives the first mapped target,
// 500, not the smaller one. Type 0 has no targets, so front on its empty range fails the
// "!empty()" assertion under TBX_IOSS.
TEST(port_map_range, front_is_the_first_target_and_an_empty_range_fails_the_assertion) {
  TBX_PORT_MAP_DB db;
  const TBX_LOGICAL_PORT port{3, 77, 0, 0};
  db.map(port, 500, TBX_PORT_MAP_TYPE_ENUM{1});
  db.map(port, 400, TBX_PORT_MAP_TYPE_ENUM{1});
  EXPECT_EQ(db.get(port, TBX_PORT_MAP_TYPE_ENUM{1}).front(), 500u);
  const host::internal_error e = expect_internal_error([&] { (void)db.get(port, TBX_PORT_MAP_TYPE_ENUM{0}).front(); });
  EXPECT_EQ(e.text, "!empty()");
  EXPECT_EQ(e.module, "TBX_IOSS");
}

}  // namespace
