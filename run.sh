#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarnwick with an optional file, folder or URL.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
# The build stays quiet when it succeeds; when it fails, its output says why.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! scripts/build >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed; the compiler's messages are above." >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
export TARNWICK_LAUNCH_CWD="${TARNWICK_LAUNCH_CWD:-$OLDPWD}"
exec build/bin/tarnwick "$@"
