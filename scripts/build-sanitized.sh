#!/usr/bin/env bash
# Builds the sanitized configuration into build-sanitize/ (or
# $QUARNEL_SANITIZE_BUILD_DIR): clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, the whole suite and the libFuzzer targets in one
# folder, so that sanitize.sh and fuzz.sh share one build. Prints the folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_SANITIZE_BUILD_DIR:-$root/build-sanitize}"

CC=clang CXX=clang++ QUARNEL_BUILD_DIR="$build" bash "$root/scripts/build.sh" \
  -DQUARNEL_SANITIZE=ON -DQUARNEL_FUZZ=ON -DQUARNEL_BENCHMARKS=OFF >&2
echo "$build"
