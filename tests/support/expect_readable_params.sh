#!/bin/sh
# expect_readable_params.sh PROGRAM: fails when the test program lists a parameterised case
# as raw bytes (a case type without a printer), naming those cases, so a failing row always
# says which case it is.
set -u
listing=$("$1" --gtest_list_tests) || exit 1
printf '%s\n' "$listing" | awk '
/^[^ ]/ { suite = $1 }
/-byte object/ {
  if (!raw) print "cases printed as raw bytes; give their type a PrintTo:"
  print "  " suite $1
  raw = 1
}
END { exit raw }'
