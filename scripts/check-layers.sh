#!/usr/bin/env bash
# The engine's folders sit on floors that call one way only. This lists
# every #include "folder/..." of src/ that breaks one of the five rules and
# exits 1 if any does:
#   ground      src/platform, src/linux and src/base include only each other;
#   value core  src/code knows no frame loop, program, drawing or built-in
#               family (run, runner, graphics, graphics_api, function);
#   built-ins   only the program (src/run, src/runner) includes the built-in
#               families of src/function;
#   services    assets, graphics and services take no service from the
#               program (src/run, src/runner);
#   world       the game's world and input (src/object, variable, script,
#               io, option, debug) take no service from the program either:
#               what they need of it comes through the hooks it installs
#               (src/object/Object_Hooks.h, src/room/Room_Hooks.h).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root/src"

ground="platform linux base"
core_forbidden="run runner graphics graphics_api function"
program="run runner"
services="background buffer collision extension font form graphics graphics_api language motion multiplayer networking particle path
          physics room sequence shader sound sprite support tags uilayer zbal"
world="object variable script io option debug"

grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' --include='*.cpp' --include='*.h' --include='*.inl' . |
  awk -v ground="$ground" -v core="$core_forbidden" -v program="$program" -v services="$services" -v world="$world" '
    function set(list, out,   n, i, items) { n = split(list, items, /[[:space:]]+/); for (i = 1; i <= n; ++i) if (items[i] != "") out[items[i]] = 1 }
    BEGIN { set(ground, G); set(core, C); set(program, P); set(services, S); set(world, W); bad = 0 }
    {
      split($0, at, ":"); path = substr(at[1], 3); split(path, parts, "/"); from = parts[1]
      match($0, /"[a-z_]+\//); to = substr($0, RSTART + 1, RLENGTH - 2)
      if (from == to) next
      where = path ":" at[2] ": " to "/"
      if ((from in G) && !(to in G)) { print "ground:     " where; bad = 1 }
      if (from == "code" && (to in C)) { print "value core: " where; bad = 1 }
      if (to == "function" && from != "function" && !(from in P)) { print "built-ins:  " where; bad = 1 }
      if ((from in S) && (to in P)) { print "services:   " where; bad = 1 }
      if ((from in W) && (to in P)) { print "world:      " where; bad = 1 }
    }
    END { exit bad }'
