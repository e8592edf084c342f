#!/usr/bin/env bash
# Builds and runs the game with the options given, e.g.
#   bash scripts/run.sh                         the game's own data file
#   bash scripts/run.sh -game path/to/data.win  another one
# A relative "-game" path is taken from the folder the command was run in.
# Without "-game" the game's data file, build/data.win beside wendrake, is
# generated when it is missing or older than the generator (which links the
# game's code table, so a rebuilt module makes a new one) or than a room or
# shader file the generator reads: a data file whose code indices come from
# another build, or that lacks a changed room, is never started.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUARNEL_BUILD_DIR:-$root/build}"

# Only the program and the generator of its data file: the tests, the tools
# and the benchmarks are test.sh's.
bash "$root/scripts/build.sh" --target wendrake --target wendrake_gen

data="$build/data.win"
generator="$build/tools/wendrake_gen"
stale() {
  [[ ! -f "$data" ]] || [[ "$generator" -nt "$data" ]] ||
    [[ -n "$(find "$root/tools/wendrake/rooms" "$root/game/shaders" -newer "$data" -print -quit)" ]]
}
if [[ " $* " != *" -game "* ]] && stale; then
  echo "Generating $data"
  # The shaders link on an offscreen context: no display needed.
  SDL_VIDEODRIVER=offscreen "$generator" "$data"
fi
exec "$build/wendrake" "$@"
