#!/usr/bin/env bash
# Configures and builds into build/ (or $QUARNEL_BUILD_DIR). Shared by run.sh
# and test.sh; extra arguments go to cmake's configure step.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/deps.sh"

# A fresh clone in another folder still hits the cache: paths are made
# relative to the checkout before they are hashed.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
