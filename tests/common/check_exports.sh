#!/bin/sh
# Each plug-in exports its published interface, all of it and nothing else: every symbol
# its list (exports/<library>.txt) names, and no stand-in host symbols, helpers or template
# instances beyond the interface's patterns.
set -eu
dir=$1
lists=$(dirname "$0")/exports
status=0
serialization='^(boost::archive::detail::utf8_codecvt_facet::|boost::serialization::singleton_module::|((typeinfo|typeinfo name|vtable) for boost::archive::detail::utf8_codecvt_facet$))'
# check <library> <pattern of allowed exports> <required lists>...
check() {
  lib=$dir/lib$1.so
  allowed=$2
  shift 2
  exported=$(nm -D --defined-only -C "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }')
  extra=$(echo "$exported" | grep -Ev "$allowed" || true)
  if [ -n "$extra" ]; then
    echo "$(basename "$lib") exports more than its interface:"
    echo "$extra" | sed 's/^/  /'
    status=1
  fi
  missing=$(cat "$@" | while IFS= read -r symbol; do
    echo "$exported" | grep -Fqx -- "$symbol" || echo "$symbol"
  done)
  if [ -n "$missing" ]; then
    echo "$(basename "$lib") lacks exports of its interface:"
    echo "$missing" | sed 's/^/  /'
    status=1
  fi
  if [ -z "$extra" ] && [ -z "$missing" ]; then
    echo "$(basename "$lib"): $(echo "$exported" | wc -l) exported symbols, the whole interface and nothing else"
  fi
}
check bankcfg "^((typeinfo|typeinfo name|vtable) for )?TBX_(LOGICAL_IO|ZR_IO96|IO96B)_CONFIG_CREATOR_MODULE|$serialization" \
  "$lists/bankcfg.txt" "$lists/boost_serialization.txt"
check clockplace "^HELIX::(create_[a-z0-9_]+_module|load_cut_atom_legality_plugin)\(\)$|$serialization" \
  "$lists/clockplace.txt" "$lists/boost_serialization.txt"
check modroster '^(ROSTER::create_modules\(.*\)|roster_load_cut_atom_legality_plugins)$' "$lists/modroster.txt"
# The plugin loader of the roster is exported under its plain C name.
if ! nm -D --defined-only "$dir/libmodroster.so" | awk '{ print $3 }' | grep -qx roster_load_cut_atom_legality_plugins; then
  echo "libmodroster.so: roster_load_cut_atom_legality_plugins is not exported under its plain name"
  status=1
fi
exit $status
