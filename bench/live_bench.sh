#!/bin/bash
# kvlorb4-morse's peak memory and CPU on live and piped input, each against
# a baseline in the same run:
#  - --raw 8000 on a day of input (a six-minute pass 240 times over)
#    against one pass: the ratio of peak memory shows it flat;
#  - a 48 kHz WAV of about 345 MB read through a pipe against the same WAV
#    read as a file.
# Run by hand:  bash bench/live_bench.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
build=${1:-build-release}
morse=$(realpath "$build/app/kvlorb4-morse")
pass=$(realpath "$build/bench/live_pass")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "cpu_seconds peak_kib lines" for a shell command's kvlorb4-morse.
measure() {
  /usr/bin/time -f "%U %S %M" -o "$work/time" bash -c "$1" > "$work/out" 2> /dev/null || true
  awk -v lines="$(wc -l < "$work/out")" '{ printf "%.2f s CPU, %d KiB peak, %d lines\n", $1 + $2, $3, lines }' \
    "$work/time"
}

"$pass" 8000 10 > "$work/pass.raw"
echo "--raw 8000, one pass:      $(measure "'$morse' --raw 8000 - < '$work/pass.raw'")"
echo "--raw 8000, a day (x240):  $(measure "for i in \$(seq 240); do cat '$work/pass.raw'; done | '$morse' --raw 8000 -")"

# 10 lines at 48 kHz is about 6 minutes: ten of them back to back in one WAV.
"$pass" 48000 10 wav 10 > "$work/big.wav"
echo "WAV $(($(stat -c %s "$work/big.wav") / 1000000)) MB as a file:   $(measure "'$morse' --start 2026-12-13T00:00:00Z '$work/big.wav'")"
echo "WAV through a pipe:        $(measure "cat '$work/big.wav' | '$morse' --start 2026-12-13T00:00:00Z -")"
