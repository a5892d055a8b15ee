#!/bin/sh
# Fails on an include that goes up the stand-in host's floors, naming the file, the line and
# the include. Floors, lowest first: runtime < device < netlist < config = periphery <
# samples < program; a file of host/<role>/ includes only its own floor and those below. The
# plug-ins, their start-up code and the sibling stand-in (host/siblings) are built against
# the host as it would be shipped: they include any floor but samples and program, and the
# plug-ins see the siblings' interface, which no host role may include.
#
#   check_includes.sh <source dir>
set -eu
root="${1:?usage: check_includes.sh <source dir>}"
cd "$root"

floor_of() {
  case "$1" in
    runtime) echo 0 ;;
    device) echo 1 ;;
    netlist) echo 2 ;;
    config | periphery) echo 3 ;;
    samples) echo 4 ;;
    program) echo 5 ;;
    *) echo "" ;;
  esac
}

status=0
for file in $(find host common db periph -name '*.h' -o -name '*.cpp' | sort); do
  case "$file" in
    host/siblings/* | common/* | db/* | periph/*) own=plugin ;;
    host/*)
      role="${file#host/}"
      role="${role%%/*}"
      own="$(floor_of "$role")"
      if [ -z "$own" ]; then
        echo "$file: host/$role/ has no floor; give it one in $0"
        status=1
        continue
      fi
      ;;
  esac
  # "<line>:<role>/<name>" of each include of a host header.
  for found in $(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"host/' "$file" |
    sed 's|^\([0-9]*\):.*"host/\([^"]*\)".*|\1:\2|'); do
    line="${found%%:*}"
    included="${found#*:}"
    case "$file" in host/"${included%%/*}"/*) continue ;; esac
    target="$(floor_of "${included%%/*}")"
    if [ "$own" = plugin ]; then
      [ "${included%%/*}" = siblings ] && continue
      limit=3
    else
      limit=$own
    fi
    if [ -z "$target" ] || [ "$target" -gt "$limit" ]; then
      echo "$file:$line: #include \"host/$included\" goes up a floor"
      status=1
    fi
  done
done
exit $status
