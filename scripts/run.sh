#!/usr/bin/env bash
# Builds and runs the game with the options given, e.g.
#   bash scripts/run.sh -game path/to/data.win
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh" -DQUARNEL_BENCHMARKS=OFF

if [ ! -x "$build/wendrake" ]; then
  echo "wendrake has no program entry yet; see README.md (What it does not do yet)." >&2
  exit 1
fi
exec "$build/wendrake" "$@"
