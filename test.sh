#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included) and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
cd build
# Two more tests at a time than there are cores: many of them spend part of their time waiting for
# a process, the disk or a server of their own.
ctest --output-on-failure -j"$(($(nproc) + 2))" "$@"
