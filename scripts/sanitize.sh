#!/usr/bin/env bash
# Runs the whole suite, headless, in the sanitized build (scripts/
# build-sanitized.sh) with leak detection on: a leak, a memory error or an
# undefined-behaviour report fails its test. The tests' environment points
# LeakSanitizer at tests/lsan.supp, which names only system libraries (the GL
# driver, SDL). Extra arguments go to ctest (e.g. -R to pick tests).
# Every data file an end-to-end test hands a program is kept in
# <build>/corpus-load, where fuzz.sh seeds the load target from it; a run of
# the whole suite starts that folder afresh, so it holds today's files.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(bash "$root/scripts/build-sanitized.sh")"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export QUARNEL_FUZZ_CORPUS="$build/corpus-load"
[ $# -gt 0 ] || rm -rf "$QUARNEL_FUZZ_CORPUS"
mkdir -p "$QUARNEL_FUZZ_CORPUS"
cd "$build"
# The two whole recordings play once each here, as the wendrake program: that
# runs the game's code in every room under the sanitizers. Their in-process
# plays, and the two in-process runs of their first segment, check pictures,
# which the normal suite does; here they would double the longest tests,
# whose time is almost all llvmpipe's shading, not the engine's.
[ $# -gt 0 ] || set -- -E 'RecordingPlayback\.(The(Fight|Offer)PlaysThroughItsRooms|TwoRunsOfTheFirstSegmentGiveIdenticalPictures)'
ctest --output-on-failure -j "$(bash "$root/scripts/test-jobs.sh")" "$@"
