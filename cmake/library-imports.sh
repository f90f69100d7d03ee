#!/bin/sh
# Writes, as a linker script, the symbols a loadable library of ours leaves undefined and that no
# system library provides (those carry a version): the program that loads it links with the script
# and so keeps each of them, and exports them.
#   cmake/library-imports.sh LIBRARY OUTPUT
set -eu
nm -D --undefined-only "$1" | awk '$1 == "U" && $2 !~ /@/ { print "EXTERN(" $2 ")" }' >"$2.tmp"
mv "$2.tmp" "$2"
