#!/bin/sh
# Writes, as linker options for a response file, the symbols a loadable library of ours leaves
# undefined and that no system library provides (those carry a version): a program that loads it
# links with `-Wl,@OUTPUT`, so it keeps each of them (it exports them with --export-dynamic).
#   cmake/library-imports.sh LIBRARY OUTPUT
set -eu
nm -D --undefined-only "$1" | awk '$1 == "U" && $2 !~ /@/ { print "--undefined=" $2 }' >"$2.tmp"
mv "$2.tmp" "$2"
