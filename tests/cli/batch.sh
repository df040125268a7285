#!/usr/bin/env bash
# An archive's batch through GNU parallel, as docs/tool.md shows it: 200 short
# 5.1 clips folded on all cores with a JSON summary each, one deliberately
# broken input among them. Every output is there and a sample of them is the
# tool's output run alone, byte for byte; the broken input is the one failed
# job in the job log, with the tool's exit status; --resume-failed runs it
# alone again once it is mended; jq collects the summaries into one file.
# (About 3 s on 2 cores.)
source "$(dirname "$0")/lib.sh"
command -v parallel >/dev/null || { echo "skipped: GNU parallel is not installed (scripts/setup installs it)"; exit 0; }
command -v jq >/dev/null || { echo "skipped: jq is not installed (scripts/setup installs it)"; exit 0; }

mkdir -p in out
# 200 clips of half a second (the loudness gate's block is 0.4 s), each its own
# tone in one of the five mains (the fold leaves the LFE out).
python3 - <<'EOF' || die "cannot write the clips"
import array
import math
import wavfile
frames = 24000
for k in range(200):
    speaker, freq = (0, 1, 2, 4, 5)[k % 5], 200 + 7 * k
    samples = array.array("h", bytes(2 * 6 * frames))
    samples[speaker::6] = array.array("h", (int(9830 * math.sin(2 * math.pi * freq * n / 48000)) for n in range(frames)))
    with open(f"in/clip{k:03d}.wav", "wb") as f:
        f.write(wavfile.riff([wavfile.fmt(6, 48000, 16, mask=0x3F), wavfile.chunk(b"data", samples.tobytes())]))
EOF
# One broken input: a clip cut inside its header.
head -c 30 in/clip137.wav >in/broken.tmp && mv in/broken.tmp in/clip137.wav

fold_all() {  # fold_all PARALLEL_OPTIONS...: the batch of the docs
  parallel --will-cite --jobs 100% --joblog jobs.log --halt never "$@" \
    "${TOOL[@]}" fold {} out/{/} --json-file out/{/.}.json --strict --quiet ::: in/*.wav
}
fold_all
status=$?
[ "$status" = 1 ] || fail "parallel exited $status, not 1 (one job failed)"

# The job log: a header and 200 jobs, one of them failed with the tool's exit 1.
[ "$(tail -n +2 jobs.log | wc -l)" = 200 ] || fail "the job log holds $(tail -n +2 jobs.log | wc -l) jobs"
failed=$(awk -F'\t' 'NR > 1 && $7 != 0 { print $7, $9 }' jobs.log)
echo "the failed job: $failed"
[[ $failed == "1 "*"clip137.wav"* && $(wc -l <<<"$failed") == 1 ]] || fail "failed jobs: $failed"
[ ! -e out/clip137.wav ] || fail "the broken input left an output"

# Every other output is there; a sample is the tool's own run, byte for byte.
for k in $(seq -f '%03g' 0 199); do
  [ "$k" = 137 ] && continue
  [ -s "out/clip$k.wav" ] && [ -s "out/clip$k.json" ] || fail "clip$k: no output or no summary"
done
for k in 000 001 059 136 138 199; do
  must_run fold "in/clip$k.wav" "alone$k.wav" --quiet
  same "alone$k.wav" "out/clip$k.wav" "clip$k: the batch's output is not the tool's run alone"
done

# The summaries into one file: 199 programmes, each with its loudness.
jq -s '[.[] | {file: .input.path, lufs: .loudness.integratedLufs, peak: .loudness.truePeakDbtp,
              warnings: (.warnings | length)}]' out/*.json >summary.json || fail "jq could not read the summaries"
[ "$(jq length summary.json)" = 199 ] || fail "summary.json holds $(jq length summary.json) programmes"
[ "$(jq '[.[] | select(.lufs == null)] | length' summary.json)" = 0 ] || fail "a summary has no loudness"

# Resume after mending the broken input: only the failed job runs again.
cp in/clip136.wav in/clip137.wav
fold_all --resume-failed
status=$?
[ "$status" = 0 ] || fail "the resumed run exited $status"
[ "$(tail -n +2 jobs.log | wc -l)" = 201 ] || fail "the resumed run did not run just the one job again"
[ -s out/clip137.wav ] || fail "the resumed run left no output for clip137"
finish
