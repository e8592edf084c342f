#!/usr/bin/env bash
# Builds everything and runs every test, headless. Extra arguments go to
# cmake's configure step (e.g. -DQUARNEL_BENCHMARKS=ON to build the
# benchmarks too).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh" "$@"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
cd "$build"
ctest --output-on-failure -j "$(nproc)"
