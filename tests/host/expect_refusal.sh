#!/bin/sh
# expect_refusal.sh PROGRAM CASE: runs the host program where it cannot do its work and checks
# that it says so in one line on standard error and exits with the code for it.
#   full    standard output on a device that takes no byte: exit 1
#   closed  standard output closed: exit 1
#   help    the help text to a device that takes no byte: exit 1
#   fifo    a FIFO, with no writer, as the settings file: exit 2, at once
set -u
program="$1"
case_name="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
err="$dir/stderr"
case "$case_name" in
  full)
    "$program" >/dev/full 2>"$err"
    rc=$?
    expected_rc=1
    pattern='^plughost: the report could not be written to standard output'
    ;;
  closed)
    "$program" >&- 2>"$err"
    rc=$?
    expected_rc=1
    pattern='^plughost: the report could not be written to standard output'
    ;;
  help)
    "$program" --help >/dev/full 2>"$err"
    rc=$?
    expected_rc=1
    pattern='^plughost: the report could not be written to standard output'
    ;;
  fifo)
    mkfifo "$dir/settings.ini"
    "$program" --settings "$dir/settings.ini" >/dev/null 2>"$err"
    rc=$?
    expected_rc=2
    pattern='^plughost: .*/settings\.ini: not a regular file$'
    ;;
  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
lines=$(wc -l <"$err")
if [ "$rc" -ne "$expected_rc" ] || [ "$lines" -ne 1 ] || ! grep -q "$pattern" "$err"; then
  echo "exit $rc (expected $expected_rc), $lines lines on standard error (expected 1 matching $pattern):" >&2
  cat "$err" >&2
  exit 1
fi
