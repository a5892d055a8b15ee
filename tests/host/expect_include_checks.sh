#!/bin/sh
# expect_include_checks.sh CHECKER: runs the include checker on one small tree per case, a
# file whose second line is the include, and compares what it prints; a case that expects
# nothing expects success, any other the checker's failure.
set -u
checker="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
while IFS='|' read -r file include expected; do
  [ -n "$file" ] || continue
  tree="$dir/tree"
  rm -rf "$tree"
  mkdir -p "$tree/host" "$tree/common" "$tree/db" "$tree/periph" "$tree/$(dirname "$file")"
  printf '// probe\n%s\n' "$include" >"$tree/$file"
  got=$(sh "$checker" "$tree" </dev/null 2>&1)
  rc=$?
  want_rc=1
  [ -n "$expected" ] || want_rc=0
  if [ "$got" != "$expected" ] || [ "$rc" -ne "$want_rc" ]; then
    printf '%s with %s:\n  expected (exit %s): %s\n  got (exit %s):      %s\n' \
      "$file" "$include" "$want_rc" "$expected" "$rc" "$got"
    failed=1
  fi
done <<'CASES'
host/samples/a.cpp|#include "host/netlist/x.h"|
host/samples/a.cpp|#include <host/netlist/x.h>|
host/netlist/a.cpp|#include "host/netlist/x.h"|
host/netlist/a.cpp|#include "host/samples/x.h"|host/netlist/a.cpp:2: #include "host/samples/x.h" goes up a floor
host/netlist/a.cpp|#include <host/samples/x.h>|host/netlist/a.cpp:2: #include <host/samples/x.h> goes up a floor
host/netlist/a.cpp|  #  include <host/samples/x.h>  // the reason|host/netlist/a.cpp:2: #include <host/samples/x.h> goes up a floor
host/netlist/a.cpp|#include "../samples/x.h"|host/netlist/a.cpp:2: #include "../samples/x.h" climbs with ".."; name it from the source root
host/samples/a.cpp|#include "../netlist/x.h"|host/samples/a.cpp:2: #include "../netlist/x.h" climbs with ".."; name it from the source root
db/tbx_ioss/a.cpp|#include <db/../host/samples/x.h>|db/tbx_ioss/a.cpp:2: #include <db/../host/samples/x.h> climbs with ".."; name it from the source root
host/netlist/a.cpp|#include "./host/samples/x.h"|host/netlist/a.cpp:2: #include "./host/samples/x.h" steps through "."; name it from the source root
db/tbx_ioss/a.cpp|#include <host/./program/x.h>|db/tbx_ioss/a.cpp:2: #include <host/./program/x.h> steps through "."; name it from the source root
host/netlist/a.cpp|#include ".hidden/x.h"|
host/config/a.cpp|#include <host/siblings/x.h>|host/config/a.cpp:2: #include <host/siblings/x.h> goes up a floor
periph/helix/a.cpp|#include <host/siblings/x.h>|
periph/helix/a.cpp|#include <host/periphery/x.h>|
db/tbx_ioss/a.cpp|#include <host/program/x.h>|db/tbx_ioss/a.cpp:2: #include <host/program/x.h> goes up a floor
common/a.cpp|#include "host/samples/x.h"|common/a.cpp:2: #include "host/samples/x.h" goes up a floor
db/tbx_ioss/zr_io96/a.cpp|#include <db/tbx_ioss/x.h>|
host/netlist/a.cpp|#include <vector>|
host/extra/a.cpp|#include <vector>|host/extra/a.cpp: host/extra/ has no floor; give it one in check_includes.sh
CASES
exit "$failed"
