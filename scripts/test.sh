#!/usr/bin/env bash
# Builds everything and runs every test, headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh" -DQUARNEL_BENCHMARKS=ON "$@"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
cd "$build"
ctest --output-on-failure -j "$(nproc)"
