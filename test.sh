#!/usr/bin/env bash
# Installs what is missing, builds everything (benchmarks included) and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
