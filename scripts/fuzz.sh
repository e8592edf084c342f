#!/usr/bin/env bash
# Runs each libFuzzer target of the sanitized build (scripts/
# build-sanitized.sh: clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# for a bounded time: fuzz.sh [SECONDS per target, default 60] [TARGET...]
# (load, bytecode, audio, rollback, network, texts; default all six). The load target starts from
# the games fuzz_seeds writes and from the data files the end-to-end tests
# handed the programs in the last sanitize.sh run (<build>/corpus-load; none
# before the first), merged in below; the bytecode target from the code
# shapes fuzz_seeds writes (paths that multiply, throws inside tries); the audio target from the WAV and Ogg
# Vorbis images fuzz_audio_seeds writes; the network target from a framed
# packet, a debugger packet and a login record written below. A finding
# (crash, sanitizer report, leak, time-out) fails the script and leaves its input as
# <build>/finding-<target>-*.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load bytecode audio rollback network texts)
build="$(bash "$root/scripts/build-sanitized.sh")"

corpus="$build/corpus"
mkdir -p "$corpus/load" "$corpus/bytecode" "$corpus/audio" "$corpus/rollback" "$corpus/network" "$corpus/texts"
"$build/fuzz/fuzz_seeds" "$corpus/load" "$corpus/bytecode"
"$build/fuzz/fuzz_audio_seeds" "$corpus/audio"
# Network inputs: the reader byte (0 packets, 1 WebSocket frames, 2 an
# upgrade head, 3 reliable datagrams, 4 wallpaper link messages, 5 the
# send path: a piece after an even byte arrives as frames, after an odd
# one it is sent to a peer that never reads), the socket-shape byte, the
# read-size byte, then the bytes.
printf '\x00\x00\x05\xde\xc0\xad\xde\x0c\x00\x00\x00\x03\x00\x00\x00abc' >"$corpus/network/packet"
printf '\x00\x01\xff\xde\xc0\x11\xbe\x2c\x00\x00\x00\x10\x00\x00\x00wxyz' >"$corpus/network/debugger"
printf '\x00\x04\x07LSNQNIGO\x10\x00\x00\x00\x00\x00\x00\x00' >"$corpus/network/login"
printf '\x01\x02\x04\x01\x83\x11\x22\x33\x44YtS\x80\x82\x11\x22\x33\x44Y[\x89\x80\x01\x02\x03\x04' >"$corpus/network/frames"
printf '\x02\x00\xffGET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n' >"$corpus/network/upgrade"
printf '\x03\x00\x0f\x00\x00\x00\x00\x01\x00\x00\x00\x07\x00\x00\x00abc' >"$corpus/network/reliable"
printf '\x04\x00\x00\x10\x00\x00\x00{"type": "ping"}' >"$corpus/network/link"
printf '\x05\x01\x40\x00\x89\xba\x11\x22\x33\x44pppppppppppppppppppppppppppppppppppppppppppppppppppppppppp\x01abcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefgh\x01abcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefgh\x01abcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefgh\x01abcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefgh\x01abcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefgh\x01abcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefghabcdefgh\x00\x89\xba\x11\x22\x33\x44pppppppppppppppppppppppppppppppppppppppppppppppppppppppppp' >"$corpus/network/unread"

# Text inputs: the reader byte (its low seven bits mod 7: list, map, grid, stack,
# queue, priority queue, INI; its top bit the legacy layout), then a text
# each reader accepts whole.
printf '\x00%s' '2F0100000200000000000000000000000000F03F01000000020000006162' >"$corpus/texts/list"
printf '\x00%s' '2F01000001000000020000000200000000000000000000000000F03F0700000001000000' >"$corpus/texts/nested"
printf '\x80%s' '2D0100000100000000000000000000000000F03F020000006162' >"$corpus/texts/legacy"
printf '\x01%s' '1:6162:4004000000000000,2:3FF0000000000000:6162' >"$corpus/texts/colon"
printf '\x01%s' '92010000010000000100000002000000616202000000010000000100000000000000000000000000F03F' >"$corpus/texts/map402"
printf '\x02%s' '5B020000020000000100000000000000000000000000144005000000' >"$corpus/texts/grid"
printf '\x03%s' '67000000010000000700000005000000' >"$corpus/texts/stack"
printf '\x04%s' 'CB00000001000000000000000100000000000000000000000000F03F' >"$corpus/texts/queue"
printf '\x05%s' 'F70100000100000000000000000000000000084000000000000000000000F03F' >"$corpus/texts/priority"
printf '\x06%s' $'\xEF\xBB\xBF[a]\r\nx=1\r\n[b]\r\ny = \' two \' ; c\r\n# note\nk="say "hi""\n[a]\nz=2\n' >"$corpus/texts/ini"

export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1
# The load target opens the GL device for each input. As in the tests,
# Mesa's EGL library and software driver are loaded up front, so that their
# leaks keep a module to match the suppressions against after SDL unloads
# them.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
preload=""
for library in /usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do
  [ -e "$library" ] && preload="$preload$library:"
done
if [ -n "$preload" ]; then
  export LD_PRELOAD="$preload"
  export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
fi
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# libFuzzer's own leak check after each input is off: the runtime keeps
# process-wide tables (the built-in table, the name pools) from one load to
# the next, so every input looks like it leaked and the full leak scan it
# then makes took nine tenths of the time (30 runs a second instead of
# 300). LeakSanitizer still checks the whole process when the run ends.
# A script may build a string of up to 2147483647 bytes: the 2 GiB that
# libFuzzer allows an input by default is what such a string alone takes.
options=(-max_len=65536 -timeout=10 -rss_limit_mb=4096 -detect_leaks=0)
# The tests' data files join the load corpus through a merge, which runs
# each in a child process and goes on past one that ends it: some tests
# end the program on purpose (a script's stack overflow, which the engine
# reports and exits on), which would end the fuzz run itself without a
# finding. Only the files that reach code the corpus does not are kept.
# Each load turn opens the window and the GL device and draws a frame, a
# few tenths of a second under the sanitizers, and the suite hands the
# programs over a thousand files: a merge of them all would take longer
# than the fuzzing. So a sample of them joins, the first by name; the names
# are the files' hashes, so which ones changes as the tests do.
tested="$build/corpus-load"
tested_sample=200
merge_tested() {
  local sample="$build/corpus-load-sample"
  rm -rf "$sample"
  mkdir -p "$sample"
  find "$tested" -maxdepth 1 -type f -printf '%f\n' | sort | head -n "$tested_sample" |
    while read -r name; do ln -s "$tested/$name" "$sample/$name"; done
  echo "fuzz_load: merging $(find "$sample" -maxdepth 1 -type l | wc -l) of the tests' data files"
  "$build/fuzz/fuzz_load" -merge=1 "${options[@]}" "$corpus/load" "$sample" >"$build/merge-load.log" 2>&1 || {
    cat "$build/merge-load.log"
    return 1
  }
  grep -a 'MERGE-OUTER: .* new files' "$build/merge-load.log" || true
}
# A script that recurses without end is stopped by the engine itself: it
# prints "Stack Overflow detected!!! exiting..." and ends the process, as it
# must for a player. That ends one fuzzer process, not the run: the target
# goes on from its corpus for the time left. Anything a sanitizer or
# libFuzzer itself reports is a finding.
designed_stop() {
  grep -aq 'Stack Overflow detected!!! exiting' "$1" && ! grep -aqE '^==[0-9]+== ?ERROR|^SUMMARY: |runtime error:' "$1"
}
fuzz_target() {
  local target=$1 left=$seconds start log="$build/fuzz-$target-process.log"
  [ "$target" != load ] || [ ! -d "$tested" ] || merge_tested || return 1
  echo "fuzz_$target: ${seconds}s"
  while [ "$left" -gt 0 ]; do
    start=$SECONDS
    if "$build/fuzz/fuzz_$target" -max_total_time="$left" "${options[@]}" -print_final_stats=1 \
      -artifact_prefix="$build/finding-$target-" "$corpus/$target" >"$log" 2>&1; then
      cat "$log"
      return 0
    fi
    cat "$log"
    designed_stop "$log" || return 1
    echo "fuzz_$target: the engine's stack-overflow stop ended this process; going on"
    left=$((left - (SECONDS - start > 0 ? SECONDS - start : 1)))
  done
}
# A fuzzer is one process on one core: as many targets run at once as
# there are cores, each for its whole time, and each one's report is
# printed when it ends. The load target's merge goes first in its own run.
declare -A running=()
status=0
finish_one() {
  local pid=""
  wait -n -p pid "${!running[@]}" || { echo "fuzz_${running[$pid]}: failed"; status=1; }
  cat "$build/fuzz-${running[$pid]}.log"
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  [ ${#running[@]} -lt "$(nproc)" ] || finish_one
  fuzz_target "$target" >"$build/fuzz-$target.log" 2>&1 &
  running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do finish_one; done
exit $status
