#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included) and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
cd build
# The run's temporary files go to a folder of its own, removed after it: every test program removes
# the folders of its tests when it ends (tests/support/TestEnvironment.h), and one it left fails the run.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tw-XXXXXX")
trap 'rm -rf "$run_tmp"' EXIT
# Two more tests at a time than there are cores: many of them spend part of their time waiting for
# a process, the disk or a server of their own.
status=0
TMPDIR="$run_tmp" ctest --output-on-failure -j"$(($(nproc) + 2))" "$@" || status=$?
mapfile -t left < <(find "$run_tmp" -mindepth 1 -maxdepth 1 -name 'tarnwick-test-*')
if [ ${#left[@]} -gt 0 ]; then
  example=$(find "${left[0]}" -type f -print -quit)
  echo "test.sh: the tests left ${#left[@]} folder(s) of theirs in TMPDIR, for example ${example:-${left[0]}}" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
