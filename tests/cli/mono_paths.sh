#!/usr/bin/env bash
# A mono clip is encoded as its stereo twin (both channels the mono samples),
# said in the summary; --mono-passthrough keeps the host's pass-through; the
# warnings that nothing was encoded or an input was ignored survive --quiet.
# Long typed paths are resampled over their whole length, a BOM is skipped,
# keyframe times are the tool's own and survive later setting options.
. "$(dirname "$0")/lib.sh"

for w in 16 8; do
  must_run render "$FX/mono$w.wav" "$WORK/m$w.wav" --path "0,0 511,0 255,255"
  grep -q "mono clip was encoded as the two equal channels" "$WORK/stdout" || fail "mono$w: the summary does not say so"
  must_run render "$FX/mono${w}_twin.wav" "$WORK/t$w.wav" --path "0,0 511,0 255,255" --quiet
  same "$WORK/t$w.wav" "$WORK/m$w.wav" "mono$w: not rendered as its stereo twin"
  run render "$FX/mono$w.wav" "$WORK/p$w.wav" --mono-passthrough --quiet
  same "$FX/mono$w.wav" "$WORK/p$w.wav" "mono$w --mono-passthrough changed the audio"
  grep -q "nothing is encoded" "$WORK/stderr" || fail "mono$w --mono-passthrough --quiet: no warning"
done
run render "$FX/stereo8.wav" "$WORK/r8.wav" --input right --quiet
grep -q "left channel; the input choice right is ignored" "$WORK/stderr" || fail "8-bit --input right --quiet: no warning"
must_run new "$WORK/bypass.blk" --bypass --quiet
run render "$FX/stereo16.wav" "$WORK/by.wav" --settings "$WORK/bypass.blk" --quiet
grep -q "bypass is on: the audio passes through, nothing is encoded" "$WORK/stderr" || fail "a bypassed block under --quiet: no warning"
run render "$FX/stereo16.wav" "$WORK/r16.wav" --input right --quiet
grep -q "ignored" "$WORK/stderr" && fail "16-bit --input right: $(cat "$WORK/stderr")"

# Every road takes a mono clip as its stereo twin, and the summary says so:
# 24-bit, float, the wideband network, and the high rates, whose own sets
# the twin gets (the DLL's 44.1 kHz set only with --host-sets, for both).
python3 - "$WORK" <<'PY' || die "cannot write the mono clips"
import random, sys, wavfile
random.seed(26)
noise = [random.uniform(-0.5, 0.5) for _ in range(9600)]
for kind, rate in (("16", 96000), ("8", 96000), ("16", 192000), ("24", 48000), ("float", 48000), ("16", 48000)):
    name = "%s/m%s_%d" % (sys.argv[1], kind, rate)
    wavfile.write(name + ".wav", [(v,) for v in noise], kind=kind, rate=rate)
    wavfile.write(name + "_twin.wav", [(v, v) for v in noise], kind=kind, rate=rate)
PY
while read -r clip opt; do
  read -r -a extra <<<"$opt"
  must_run render "$WORK/$clip.wav" "$WORK/mono.wav" --path "0,0 511,255" "${extra[@]}"
  grep -qE "^wrote $WORK/mono.wav: [0-9.]+ s of [0-9a-z -]+ stereo at" "$WORK/stdout" || fail "$clip $opt: not said stereo: $(cat "$WORK/stdout")"
  grep -q "mono clip was encoded as the two equal channels" "$WORK/stdout" || fail "$clip $opt: the summary does not say so"
  must_run render "$WORK/${clip}_twin.wav" "$WORK/twin.wav" --path "0,0 511,255" "${extra[@]}" --quiet
  same "$WORK/twin.wav" "$WORK/mono.wav" "$clip $opt: not rendered as its stereo twin"
done <<'CASES'
m16_96000
m8_96000
m16_192000
m24_48000
mfloat_48000
m16_48000 --network wideband
m16_96000 --host-sets
CASES
must_run render "$WORK/m16_96000.wav" "$WORK/hostsets.wav" --host-sets --quiet
must_run render "$WORK/m16_96000.wav" "$WORK/ownsets.wav" --quiet
differ "$WORK/hostsets.wav" "$WORK/ownsets.wav" "a 96 kHz mono clip took the 44.1 kHz set without --host-sets"

# One rule for mono: automation walks a mono clip's path as render lays it out,
# over the clip's stereo twin, and warns of nothing; the script drives the mono
# panner (ffmpeg would feed the stereo one its own upmix, 3 dB down).
for w in 16 8; do
  must_run automation --path "0,0 511,0 255,255" --clip "$FX/mono$w.wav" --sendcmd "$WORK/mono.cmd"
  [ -s "$WORK/stderr" ] && fail "automation of mono$w warned: $(cat "$WORK/stderr")"
  must_run automation --path "0,0 511,0 255,255" --clip "$FX/mono${w}_twin.wav" --sendcmd "$WORK/twin.cmd"
  grep -q '^# .*LV2 urn:corvantine:pan-mono)' "$WORK/mono.cmd" || fail "automation of mono$w: not for the mono panner"
  grep -q '^# .*LV2 urn:corvantine:pan)' "$WORK/twin.cmd" || fail "automation of mono${w}_twin: not for the panner"
  # The positions the two walk are the same, line for line after the controls' first line.
  same <(tail -n +3 "$WORK/mono.cmd") <(tail -n +3 "$WORK/twin.cmd") "automation of mono$w: not the path render walks"
done

# 5000 and 100000 points: the last entry before the ending ones is the path's last point.
for n in 5000 100000; do
  python3 -c "import sys; n=int(sys.argv[1]); print('\n'.join('%d,%d' % (i * 511 // (n - 1), (i * 7) % 256) for i in range(n)))" \
    "$n" >"$WORK/p$n.path"
  last=$(tail -1 "$WORK/p$n.path")
  for mode in "" --held-points; do
    must_run new "$WORK/p$n.blk" --clip "$FX/stereo16.wav" --path-file "$WORK/p$n.path" $mode --quiet
    must_run show "$WORK/p$n.blk" --json
    python3 - "$WORK/stdout" "$last" <<'PY' || fail "$n points $mode: not resampled over the whole path"
import json, sys
b = json.load(open(sys.argv[1]))
x, y = map(int, sys.argv[2].split(","))
run = [e for e in b["path"] if e["time"] != 0]
assert (run[-1]["x"], run[-1]["y"]) == (x, y), run[-1]
assert len(run) == 1100, len(run)
PY
  done
done
# A path file saved with a UTF-8 byte order mark.
printf '\xef\xbb\xbf0,0\n511,0\n' >"$WORK/bom.path"
must_run new "$WORK/bom.blk" --clip "$FX/stereo16.wav" --path-file "$WORK/bom.path" --quiet
printf '\xef\xbb\xbf0s 0,0\n0.25s 511,0 # the right\n' >"$WORK/bom.keys"
must_run new "$WORK/keys.blk" --clip "$FX/stereo16.wav" --keyframes-file "$WORK/bom.keys" --quiet

# Keyframe times are frames at the clip's rate; a later setting option keeps them.
must_run show "$WORK/keys.blk" --json
python3 - "$WORK/stdout" <<'PY' || fail "keyframes: the entries' times are not the keyframes'"
import json, sys
run = [e for e in json.load(open(sys.argv[1]))["path"] if e["time"] != 0]
assert run[0]["x"] == 0 and run[-1]["time"] == 11025 and abs(run[-1]["x"] - 511) < 2, (run[0], run[-1])
PY
cp "$WORK/stdout" "$WORK/keys.json"
must_run new "$WORK/keys2.blk" --clip "$FX/stereo16.wav" --keyframes-file "$WORK/bom.keys" --quiet
must_run render "$FX/stereo16.wav" "$WORK/k.wav" --settings "$WORK/keys.blk" --levels 0,0,0,-3,0,0 \
  --save-settings "$WORK/keys-after.blk"
grep -q "times of its own (keyframes): they are kept" "$WORK/stderr" || fail "no word that the times are kept"
must_run show "$WORK/keys-after.blk" --json
python3 - "$WORK/keys.json" "$WORK/stdout" <<'PY' || fail "a later setting option re-spaced the keyframes"
import json, sys
a, b = (json.load(open(f))["path"] for f in sys.argv[1:])
assert [(e["x"], e["y"], e["time"]) for e in a] == [(e["x"], e["y"], e["time"]) for e in b]
PY
# Keyframes that go back, and keyframes with delays, are refused.
run new "$WORK/x.blk" --clip "$FX/stereo16.wav" --keyframes "1s 0,0; 0.5s 511,0"
[ $? = 2 ] && grep -q "goes back in time" "$WORK/stderr" || fail "keyframes back in time: $(cat "$WORK/stderr")"
run new "$WORK/x.blk" --clip "$FX/stereo16.wav" --keyframes "0s 0,0; 1s 511,0" --start-delay 100
[ $? = 2 ] || fail "keyframes with a start delay were taken"
finish
