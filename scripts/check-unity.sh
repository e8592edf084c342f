#!/usr/bin/env bash
# The engine builds each folder of src/ in units of several files, so a
# file-local name must not be declared by two files of one folder. This
# compiles every folder (or the folders named) as one single unit, syntax
# only, and prints what clashes; it exits 1 if anything does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
flags=(-fsyntax-only -ferror-limit=0 -std=c++20 -Wall -Wextra -D_REENTRANT -I"$root/src")
for package in sdl2 json-c uuid libpng freetype2 imgui libavformat libcurl; do
  for dir in $(pkg-config --cflags-only-I "$package" | sed 's/-I//g'); do flags+=(-isystem "$dir"); done
done
folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
  for dir in "$root"/src/*/; do folders+=("$(basename "$dir")"); done
fi
for folder in "${folders[@]}"; do
  # The files the build compiles alone (CMakeLists.txt) stay out too.
  find "$root/src/$folder" -name '*.cpp' ! -name QuarnelM.cpp ! -name PlatformOcclusion.cpp | sort | sed 's/.*/#include "&"/' > "$out/$folder.cpp"
done
printf '%s\n' "${folders[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  'clang++ "$@" "$0/{}.cpp" > "$0/{}.log" 2>&1 || true' "$out" "${flags[@]}"
status=0
for folder in "${folders[@]}"; do
  if grep -q 'error:' "$out/$folder.log"; then
    echo "== $folder"
    grep -E 'error:|note: previous' "$out/$folder.log" | sed "s|$root/src/||"
    status=1
  fi
done
exit $status
