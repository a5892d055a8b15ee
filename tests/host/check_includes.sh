#!/bin/sh
# Fails on an include that goes up the stand-in host's floors, climbs with ".." or steps through
# ".", naming the file, the line and the include. Floors, lowest first: runtime < device <
# netlist < config = periphery < samples < program; a file of host/<role>/ includes only its
# own floor and those below. The plug-ins, their start-up code and the sibling stand-in (host/siblings) are built
# against the host as it would be shipped: they include any floor but samples and program,
# and the plug-ins see the siblings' interface, which no host role may include.
#
#   check_includes.sh <source dir>
set -eu
root="${1:?usage: check_includes.sh <source dir>}"
cd "$root"

# One pass of awk over every file: a shell loop forks too often to stay quick.
# shellcheck disable=SC2046
exec awk '
function floor_of(role) {
  if (role == "runtime") return 0
  if (role == "device") return 1
  if (role == "netlist") return 2
  if (role == "config" || role == "periphery") return 3
  if (role == "samples") return 4
  if (role == "program") return 5
  return -1
}
FNR == 1 {
  split(FILENAME, part, "/")
  role = part[2]
  plugin = part[1] != "host" || role == "siblings"
  own = plugin ? 3 : floor_of(role)
  if (own < 0) {
    print FILENAME ": host/" role "/ has no floor; give it one in check_includes.sh"
    status = 1
  }
}
# Both spellings, "host/x.h" and <host/x.h>, name the same file; one that climbs with "..",
# or steps through "." ("./host/x.h" compiles from the source root too), would slip past the
# floors, so it is refused whatever it reaches.
/^[ \t]*#[ \t]*include[ \t]*["<]/ {
  spelled = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*/, "", spelled)
  close_mark = substr(spelled, 1, 1) == "<" ? ">" : "\""
  included = substr(spelled, 2)
  sub(close_mark ".*", "", included)
  spelled = substr(spelled, 1, 1) included close_mark
  if (("/" included "/") ~ /\/\.\.?\//) {
    how = ("/" included "/") ~ /\/\.\.\// ? "climbs with \"..\"" : "steps through \".\""
    print FILENAME ":" FNR ": #include " spelled " " how "; name it from the source root"
    status = 1
    next
  }
  if (included !~ /^host\//) next
  split(substr(included, 6), to, "/")
  if (to[1] == role && !plugin) next
  if (plugin && to[1] == "siblings") next
  target = floor_of(to[1])
  if (own >= 0 && (target < 0 || target > own)) {
    print FILENAME ":" FNR ": #include " spelled " goes up a floor"
    status = 1
  }
}
END { exit status }
' $(find host common db periph -name '*.h' -o -name '*.cpp' | sort)
