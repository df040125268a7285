#!/usr/bin/env bash
# decode --headphones: the decoded speakers heard through the measured set into
# a stereo float file in time with the encode: a source panned from left to
# right is heard in the left ear, then the right; standard input and output
# give the same bytes; a set that cannot be read is one line, exit 1 and no
# output; --sofa without --headphones is a usage error.
. "$(dirname "$0")/lib.sh"

[ -r /usr/share/libmysofa/default.sofa ] || { echo "skipped: no measured set"; exit 0; }
sox -R -n -r 48000 -b 16 -c 1 "$WORK/noise.wav" synth 3 pinknoise gain -6 || die "sox"
must_run render "$WORK/noise.wav" "$WORK/ltrt.wav" --path "0,0 511,0" --quiet
must_run decode "$WORK/ltrt.wav" "$WORK/ears.wav" --headphones
grep -q "stereo for headphones at 48000 Hz: the active decode's 5.1 .* heard through /usr/share/libmysofa/default.sofa; steered" \
  "$WORK/stdout" || fail "decode --headphones: the summary: $(cat "$WORK/stdout")"
python3 - "$WORK/ears.wav" <<'PY' || fail "decode --headphones: not a left-then-right stereo file of the clip's length"
import math, sys, wavfile
kind, channels, rate, mask, frames = wavfile.read(sys.argv[1])
assert (kind, channels, rate) == ("float", 2, 48000), (kind, channels, rate)
n = len(frames)
assert n == 3 * 48000, n
# Heard through the first difference (+6 dB an octave): pink noise's power lies
# in the bass, which a head hardly shadows.
def db(ch, a, b):
    return 10 * math.log10(sum((f[ch] - g[ch]) ** 2 for f, g in zip(frames[a + 1:b], frames[a:b])) + 1e-30)
first, last = (0, n // 10), (9 * n // 10, n)  # the source within 50 of either end
assert db(0, *first) - db(1, *first) >= 6, (db(0, *first), db(1, *first))
assert db(1, *last) - db(0, *last) >= 6, (db(0, *last), db(1, *last))
PY

# Standard input and output: the same bytes.
"${TOOL[@]}" decode - - --headphones --quiet <"$WORK/ltrt.wav" >"$WORK/piped.wav" 2>"$WORK/stderr" ||
  fail "decode - - --headphones: $(cat "$WORK/stderr")"
same "$WORK/ears.wav" "$WORK/piped.wav" "decode --headphones through pipes gives other bytes"

# Sets that cannot be read: one line naming the file, exit 1, nothing written.
echo "not a set" >"$WORK/bad.sofa"
for set in "$WORK/missing.sofa" "$WORK/bad.sofa" "$WORK"; do
  run decode "$WORK/ltrt.wav" "$WORK/no.wav" --headphones --sofa "$set"
  status=$?
  [ $status = 1 ] || fail "--sofa $set: exit $status"
  [ "$(wc -l <"$WORK/stderr")" = 1 ] && grep -q "$set: cannot read the head-related responses" "$WORK/stderr" ||
    fail "--sofa $set: $(cat "$WORK/stderr")"
  [ ! -e "$WORK/no.wav" ] || fail "--sofa $set left an output"
done
run decode "$WORK/ltrt.wav" "$WORK/no.wav" --sofa "$WORK/bad.sofa"
[ $? = 2 ] || fail "--sofa without --headphones is not a usage error"
finish
