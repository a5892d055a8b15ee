#!/bin/sh
# expect_refusal.sh PROGRAM CASE: runs the host program where it cannot do its work and checks
# that it says so in one line on standard error (the usage may follow) and exits with the
# code for it.
#   full    standard output on a device that takes no byte: exit 1
#   closed  standard output closed: exit 1
#   help    the help text to a device that takes no byte: exit 1
#   fifo    a FIFO, with no writer, as the settings file: exit 2, at once
# Outside bytes in the error come escaped, whatever they are (exit 2):
#   newline_name   a newline in a --settings file name
#   newline_env    a newline in the name HOST_SETTINGS_FILE gives
#   escape_arg     an escape sequence in an unknown argument (the usage follows the line)
#   escape_debug   an escape sequence as the --debug module (the usage follows the line)
#   c1_value       an 8-bit CSI byte in a switch's value
# Standard error never holds a byte other than printable ASCII and newlines.
set -u
program="$1"
case_name="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
err="$dir/stderr"
usage_follows=no
newline_name="$dir/a
b.ini"
csi=$(printf '\033[31m')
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
  newline_name)
    "$program" --settings "$newline_name" >/dev/null 2>"$err"
    rc=$?
    expected_rc=2
    pattern='^plughost: .*/a\\x0Ab\.ini: cannot open: No such file or directory$'
    ;;
  newline_env)
    HOST_SETTINGS_FILE="$newline_name" "$program" >/dev/null 2>"$err"
    rc=$?
    expected_rc=2
    pattern='^plughost: .*/a\\x0Ab\.ini: cannot open: No such file or directory$'
    ;;
  escape_arg)
    "$program" "${csi}red" >/dev/null 2>"$err"
    rc=$?
    expected_rc=2
    usage_follows=yes
    pattern="^plughost: unexpected argument '\\\\x1B\\[31mred'\$"
    ;;
  escape_debug)
    "$program" --debug "$csi" >/dev/null 2>"$err"
    rc=$?
    expected_rc=2
    usage_follows=yes
    pattern="^plughost: unknown module '\\\\x1B\\[31m' for --debug (known: TBX_IOSS, HELIX, ROSTER)\$"
    ;;
  c1_value)
    printf 'roster_skip = \233[31m\n' >"$dir/c1.ini"
    "$program" --settings "$dir/c1.ini" >/dev/null 2>"$err"
    rc=$?
    expected_rc=2
    pattern="^plughost: .*/c1\\.ini:1:15: 'roster_skip = \\\\x9B\\[31m': the value is not a switch (on/off, true/false, yes/no, 1/0)\$"
    ;;
  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
lines=$(wc -l <"$err")
raw=$(LC_ALL=C tr -d '\n\040-\176' <"$err" | wc -c)
if [ "$usage_follows" = yes ]; then
  sed -n 2p "$err" | grep -q '^usage: plughost '
  shape=$?
  expected_shape="1 line matching $pattern, then the usage"
else
  [ "$lines" -eq 1 ]
  shape=$?
  expected_shape="1 line matching $pattern"
fi
if [ "$rc" -ne "$expected_rc" ] || [ "$shape" -ne 0 ] || [ "$raw" -ne 0 ] || ! head -n 1 "$err" | grep -q "$pattern"; then
  echo "exit $rc (expected $expected_rc), $lines lines and $raw raw bytes on standard error (expected $expected_shape):" >&2
  cat -v "$err" >&2
  exit 1
fi
