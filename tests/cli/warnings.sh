#!/usr/bin/env bash
# The two messages of OK are warnings: printed where OK would show them, and the
# job goes on as OK does.
. "$(dirname "$0")/lib.sh"

stereo_msg="warning: Stereo output is required for the Corvantine to operate"
delay_msg="warning: Start and/or End Delay amounts are too large"

# A mono clip kept as the host keeps it: the warning, a path laid out all the same, the audio untouched.
must_run render "$FX/mono16.wav" "$WORK/mono.wav" --mono-passthrough --held-points --path "0,0 511,255" --save-settings "$WORK/mono.blk"
grep -qF "$stereo_msg" "$WORK/stderr" || fail "mono: no stereo warning: $(cat "$WORK/stderr")"
same "$FX/mono16.wav" "$WORK/mono.wav" "mono: the audio changed"
must_run show "$WORK/mono.blk"
grep -qE '^point count +2$' "$WORK/stdout" || fail "mono: the path was not laid out"

# No path and a mono clip: OK has no points to lay out, so no message.
must_run render "$FX/mono8.wav" "$WORK/mono8.wav" --mono-passthrough --levels 0,0,0,-3,0,0
grep -v "nothing is encoded" "$WORK/stderr" | grep -q warning && fail "mono without a path warned: $(cat "$WORK/stderr")"

# Delays longer than the clip (0.5 s): the warning, then the points span the clip.
must_run render "$FX/stereo8.wav" "$WORK/long-delay.wav" --held-points --path "0,0 511,0" --start-delay 600 \
  --save-settings "$WORK/long-delay.blk"
grep -qF "$delay_msg" "$WORK/stderr" || fail "no delay warning: $(cat "$WORK/stderr")"
must_run render "$FX/stereo8.wav" "$WORK/long-delay.wav" --held-points --path "0,0 511,0" --start-delay 600 --quiet
grep -qF "$delay_msg" "$WORK/stderr" || fail "--quiet hid the delay warning"
must_run show "$WORK/long-delay.blk" --entries
grep -qE '^start delay +0 ms$' "$WORK/stdout" || fail "the start delay did not fall back to the path's"
grep -qE '^ +0 +0 +0 +1 ' "$WORK/stdout" || fail "the first point is not due at frame 1"

# Delay text as the dialog reads it, each with a note that survives --quiet
# (the block is not what was asked).
for c in "70000:9999" "-5:0" "abc:0" "1.5:1" "10000:9999"; do
  must_run new "$WORK/d.blk" --start-delay "${c%%:*}" --quiet
  grep -q "start delay" "$WORK/stderr" || fail "delay ${c%%:*} --quiet: no note"
  must_run show "$WORK/d.blk"
  grep -qE "^start delay +${c##*:} ms$" "$WORK/stdout" || fail "delay ${c%%:*} was not stored as ${c##*:}"
done
# A stereo clip is encoded from one channel unless --input both: the summary
# names it, and a warning that survives --quiet says when the other differs
# audibly (their difference more than 60 dB under the encoded one) and by how
# much; one signal dithered apart in its two channels, or a hair quieter in one, is not two sounds.
python3 - "$FX" <<'PY' || die "cannot write the near twins"
import math, random, sys, wavfile
random.seed(11)
tone = [0.5 * math.sin(2 * math.pi * 440 * n / 44100) for n in range(22050)]
lsb = 1 / 32768
wavfile.write(sys.argv[1] + "/dithered.wav", [(v + random.uniform(-lsb, lsb), v + random.uniform(-lsb, lsb)) for v in tone])
wavfile.write(sys.argv[1] + "/quieter.wav", [(v, 0.9995 * v) for v in tone])
wavfile.write(sys.argv[1] + "/softer.wav", [(v, 0.99 * v) for v in tone])
PY
while IFS='|' read -r clip opt said warned; do
  read -r -a extra <<<"$opt"
  must_run render "$FX/$clip.wav" "$WORK/ch.wav" "${extra[@]}"
  if [ -n "$said" ]; then grep -q "$said" "$WORK/stdout" || fail "$clip $opt: the summary does not say '$said': $(cat "$WORK/stdout")"
  else grep -q "channel encoded" "$WORK/stdout" && fail "$clip $opt: $(cat "$WORK/stdout")"; fi
  must_run render "$FX/$clip.wav" "$WORK/ch.wav" "${extra[@]}" --quiet
  if [ -n "$warned" ]; then grep -qE "$warned" "$WORK/stderr" || fail "$clip $opt --quiet: no '$warned': $(cat "$WORK/stderr")"
  else grep -q "differs" "$WORK/stderr" && fail "$clip $opt: $(cat "$WORK/stderr")"; fi
done <<'CASES'
stereo16||, the left channel encoded|the right channel differs from the left \(their difference [-+][0-9.]+ dB against the left's level\) and is not encoded; --input both mixes them
stereo16|--input right|, the right channel encoded|the left channel differs from the right \(their difference [-+][0-9.]+ dB against the right's level\) and is not encoded
stereo16|--input both||
mono16_twin||, the left channel encoded|
dithered||, the left channel encoded|
quieter||, the left channel encoded|
softer||, the left channel encoded|the right channel differs from the left \(their difference -40.0 dB
stereo8|--input both|, the left channel encoded|the right channel differs from the left .* and is not encoded; an 8-bit clip
CASES
# A path and a clip that do not fit: warned, naming both lengths, under --quiet too.
python3 "$HERE/fixtures.py" --long "$WORK/five.wav" 220500   # 5 s; stereo16.wav is 0.5 s
must_run new "$WORK/short.blk" --clip "$FX/stereo16.wav" --path "0,0 511,0" --quiet
must_run new "$WORK/long.blk" --clip "$WORK/five.wav" --path "0,0 511,0" --quiet
while IFS='|' read -r clip want args; do
  IFS='^' read -r -a argv <<<"$args"   # the arguments, '^' between them
  must_run render "$clip" "$WORK/fit.wav" "${argv[@]}" --quiet
  if [ -n "$want" ]; then grep -qE "$want" "$WORK/stderr" || fail "render $args: no '$want': $(cat "$WORK/stderr")"
  else grep -q " s long" "$WORK/stderr" && fail "render $args: $(cat "$WORK/stderr")"; fi
done <<CASES
$WORK/five.wav|short.blk: the path was laid out for a clip of 0\.[0-9]+ s, the clip is 5\.000 s long: the path ends at|--settings^$WORK/short.blk
$FX/stereo16.wav|long.blk: the path \(laid out for another clip\) runs to 4\.9[0-9]+ s, the clip is 0\.500 s long|--settings^$WORK/long.blk
$FX/stereo16.wav|the keyframes' path runs to 100\.000 s, the clip is 0\.500 s long|--keyframes^0s 0,0; 100s 511,0
$FX/stereo16.wav||--keyframes^0s 0,0; 0.3s 511,0
$WORK/five.wav||--settings^$WORK/long.blk
$WORK/five.wav||--settings^$WORK/short.blk^--levels^0,0,0,-1,0,0
$WORK/five.wav||--path^0,0
$WORK/five.wav||--path^300,100 300,100^--start-delay^200
$WORK/five.wav||--path^300,100^--layout^5.1
$WORK/five.wav||--path^300,100^--save-settings^$WORK/held.blk
$WORK/five.wav||--settings^$WORK/held.blk^--input^both
CASES
# A held position has no length to fit, in the commands that lay a path out too.
for c in "new $WORK/held2.blk --clip $WORK/five.wav --path 0,0" \
         "automation --path 300,100 --clip $WORK/five.wav --sendcmd $WORK/held.cmd"; do
  read -r -a argv <<<"$c"
  must_run "${argv[@]}" --quiet
  grep -q " s long" "$WORK/stderr" && fail "$c: $(cat "$WORK/stderr")"
done
finish
