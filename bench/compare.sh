#!/usr/bin/env bash
# Times the interpreter beside Lua 5.4 and beside the compiled module, and
# the particles beside LOVE 11.4:
#
#   bash bench/compare.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 5)
#
# Each round runs every program once, one after the other (A B A B ...), so
# that a machine loaded by other work slows both sides of a ratio alike; the
# figures are medians over the rounds. Times are the CPU time (user and
# system) of whole processes, which a machine shared with other work
# stretches far less than the wall clock, read to the microsecond by
# bench/process_time (/usr/bin/time prints hundredths of a second); "net"
# takes away the start-up of an empty run of the same program, so the
# ratios compare the scripts alone. Every run's output is checked for the
# program's result, so a run that failed early is never timed as fast. The
# run without an OpenGL window stops where the graphics cannot start, so it
# times everything an empty game's start does but the driver's part.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
games=$build/bench/games
quarnel=$build/quarnel
compiled=$build/tools/wendrake_fixture
process_time=$build/bench/process_time
for tool in "$quarnel" "$compiled" "$process_time" "$games/fib.win" "$games/loop.win" "$games/generic_locals.win" "$games/globals.win" "$games/members.win" \
  "$games/struct.win" "$games/struct_x.win" "$games/struct_x_mirror.win" "$games/calls.win" "$games/array.win" "$games/concat.win" "$games/grid.win" \
  "$games/method.win" "$games/other_members.win" "$games/instance_id.win" "$games/pushglb.win" "$games/builtin.win" "$games/pushbltn.win" "$games/with.win" "$games/statics.win" "$games/accessor.win" "$games/throws.win" \
  "$games/empty.win" "$games/quit.win" "$games/sprites_10000.win" "$games/sprites_50000.win"; do
  [ -e "$tool" ] || { echo "compare.sh: missing $tool (build with -DQUARNEL_BENCHMARKS=ON)" >&2; exit 1; }
done
command -v lua5.4 >/dev/null || { echo "compare.sh: lua5.4 is missing (scripts/deps.sh installs it)" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# name|expected output|command...
# The scripts' lengths: an empty game's start-up takes about 110 ms of CPU
# and moves by some 20 to 40 ms from run to run on a shared machine. The
# loops of the rows near their goals run long enough that each side's own
# time is about 300 ms or more (the calls, the 2-D reads, the with loop
# and the built-in x rows ten or three times what they were, the push.l
# loop and its yardstick 50 M rounds), which puts the start-up's moves
# within a few percent of the row; the st.s and array rows, far inside
# their goals, keep theirs, and so does fib(30): wendrake_fixture's module
# compiles the same fib(30) at the same code indices. A Lua process's own
# CPU time still moves by 20 to 40 % from run to run on this machine,
# which no length takes away: each row prints how far its ratio moved
# between rounds, and a row whose spread is wider than its distance from
# its goal has not decided it.
programs=(
  "start|Entering main loop.|$quarnel -headless -game $games/empty.win"
  "start_without_gl|the window has no OpenGL surface|env SDL_VIDEODRIVER=dummy $quarnel -headless -game $games/empty.win"
  "fib|832040|$quarnel -headless -game $games/fib.win"
  "lua_start||lua5.4 -e ''"
  "lua_fib|832040|lua5.4 $here/programs/fib.lua"
  "loop|1.249999975e15|$quarnel -headless -game $games/loop.win"
  "lua_loop|1249999975000000|lua5.4 $here/programs/loop.lua"
  "generic_locals|1.249999975e15|$quarnel -headless -game $games/generic_locals.win"
  "globals|12499997500000|$quarnel -headless -game $games/globals.win"
  "lua_globals|12499997500000|lua5.4 $here/programs/globals.lua"
  "members|12499997500000|$quarnel -headless -game $games/members.win"
  "lua_members|12499997500000|lua5.4 $here/programs/members.lua"
  "struct|12499997500000|$quarnel -headless -game $games/struct.win"
  "lua_struct|12499997500000|lua5.4 $here/programs/struct.lua"
  "struct_x|12499997500000|$quarnel -headless -game $games/struct_x.win"
  "lua_struct_x|12499997500000|lua5.4 $here/programs/struct_x.lua"
  "struct_x_mirror|12499997500000|$quarnel -headless -game $games/struct_x_mirror.win"
  "lua_struct_x_mirror|12499997500000|lua5.4 $here/programs/struct_x_mirror.lua"
  "calls|4.9999995e13|$quarnel -headless -game $games/calls.win"
  "lua_calls|49999995000000|lua5.4 $here/programs/calls.lua"
  "array|1.999999e12|$quarnel -headless -game $games/array.win"
  "lua_array|1999999000000|lua5.4 $here/programs/array.lua"
  "concat|100000|$quarnel -headless -game $games/concat.win"
  "lua_concat|100000|lua5.4 $here/programs/concat.lua"
  "grid|4.995e09|$quarnel -headless -game $games/grid.win"
  "lua_grid|4995000000|lua5.4 $here/programs/grid.lua"
  "method|4.9999995e13|$quarnel -headless -game $games/method.win"
  "lua_method|49999995000000|lua5.4 $here/programs/method.lua"
  "other_members|12499997500000|$quarnel -headless -game $games/other_members.win"
  "instance_id|12499997500000|$quarnel -headless -game $games/instance_id.win"
  "pushglb|12499997500000|$quarnel -headless -game $games/pushglb.win"
  "builtin|exception 1.5e07|$quarnel -headless -game $games/builtin.win"
  "lua_builtin|15000000|lua5.4 $here/programs/builtin.lua"
  "pushbltn|exception 4.5e07|$quarnel -headless -game $games/pushbltn.win"
  "lua_pushbltn|45000000|lua5.4 $here/programs/pushbltn.lua"
  "with|exception 1e07|$quarnel -headless -game $games/with.win"
  "lua_with|10000000|lua5.4 $here/programs/with.lua"
  "statics|12499997500000|$quarnel -headless -game $games/statics.win"
  "accessor|12499997500000|$quarnel -headless -game $games/accessor.win"
  "throws|exception 20000|$quarnel -headless -game $games/throws.win"
  "compiled_start|Entering main loop.|$compiled -headless -game $games/empty.win"
  "quit|###game_end###0|env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy $quarnel -game $games/quit.win"
  "compiled_fib|832040|$compiled -headless -game $games/fib.win"
)

# The start-up and shutdown pair: an empty game that ends as its first room
# starts, in its 640 x 480 window, beside LOVE quitting from love.load.
if command -v love >/dev/null; then
  programs+=("love_quit||env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy love $here/programs/love startup")
fi

# Runs one program in the scratch folder; appends "milliseconds KiB wall" to
# its figures (CPU milliseconds, user and system, to the microsecond; the
# peak resident set; wall milliseconds from start to exit).
run_once() {
  local name=$1 expected=$2 command=$3
  (cd "$scratch" && "$process_time" "$scratch/usage" $command >"$scratch/out" 2>&1) || true
  if [ -n "$expected" ] && ! grep -qaF "$expected" "$scratch/out"; then
    echo "compare.sh: $name did not print $expected:" >&2
    cat "$scratch/out" >&2
    exit 1
  fi
  awk '{ printf "%.3f %s %.3f\n", ($1 + $2) / 1000, $3, $4 / 1000 }' "$scratch/usage" >>"$scratch/$name.runs"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { cut -d' ' -f1 "$scratch/$1.runs" | median; }
kib() { cut -d' ' -f2 "$scratch/$1.runs" | median; }
wall() { cut -d' ' -f3 "$scratch/$1.runs" | median; }

for ((r = 0; r < rounds; ++r)); do
  for p in "${programs[@]}"; do
    IFS='|' read -r name expected command <<<"$p"
    run_once "$name" "$expected" "$command"
  done
done

net() { awk -v a="$(ms "$1")" -v b="$(ms "$2")" 'BEGIN { t = a - b; printf "%.1f", (t > 0.1 ? t : 0.1) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# How far one row's ratio moves between rounds: its largest less its least,
# in percent of the median, each round's runs with the start-ups' medians
# taken away. A spread wider than a row's distance from its goal leaves the
# goal unmeasured.
spread() {
  paste -d' ' "$scratch/$1.runs" "$scratch/$3.runs" |
    awk -v s="$(ms "$2")" -v t="$(ms "$4")" '{ print ($1 - s) / ($3 - t) }' | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.0f", (v[NR] - v[1]) / v[int((NR + 1) / 2)] * 100 }'
}

start=$(ms start)
fib=$(net fib start)
lua_fib=$(net lua_fib lua_start)
loop=$(net loop start)
lua_loop=$(net lua_loop lua_start)
compiled_fib=$(net compiled_fib compiled_start)

echo "medians of $rounds rounds, milliseconds"
printf '%-34s %6s ms, peak %s KiB\n' "start-up of an empty game" "$start" "$(kib start)"
printf '%-34s %6s ms, peak %s KiB\n' "  the same, compiled mode" "$(ms compiled_start)" "$(kib compiled_start)"
printf '%-34s %6s ms, peak %s KiB (the OpenGL driver stack is the rest)\n' "  the same, to the graphics start" "$(ms start_without_gl)" "$(kib start_without_gl)"
if [ -s "$scratch/love_quit.runs" ]; then
  printf '%-34s %6s ms, peak %s KiB   LOVE 11.4 %6s ms, peak %s KiB   ratios %s, %s (goal 1.0 at most; wall)\n' "start to exit, in a window" \
    "$(wall quit)" "$(kib quit)" "$(wall love_quit)" "$(kib love_quit)" "$(ratio "$(wall quit)" "$(wall love_quit)")" "$(ratio "$(kib quit)" "$(kib love_quit)")"
fi
printf '%-34s %6s ms   Lua 5.4 %6s ms   ratio %s (goal 3.0 at most; spread %s %%)\n' "fib(30), bytecode, net" "$fib" "$lua_fib" \
  "$(ratio "$fib" "$lua_fib")" "$(spread fib start lua_fib lua_start)"
printf '%-34s %6s ms   Lua 5.4 %6s ms   ratio %s (goal 3.0 at most; spread %s %%)\n' "50,000,000-round loop, net" "$loop" "$lua_loop" \
  "$(ratio "$loop" "$lua_loop")" "$(spread loop start lua_loop lua_start)"
printf '%-34s %6s ms   speed-up over bytecode %s (goal 10 at least)\n' "fib(30), compiled, net" "$compiled_fib" "$(ratio "$fib" "$compiled_fib")"
# Every variable access form beside the same loop in Lua 5.4.
access_row() {
  local title=$1 ours=$2 peer=$3 goal=$4
  printf '%-34s %6s ms   Lua 5.4 %6s ms   ratio %s (goal %s at most; spread %s %%)\n' "$title" "$(net "$ours" start)" "$(net "$peer" lua_start)" \
    "$(ratio "$(net "$ours" start)" "$(net "$peer" lua_start)")" "$goal" "$(spread "$ours" start "$peer" lua_start)"
}
access_row "the loop, locals by push.v, net" generic_locals lua_loop 1.5
access_row "5 M rounds over globals, net" globals lua_globals 2.0
access_row "5 M rounds over self's, net" members lua_members 2.0
access_row "5 M rounds over st.s, net" struct lua_struct 2.0
access_row "5 M of st.x = st.x + i, net" struct_x lua_struct_x 2.0
access_row "5 M of st.x = i + st.x, net" struct_x_mirror lua_struct_x_mirror 2.0
access_row "10 M calls of a 2-argument script" calls lua_calls 1.5
access_row "2 M array elements set and summed" array lua_array 2.0
access_row "a string grown to 100,000 chars" concat lua_concat 2.0
access_row "10 M reads of a 2-D array" grid lua_grid 2.0
access_row "10 M calls of a struct's method" method lua_method 2.0
# The same loops over other's variables, over an instance named by its id
# (the target on the stack), over globals read by push.g and over the
# code's statics have the yardsticks of the loops over self's and over
# globals; a struct's member named by a key has st.s's, which Lua compiles
# the same as st["s"].
access_row "5 M rounds over other's, net" other_members lua_members 2.0
access_row "5 M rounds over 100001's, net" instance_id lua_members 2.0
access_row "5 M rounds over push.g globals" pushglb lua_globals 2.0
access_row "15 M rounds of x = x + 1, net" builtin lua_builtin 2.0
access_row "15 M reads of x by push.b, net" pushbltn lua_pushbltn 2.0
access_row "with over 1,000 instances, 10,000 x" with lua_with 2.0
access_row "5 M rounds over statics, net" statics lua_members 2.0
access_row "5 M rounds over st[\$ \"s\"], net" accessor lua_struct 2.0
# Unwinding through long code: each throw releases 125 strings left by a
# function of 1,000 instructions whose branches make 2^125 paths.
printf '%-34s %6s ms\n' "20,000 throws out of 1,000 instr." "$(net throws start)"

# The mix pass beside OpenAL Soft rendering the same scene (bench_mixer.cpp),
# in one run of the benchmarks so both see the same machine.
bench=$build/bench/quarnel_bench
if [ -x "$bench" ]; then
  mix=$("$bench" --benchmark_filter='BM_MixPass' --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true 2>/dev/null | awk '/_median/ { print $1, $2 }')
  ours=$(awk '$1 == "BM_MixPass_median" { print $2 }' <<<"$mix")
  peer=$(awk '$1 == "BM_MixPassOpenALSoft_median" { print $2 }' <<<"$mix")
  if [ -n "$ours" ] && [ -n "$peer" ]; then
    printf '%-34s %6s us   OpenAL Soft %5s us   ratio %s (goal 1.0 at most, 3300 us at most)\n' "mix pass, 256 sources, 1600 frames" "$ours" "$peer" "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')"
  fi
fi

# The debug overlay's renderer back end beside Dear ImGui's own OpenGL3 back
# end on the same frame's draw data (bench_overlay.cpp), both on llvmpipe in
# the same context, A B A B: wall time to glFinish and the main thread's CPU.
if [ -x "$bench" ]; then
  for ((r = 0; r < rounds; ++r)); do
    for side in BM_OverlayRender BM_OverlayRenderImGuiOpenGL3; do
      (cd "$scratch" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bench" --benchmark_filter="^$side\$" --benchmark_format=csv 2>/dev/null) |
        awk -F, -v name="\"$side\"" '$1 == name { printf "%.1f %.1f\n", $3, $4 }' >>"$scratch/$side"
    done
  done
  if [ -s "$scratch/BM_OverlayRender" ] && [ -s "$scratch/BM_OverlayRenderImGuiOpenGL3" ]; then
    for column in 1 2; do
      ours=$(cut -d' ' -f"$column" "$scratch/BM_OverlayRender" | median)
      peer=$(cut -d' ' -f"$column" "$scratch/BM_OverlayRenderImGuiOpenGL3" | median)
      what=$([ "$column" = 1 ] && echo "overlay frame drawn, wall" || echo "  the same, main thread CPU")
      printf '%-34s %6s us   ImGui OpenGL3 %5s us   ratio %s (goal 1.2 at most)\n' "$what" "$ours" "$peer" "$(ratio "$ours" "$peer")"
    done
  else
    echo "overlay: no figures (no OpenGL context here?)"
  fi
fi

# The particles: 100,000 of one kind, updated and drawn by the engine
# (bench/bench_particles.cpp: ParticleSystem_UpdateAll; ParticleSystem_Draw
# building the quads, and the same drawn through to glFinish) and by LOVE
# running bench/programs/love/particles.lua (its update, and its draw flushed to
# the driver), both offscreen. Each side's figure is a mean over many
# steps, the median of the rounds: the benchmark's iterations, and LOVE's
# 60 updates back to back after 10 to warm up (so that, as in the
# benchmark, no drawing runs on the driver's threads beside them) and its
# 10 frames' draws after 2. The nearest LOVE has to the engine's features: the
# same count, region, speeds, directions, gravity (a linear acceleration),
# turning (a tangential acceleration) and colour and alpha stops; it has no
# wiggles, which the engine's particles work out besides. The updates
# compare CPU times (the benchmark's CPU column, LOVE's os.clock), which a
# loaded machine stretches far less than the wall clock; the draws compare
# the engine's CPU time with LOVE's wall clock, since LOVE's process time
# would take in the driver's threads.
bench=$build/bench/quarnel_bench
if ! command -v love >/dev/null || [ ! -x "$bench" ]; then
  echo "particles: love or $bench is missing"
  exit 0
fi
# Medians need three repetitions at least.
ours=$(cd "$scratch" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bench" \
  --benchmark_filter='BM_ParticleUpdate$|BM_ParticleDrawVertices$|BM_ParticleDrawFrame' --benchmark_repetitions="$((rounds > 3 ? rounds : 3))" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
# The median's real time (column 3) or CPU time (column 4).
figure() { echo "$ours" | awk -F, -v n="\"$1_median\"" -v c="${2:-4}" '$1 == n { printf "%.2f", $c }'; }
for ((r = 0; r < rounds; ++r)); do
  out=$(cd "$scratch" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 love "$here/programs/love" particles 2>&1) || true
  echo "$out" | awk '/^love_update_cpu_ms/ { print $2 }' >>"$scratch/love_update"
  echo "$out" | awk '/^love_draw_ms/ { print $2 }' >>"$scratch/love_draw"
done
if [ ! -s "$scratch/love_update" ]; then
  echo "particles: LOVE opened no window here; $out"
  exit 0
fi
love_update=$(median <"$scratch/love_update")
love_draw=$(median <"$scratch/love_draw")
printf '%-34s %6s ms   LOVE 11.4 %5s ms   ratio %s (goal 1.0 at most; CPU times)\n' "100,000 particles, update" "$(figure BM_ParticleUpdate)" \
  "$love_update" "$(ratio "$(figure BM_ParticleUpdate)" "$love_update")"
printf '%-34s %6s ms   LOVE 11.4 %5s ms   ratio %s (goal 1.0 at most, 6 ms at most; LOVE wall)\n' "100,000 particles, quads built" \
  "$(figure BM_ParticleDrawVertices)" "$love_draw" "$(ratio "$(figure BM_ParticleDrawVertices)" "$love_draw")"
printf '%-34s %6s ms   (drawn on llvmpipe to glFinish, wall)\n' "  the same, drawn" "$(figure BM_ParticleDrawFrame/real_time 3)"

# Rotated sprites beside LOVE drawing the same N sprites
# (bench/programs/love/sprites.lua), both presenting frames back to back on
# the offscreen driver, so that each frame costs the larger of the main
# thread's work and the driver's where the two overlap: a frame of N
# draw_sprite_ext calls (bench_sprites.cpp's BM_DrawSpriteExtFrames), and the
# same frames as a game draws them (quarnel on a data file whose Draw event
# loops over draw_sprite_ext, from tools/benchgames, timing 25 frames after 5
# by get_timer). A B A B: each round runs every side at each size.
for ((r = 0; r < rounds; ++r)); do
  for n in 10000 50000; do
    (cd "$scratch" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bench" --benchmark_filter="BM_DrawSpriteExtFrames/$n/" \
      --benchmark_format=csv 2>/dev/null) | awk -F, -v n="\"BM_DrawSpriteExtFrames/$n/real_time\"" '$1 == n { printf "%.1f\n", $3 }' >>"$scratch/sprites_$n"
    out=$(cd "$scratch" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 300 "$quarnel" -game "$games/sprites_$n.win" 2>&1) || true
    echo "$out" | awk '/^quarnel_sprites_ms/ { print $2 }' >>"$scratch/game_sprites_$n"
    out=$(cd "$scratch" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 300 love "$here/programs/love" sprites "$n" 2>&1) || true
    echo "$out" | awk '/^love_sprites_ms/ { print $2 }' >>"$scratch/love_sprites_$n"
  done
done
sprites_row() {
  local title=$1 ours=$scratch/$2 peer=$scratch/love_sprites_$3
  if [ ! -s "$ours" ] || [ ! -s "$peer" ]; then
    echo "$title: no figures (no OpenGL context here?)"
    return
  fi
  printf '%-34s %6s ms   LOVE 11.4 %5s ms   ratio %s (goal 1.0 at most)\n' "$title" "$(median <"$ours")" "$(median <"$peer")" \
    "$(awk -v a="$(median <"$ours")" -v b="$(median <"$peer")" 'BEGIN { printf "%.2f", a / b }')"
}
for n in 10000 50000; do
  sprites_row "$n rotated sprites, a frame" "sprites_$n" "$n"
  sprites_row "  the same, a quarnel Draw event" "game_sprites_$n" "$n"
done

# A room's physics world beside bare Box2D on the same pile of N boxes
# (bench_physics.cpp): the world's update over the bare step, A B A B.
for ((r = 0; r < rounds; ++r)); do
  for n in 250 1000 4000; do
    for side in BM_PhysicsWorldUpdate BM_Box2DBareStep; do
      "$bench" --benchmark_filter="^$side/$n/" --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="\"$side/$n/iterations:10\"" '$1 == name { printf "%.3f\n", $3 }' >>"$scratch/${side}_$n"
    done
  done
done
for n in 250 1000 4000; do
  ours=$(median <"$scratch/BM_PhysicsWorldUpdate_$n")
  bare=$(median <"$scratch/BM_Box2DBareStep_$n")
  printf '%-34s %6s ms   Box2D %9s ms   ratio %s (goal 1.2 at most at 1000)\n' "$n boxes, a physics update" "$ours" "$bare" \
    "$(awk -v a="$ours" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')"
done
