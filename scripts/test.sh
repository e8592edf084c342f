#!/usr/bin/env bash
# Builds everything and runs every test, headless. Extra arguments go to
# cmake's configure step (e.g. -DQUARNEL_BENCHMARKS=ON to build the
# benchmarks too). QUARNEL_TEST_EXCLUDE, when set, is a regular expression
# of tests to leave out (CI plays the whole recordings as the program only
# under the sanitizers).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh" "$@"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
cd "$build"
exclude=()
[ -z "${QUARNEL_TEST_EXCLUDE:-}" ] || exclude=(-E "$QUARNEL_TEST_EXCLUDE")
ctest --output-on-failure -j "$(bash "$root/scripts/test-jobs.sh")" "${exclude[@]}"
