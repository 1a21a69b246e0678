#!/bin/sh
# Link launcher for the benchmarks: runs the link command it is given, then drops the debug
# sections of the output (objcopy keeps the symbol table that profilers read).
set -e
"$@"
out=""
while [ $# -gt 0 ]; do
  if [ "$1" = "-o" ]; then out="$2"; fi
  shift
done
[ -n "$out" ] && objcopy --strip-debug "$out"
