#!/bin/bash
# Benchmark of kvlorb4-decode against `cut -d' ' -f5` on the same logs, in
# the same run: CPU time (user + system) and peak memory, medians of three
# runs, and the write calls for a log of noise lines. Run by hand:
#   bash bench/decode_bench.sh [BUILD_DIR]      (default build-release)
# KVL_BENCH_GIB=1 adds a 1 GiB log (needs that much free space in TMPDIR).
set -euo pipefail
build=${1:-build-release}
decode=$(realpath "$build/app/kvlorb4-decode")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A mixed log: beacon lines as a decoder prints them (with and without a
# time), and the noise between them. Fixed seed: the same log every run.
make_log() {  # MiB, noise share in percent, file
  awk -v mib="$1" -v noise="$2" 'BEGIN {
    srand(12345); limit = mib * 1048576; size = 0; m = 0
    while (size < limit) {
      r = rand() * 100
      if (r < noise) {
        k = int(rand() * 4)
        if (k == 0) line = "qrm qrm"
        else if (k == 1) line = sprintf("12:%02d no signal", m % 60)
        else if (k == 2) line = "e ee t eteet tt e"
        else line = "cq cq de qb5rt qb5rt k"
      } else {
        line = sprintf("%s0 qz9kvx kvlorb4 %d %.2fv %.2fa %.2fd eeeee%steette",
                       rand() < 0.3 ? sprintf("12:%02d ", m % 60) : "", int(rand() * 3),
                       3.6 + rand() * 0.6, rand() * 1.5, -5 + rand() * 30, rand() < 0.5 ? "e" : "t")
        m++
      }
      print line; size += length(line) + 1
    }
  }' > "$3"
}

# Prints "cpu_seconds peak_kib" for a command, output thrown away.
measure() {
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" > /dev/null 2> /dev/null || true
  awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

sizes="10 100"
[ "${KVL_BENCH_GIB:-0}" = 1 ] && sizes="$sizes 1024"
printf "%-22s %12s %12s %7s %14s %12s\n" "log" "decode cpu" "cut cpu" "ratio" "decode peak" "cut peak"
for mib in $sizes; do
  log="$work/mixed-$mib.txt"
  make_log "$mib" 30 "$log"
  cat "$log" > /dev/null  # into the page cache
  : > "$work/d"; : > "$work/c"
  for run in 1 2 3; do
    measure "$decode" "$log" >> "$work/d"
    measure cut -d' ' -f5 "$log" >> "$work/c"
  done
  dcpu=$(cut -d' ' -f1 "$work/d" | median); ccpu=$(cut -d' ' -f1 "$work/c" | median)
  dmem=$(cut -d' ' -f2 "$work/d" | median); cmem=$(cut -d' ' -f2 "$work/c" | median)
  printf "%-22s %10.2f s %10.2f s %7.1f %10.1f MiB %8.1f MiB\n" "mixed log, $mib MiB" "$dcpu" "$ccpu" \
    "$(awk -v a="$dcpu" -v b="$ccpu" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$(awk -v k="$dmem" 'BEGIN { print k / 1024 }')" "$(awk -v k="$cmem" 'BEGIN { print k / 1024 }')"
  rm -f "$log"
done

# Noise only: every line is a report on standard error.
noise="$work/noise.txt"
make_log 10 100 "$noise"
lines=$(wc -l < "$noise")
if command -v strace > /dev/null; then
  strace -f -c -e trace=write -o "$work/strace" "$decode" "$noise" > /dev/null 2> /dev/null || true
  writes=$(awk '$NF == "write" { print $4 }' "$work/strace")
  echo "noise-only log, 10 MiB, $lines lines: ${writes:-?} write calls"
fi
