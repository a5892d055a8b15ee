#!/bin/sh
# Each plug-in exports its published interface and nothing else: no stand-in host
# symbols, no helpers, no template instances.
set -eu
dir=$1
status=0
check() {
  lib=$dir/lib$1.so
  allowed=$2
  extra=$(nm -D --defined-only -C "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' \
          | grep -Ev "$allowed" || true)
  if [ -n "$extra" ]; then
    echo "lib$1.so exports more than its interface:"
    echo "$extra" | sed 's/^/  /'
    status=1
  else
    echo "lib$1.so: $(nm -D --defined-only "$lib" | wc -l) exported symbols, all published"
  fi
}
check bankcfg '^((typeinfo|typeinfo name|vtable) for )?TBX_(LOGICAL_IO|ZR_IO96|IO96B)_CONFIG_CREATOR_MODULE'
check clockplace '^HELIX::(create_[a-z0-9_]+_module|load_cut_atom_legality_plugin)\(\)$'
check modroster '^(ROSTER::create_modules\(.*\)|roster_load_cut_atom_legality_plugins)$'
exit $status
