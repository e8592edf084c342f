#!/usr/bin/env bash
# Configures and builds into build/ (or $QUARNEL_BUILD_DIR). Shared by run.sh
# and test.sh: build.sh [--target NAME]... [configure arguments]. Without a
# target everything the configuration holds is built; the configure
# arguments go to cmake's configure step. run.sh and test.sh pass no option
# of their own, so each builds in the configuration the other left.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_BUILD_DIR:-$root/build}"

targets=()
while [ $# -ge 2 ] && [ "$1" = "--target" ]; do
  targets+=(--target "$2")
  shift 2
done

bash "$root/scripts/deps.sh"

# A fresh clone in another folder still hits the cache: paths are made
# relative to the checkout before they are hashed.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# The tests' units include a precompiled header, which ccache caches only
# when told that its definitions and time macros may be trusted.
export CCACHE_SLOPPINESS=pch_defines,time_macros

cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
