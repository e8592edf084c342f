#!/usr/bin/env bash
# Builds and runs the game with the options given, e.g.
#   bash scripts/run.sh -game path/to/data.win
# A relative "-game" path is taken from the folder the command was run in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh" -DQUARNEL_BENCHMARKS=OFF
exec "$build/wendrake" "$@"
