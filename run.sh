#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarnwick with an optional file, folder or URL.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build >/dev/null
export TARNWICK_LAUNCH_CWD="${TARNWICK_LAUNCH_CWD:-$OLDPWD}"
exec build/bin/tarnwick "$@"
