#!/bin/sh
# expect_flows.sh: the host program's whole output, flow by flow, against reviewed files.
#   split PROGRAM DIR      runs PROGRAM --full and writes its output to DIR, one file per flow
#                          (named after the flow's first line, see flow_name below) and
#                          loaded_plugins.txt for the lines before the first flow; fails when
#                          the program fails, writes to standard error, or two flows share a name
#   check EXPECTED DIR     the flow of file EXPECTED reads in DIR exactly as in EXPECTED; if not,
#                          names the file and shows the first differing lines
#   complete EXPECTED_DIR DIR
#                          every flow in DIR has its file in EXPECTED_DIR and every file there a
#                          flow in DIR, so a new or a lost flow shows; and the flows run in the
#                          order that EXPECTED_DIR/flows.order lists
set -u

# The settings file of the environment would change what the flows print.
unset HOST_SETTINGS_FILE

# Lines a failed check shows of the differences: enough to see what changed.
diff_lines=60

usage() {
  echo "usage: expect_flows.sh split PROGRAM DIR | check EXPECTED DIR | complete EXPECTED_DIR DIR" >&2
  exit 2
}

# The names of the flow files in a folder, one a line, sorted.
names_in() {
  (cd "$1" && for f in *.txt; do [ -f "$f" ] && echo "$f"; done) | LC_ALL=C sort
}

split_output() {
  program="$1"
  dir="$2"
  mkdir -p "$dir" || exit 1
  rm -f "$dir"/*.txt "$dir"/*.diff "$dir"/*.names "$dir/flows.order" "$dir/output" "$dir/stderr"
  "$program" --full >"$dir/output" 2>"$dir/stderr"
  rc=$?
  if [ "$rc" -ne 0 ] || [ -s "$dir/stderr" ]; then
    echo "$program --full exited with $rc; standard error:" >&2
    cat "$dir/stderr" >&2
    exit 1
  fi
  # A flow starts at a line "configuration flow: sample <what> design ..." or "periphery flow
  # (<what>)"; its file is config_<what>.txt or periph_<what>.txt, <what> in lower case with
  # each run of other characters than letters and digits as one '_'.
  LC_ALL=C awk -v dir="$dir" '
    function flow_name(line, what, kind) {
      if (line ~ /^configuration flow: /) {
        kind = "config"
        what = substr(line, length("configuration flow: ") + 1)
        if (what ~ /^sample .* design( |$)/) {
          sub(/^sample /, "", what)
          sub(/ design( .*)?$/, "", what)
        }
      } else {
        kind = "periph"
        what = substr(line, length("periphery flow (") + 1)
        sub(/\)$/, "", what)
      }
      what = tolower(what)
      gsub(/[^a-z0-9]+/, "_", what)
      gsub(/^_+|_+$/, "", what)
      return kind "_" what ".txt"
    }
    BEGIN { file = dir "/loaded_plugins.txt"; order = dir "/flows.order"; printf "" > file; print "loaded_plugins.txt" > order }
    /^configuration flow: |^periphery flow \(/ {
      close(file)
      name = flow_name($0)
      if (name in seen) {
        printf "two flows are named %s: \"%s\" and \"%s\"\n", name, seen[name], $0 > "/dev/stderr"
        failed = 1
      }
      seen[name] = $0
      print name > order
      file = dir "/" name
      printf "" > file
    }
    { print > file }
    END { exit failed }
  ' "$dir/output" || exit 1
}

check_flow() {
  expected="$1"
  dir="$2"
  name=$(basename "$expected")
  actual="$dir/$name"
  if [ ! -f "$expected" ]; then
    echo "no expected file $expected"
    exit 1
  fi
  if [ ! -f "$actual" ]; then
    echo "the output has no flow for $expected; its flows:"
    names_in "$dir"
    exit 1
  fi
  if cmp -s "$expected" "$actual"; then
    exit 0
  fi
  echo "the output of this flow differs from $expected (- expected, + output; the whole output is $actual)"
  echo "a deliberate change updates the expected files with scripts/update_expected.sh"
  diff -u "$expected" "$actual" >"$dir/$name.diff"
  head -n "$diff_lines" "$dir/$name.diff"
  total=$(($(wc -l <"$dir/$name.diff")))
  [ "$total" -gt "$diff_lines" ] && echo "... $((total - diff_lines)) more lines of differences in $dir/$name.diff"
  exit 1
}

check_complete() {
  expected_dir="$1"
  dir="$2"
  names_in "$expected_dir" >"$dir/expected.names"
  names_in "$dir" >"$dir/output.names"
  failed=0
  for name in $(LC_ALL=C comm -13 "$dir/expected.names" "$dir/output.names"); do
    echo "the output has a flow no expected file holds: $name (\"$(head -n 1 "$dir/$name")\")"
    failed=1
  done
  for name in $(LC_ALL=C comm -23 "$dir/expected.names" "$dir/output.names"); do
    echo "an expected file has no flow in the output: $expected_dir/$name (\"$(head -n 1 "$expected_dir/$name")\")"
    failed=1
  done
  if [ "$failed" -eq 0 ] && ! cmp -s "$expected_dir/flows.order" "$dir/flows.order"; then
    echo "the flows run in another order than $expected_dir/flows.order lists; the output's order:"
    cat "$dir/flows.order"
    failed=1
  fi
  [ "$failed" -eq 0 ] || echo "a deliberate change updates the expected files with scripts/update_expected.sh"
  exit "$failed"
}

[ $# -ge 1 ] || usage
mode="$1"
shift
case "$mode" in
  split) [ $# -eq 2 ] || usage; split_output "$1" "$2" ;;
  check) [ $# -eq 2 ] || usage; check_flow "$1" "$2" ;;
  complete) [ $# -eq 2 ] || usage; check_complete "$1" "$2" ;;
  *) usage ;;
esac
