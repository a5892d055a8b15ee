#!/bin/sh
# expect_non_ascii_paths.sh PROGRAM: runs the host program from a folder whose name holds bytes
# past ASCII (valid UTF-8 and a lone 0xFF byte), with the settings that write files there:
#   - the parameter tables' hex files: the run ends well and both files are in the folder;
#   - the reference-clock simulation dump into a file named in such bytes: the file is written,
#     then the run ends with the dump's own internal error, not a termination.
set -u
program="$1"
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
odd=$(printf 'caf\303\251_\377')
dir="$top/$odd"
mkdir "$dir" && cd "$dir" || exit 1
failed=0
fail() {
  echo "$*" >&2
  failed=1
}

printf 'emif_dump_parameter_table = on\n' >"$top/hex.ini"
"$program" --settings "$top/hex.ini" >"$top/hex.out" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "hex files: exit $rc (expected 0): $(tail -n 3 "$top/hex.out")"
for bank in pio_1_2 pio_1_3; do
  head -n 1 "${bank}_hex_file.hex" 2>/dev/null | grep -q '^:04000000' || fail "hex files: no ${bank}_hex_file.hex in $dir"
done

printf 'dump_refclk_param_files_for_simulation_and_die = on\nrefclk_param_filename = sim_%s.txt\n' "$odd" >"$top/sim.ini"
"$program" --settings "$top/sim.ini" >"$top/sim.out" 2>"$top/sim.err"
rc=$?
[ "$rc" -eq 1 ] || fail "simulation dump: exit $rc (expected 1)"
grep -q '^plughost: internal error in HELIX ([^)]*): Died due to use of dump_refclk_param_files_for_simulation_and_die=on INI$' \
  "$top/sim.err" || fail "simulation dump: not its internal error: $(cat -v "$top/sim.err")"
head -n 1 "sim_$odd.txt" 2>/dev/null | grep -q '^0pllin_msel = ' || fail "simulation dump: no sim_$odd.txt in $dir"
exit "$failed"
