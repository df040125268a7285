#!/usr/bin/env bash
# Rates: which coefficient sets a render takes, and what each route refuses.
. "$(dirname "$0")/lib.sh"
python3 - "$WORK" <<'PY' || die "cannot write the clips"
import math, sys, wavfile
tone = [(0.3 * math.sin(n * 0.05), 0.2 * math.sin(n * 0.011)) for n in range(4800)]
wavfile.write(sys.argv[1] + "/s24_96k.wav", tone, kind="24", rate=96000)
for rate in (8000, 50000, 55000, 250000, 384000, 44100):
    wavfile.write(sys.argv[1] + "/s16_%d.wav" % rate, tone[:800], kind="16", rate=rate)
    wavfile.write(sys.argv[1] + "/s24_%d.wav" % rate, tone[:800], kind="24", rate=rate)
    wavfile.write(sys.argv[1] + "/six_%d.wav" % rate, [f * 3 for f in tone[:800]], kind="16", rate=rate, mask=0x3F)
PY

# One table of rates: the DLL's route (8 and 16-bit) takes every rate as the
# host does, saying when a rate has no set of its own; the float frames and
# fold refuse those rates in one message.
for rate in 8000 50000 55000 250000 384000 44100; do
  must_run render "$WORK/s16_$rate.wav" "$WORK/r.wav" --quiet
  if [ $rate = 44100 ]; then grep -q "no coefficient set" "$WORK/stderr" && fail "$rate Hz: $(cat "$WORK/stderr")"
  else grep -q "no coefficient set is made for $rate Hz: filtered with the 44.1 kHz set, as the DLL" "$WORK/stderr" ||
    fail "a 16-bit render at $rate Hz: $(cat "$WORK/stderr")"; fi
  for job in "render $WORK/s24_$rate.wav $WORK/r.wav" "fold $WORK/six_$rate.wav $WORK/r.wav"; do
    read -r -a argv <<<"$job"
    run "${argv[@]}"; rc=$?
    if [ $rate = 44100 ]; then [ $rc = 0 ] || fail "$job: exit $rc: $(cat "$WORK/stderr")"; continue; fi
    [ $rc = 1 ] && grep -q "no coefficient set for $rate Hz (this takes 10-15, 15-30 and 30-50 kHz" "$WORK/stderr" ||
      fail "$job: exit $rc: $(cat "$WORK/stderr")"
  done
done

# --host-sets: 8 and 16-bit stereo clips at 60 to 200 kHz filtered with the
# DLL's 44.1 kHz set (tests/cli/native_vs_plugin.sh holds them to the DLL's
# bytes); elsewhere it changes nothing.
for clip in stereo16_96k stereo8_88k stereo16 stereo8; do
  must_run render "$FX/$clip.wav" "$WORK/derived.wav" --path "0,0 511,0" --quiet
  must_run render "$FX/$clip.wav" "$WORK/host.wav" --path "0,0 511,0" --host-sets --quiet
  case $clip in
    *k) differ "$WORK/derived.wav" "$WORK/host.wav" "$clip: --host-sets rendered with the derived sets" ;;
    *) same "$WORK/derived.wav" "$WORK/host.wav" "$clip: --host-sets changed a render at a rate of the three classes" ;;
  esac
done
must_run new "$WORK/b.blk" --clip "$FX/stereo16_96k.wav" --path "0,0 511,0"
grep -q "at 96000 Hz render filters with the sets derived for the rate, the DLL with the 44.1 kHz set" "$WORK/stdout" ||
  fail "new does not say which sets a 96 kHz render takes: $(cat "$WORK/stdout")"

# What the DLL cannot render, --host-sets refuses as --plugin does: one line each.
while IFS='|' read -r want args; do
  read -r -a argv <<<"$args"
  run render "${argv[@]}" "$WORK/o.wav" --host-sets; rc=$?
  [ "$rc" = "$want" ] || fail "render $args --host-sets: exit $rc, not $want: $(cat "$WORK/stderr")"
  [ ! -e "$WORK/o.wav" ] || fail "render $args --host-sets left an output"
done <<CASES
1|$WORK/s24_96k.wav
2|$FX/stereo16_96k.wav --network wideband
CASES
finish
