#!/usr/bin/env bash
# The discrete render as a whole process (farm-bench, pairs A B A B), 60 s of
# 48 kHz 16-bit mono pink noise along the demo's path:
#   1. render --layout 5.1 (A) against a plain sox copy of a 6-channel file of
#      the same length and format (B): the target is 2x or less;
#   2. render --layout 5.1 (A) against the Lt/Rt render of the same clip (B),
#      for the record: A writes three times B's bytes (six channels, not two),
#      so the process pays for them; the rendering alone, without the files,
#      is render_bench's "discrete:" line (the target there: at least the
#      Lt/Rt stream's frames per second).
# Usage: bench/discrete_bench.sh [BUILD_DIR]   (default build/native; run scripts/build first)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(pwd)/${1:-build/native}/bin/corvantine
[ -x "$tool" ] || { echo "discrete_bench: no tool at $tool (scripts/build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds=60
sox -R -n -r 48000 -b 16 -c 1 "$work/mono.wav" synth $seconds pinknoise gain -6
sox -R -n -r 48000 -b 16 -c 6 "$work/six.wav" synth $seconds pinknoise gain -6
path="0,0 511,0 255,255 0,0"
ours="sh -c \"exec $tool render $work/mono.wav $work/ours.wav --layout 5.1 --path '$path' --quiet\""
median() { awk -v label="$1" '$0 ~ "^" label { print $(NF - 1) }'; }

echo "== render --layout 5.1 (A) against a plain sox copy of a 6-channel file (B), ${seconds} s at 48 kHz"
eval farm-bench -n 7 --timeout 300 --vs "\"sox $work/six.wav $work/copy.wav\"" -- "$ours" | tee "$work/vs-sox.txt" | tail -14
echo "== render --layout 5.1 (A) against the Lt/Rt render of the same clip (B)"
eval farm-bench -n 7 --timeout 300 \
  --vs "\"sh -c \\\"exec $tool render $work/mono.wav $work/ltrt.wav --path '$path' --quiet\\\"\"" -- "$ours" |
  tee "$work/vs-ltrt.txt" | tail -14
awk -v s="$(median "A/B wall" <"$work/vs-sox.txt")" -v l="$(median "A/B wall" <"$work/vs-ltrt.txt")" 'BEGIN {
  printf "5.1 render/sox 6-channel copy, wall (median of pairs): %.2f (target 2 or less: %s)\n", s, s <= 2 ? "met" : "NOT MET"
  printf "5.1 render/Lt-Rt render, wall (median of pairs): %.2f (6 channels written against 2)\n", l
}'
