#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (or $QUARNEL_ASAN_BUILD_DIR) and runs the whole suite there, headless, with
# leak detection on: a leak, a memory error or an undefined-behaviour report
# fails its test. The tests' environment points LeakSanitizer at
# tests/lsan.supp, which names only system libraries (the GL driver, SDL).
# Extra arguments go to ctest (e.g. -R to pick tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_ASAN_BUILD_DIR:-$root/build-asan}"

QUARNEL_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON -DQUARNEL_BENCHMARKS=OFF

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
