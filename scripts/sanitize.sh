#!/usr/bin/env bash
# Runs the whole suite, headless, in the sanitized build (scripts/
# build-sanitized.sh) with leak detection on: a leak, a memory error or an
# undefined-behaviour report fails its test. The tests' environment points
# LeakSanitizer at tests/lsan.supp, which names only system libraries (the GL
# driver, SDL). Extra arguments go to ctest (e.g. -R to pick tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(bash "$root/scripts/build-sanitized.sh")"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
