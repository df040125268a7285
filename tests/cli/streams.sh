#!/usr/bin/env bash
# Clips stream: from a pipe of unknown length, to a pipe with its sizes stated,
# RF64 read, the host's length limit checked from the header before any work,
# and a long clip rendered in constant memory.
. "$(dirname "$0")/lib.sh"
IN=$FX/stereo16.wav
must_run render "$IN" "$WORK/ref.wav" --path "0,0 511,0" --quiet
native=1; [[ ${TOOL[0]} == *wine* ]] && native=0

# ffmpeg's WAV to a pipe says 0xFFFFFFFF for both sizes: read to its end, with
# and without a path to lay out (which needs the length first).
ffmpeg -v error -i "$IN" -f wav - >"$WORK/unknown.wav" || die "ffmpeg failed"
[ "$(od -An -tx4 -j4 -N4 "$WORK/unknown.wav" | tr -d ' ')" = ffffffff ] || die "ffmpeg wrote sizes: the test proves nothing"
"${TOOL[@]}" render - "$WORK/from-pipe.wav" --path "0,0 511,0" --quiet <"$WORK/unknown.wav" || fail "render from a pipe exited $?"
same "$WORK/ref.wav" "$WORK/from-pipe.wav" "a WAV of unknown length rendered differently"
cat "$WORK/unknown.wav" | "${TOOL[@]}" render - "$WORK/copy.wav" --quiet || fail "unknown length without a path exited $?"
must_run render "$IN" "$WORK/copy-ref.wav" --quiet
same "$WORK/copy-ref.wav" "$WORK/copy.wav" "a streamed WAV of unknown length"
if [ $native = 1 ]; then
  ffmpeg -v error -i "$IN" -f wav - | "${TOOL[@]}" render /dev/stdin "$WORK/stdin.wav" --path "0,0 511,0" --quiet ||
    fail "render /dev/stdin exited $?"
  same "$WORK/ref.wav" "$WORK/stdin.wav" "render /dev/stdin from ffmpeg"
fi

# To a pipe: the sizes are known in advance and written.
"${TOOL[@]}" render "$IN" - --path "0,0 511,0" --quiet | cat >"$WORK/to-pipe.wav"
same "$WORK/ref.wav" "$WORK/to-pipe.wav" "the WAV written to a pipe"

# RF64 as ffmpeg writes it.
ffmpeg -v error -y -i "$IN" -rf64 always "$WORK/rf64.wav" || die "ffmpeg failed"
[ "$(head -c 4 "$WORK/rf64.wav")" = RF64 ] || die "ffmpeg wrote no RF64"
must_run render "$WORK/rf64.wav" "$WORK/rf64-out.wav" --path "0,0 511,0" --quiet
same "$WORK/ref.wav" "$WORK/rf64-out.wav" "RF64 rendered differently"

# Past the host's limit: a sparse file whose data chunk says 2147660048 bytes,
# refused at once, naming the limit, with no output. A mono clip counts its
# stereo bytes: 1073741828 mono bytes are past it too.
for c in "2:2147660048" "1:1073741828"; do
  python3 - "$WORK/huge.wav" "${c%%:*}" "${c##*:}" <<'PY'
import sys, wavfile
ch, n = int(sys.argv[2]), int(sys.argv[3])
with open(sys.argv[1], "wb") as f:
    f.write(wavfile.header(ch, 44100, 16, n))
    f.truncate(44 + n)
PY
  start=$(date +%s%N)
  run render "$WORK/huge.wav" "$WORK/huge-out.wav"; rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$rc" = 1 ] || fail "a clip past the limit exited $rc"
  grep -q "536870911 frames of 16-bit stereo" "$WORK/stderr" || fail "the limit is not named: $(cat "$WORK/stderr")"
  # Both lengths to a tenth of a second, so they read apart.
  grep -qE "frames \([0-9] h [0-9]{2} min [0-9]{2}\.[0-9] s\), longer than a clip can be" "$WORK/stderr" ||
    fail "the lengths are not exact: $(cat "$WORK/stderr")"
  [ ! -e "$WORK/huge-out.wav" ] || fail "a refused clip left an output"
  echo "refused a ${c##*:}-byte clip in $ms ms"
  rm -f "$WORK/huge.wav"
done

# 24-bit and float clips stream through the float frames the same way: '-' in
# and out (a known length, and ffmpeg's unknown one, spooled for the path's
# layout or streamed without a path) gives the file-to-file render's bytes.
for codec in pcm_s24le pcm_f32le; do
  ffmpeg -v error -i "$IN" -c:a $codec "$WORK/$codec.wav" || die "ffmpeg failed"
  ffmpeg -v error -i "$IN" -c:a $codec -f wav - >"$WORK/$codec-unknown.wav" || die "ffmpeg failed"
  for path in "0,0 511,0 255,255" ""; do
    opts=(--quiet); [ -n "$path" ] && opts+=(--path "$path")
    must_run render "$WORK/$codec.wav" "$WORK/float-ref.wav" "${opts[@]}"
    for src in "$codec" "$codec-unknown"; do
      "${TOOL[@]}" render - - "${opts[@]}" <"$WORK/$src.wav" | cat >"$WORK/float-pipe.wav" || fail "$src through pipes exited non-zero"
      same "$WORK/float-ref.wav" "$WORK/float-pipe.wav" "$src ${path:+along a path }through '-' in and out differs from the file's render"
    done
  done
done

# Constant memory: ten minutes (106 MB) peak well under 64 MB.
if [ $native = 1 ] && [ -x /usr/bin/time ]; then
  ffmpeg -v error -f lavfi -i "sine=f=300:d=600" -ac 2 -ar 44100 -c:a pcm_s16le "$WORK/ten.wav" || die "ffmpeg failed"
  /usr/bin/time -v "${TOOL[@]}" render "$WORK/ten.wav" "$WORK/ten-out.wav" --path "0,0 511,0" --quiet 2>"$WORK/time.txt" ||
    fail "ten minutes: exited non-zero"
  kb=$(awk -F: '/Maximum resident/ {print $2+0}' "$WORK/time.txt")
  echo "ten minutes: peak $kb kB"
  [ "$kb" -lt 65536 ] || fail "ten minutes peaked at $kb kB"
  rm -f "$WORK/ten.wav" "$WORK/ten-out.wav"
  # The float frames too: ten minutes of 24-bit (173 MB).
  ffmpeg -v error -f lavfi -i "sine=f=300:d=600" -ac 2 -ar 48000 -c:a pcm_s24le "$WORK/ten24.wav" || die "ffmpeg failed"
  /usr/bin/time -v "${TOOL[@]}" render - "$WORK/ten24-out.wav" --path "0,0 511,0" --quiet <"$WORK/ten24.wav" 2>"$WORK/time.txt" ||
    fail "ten minutes of 24-bit: exited non-zero"
  kb=$(awk -F: '/Maximum resident/ {print $2+0}' "$WORK/time.txt")
  echo "ten minutes of 24-bit: peak $kb kB"
  [ "$kb" -lt 65536 ] || fail "ten minutes of 24-bit peaked at $kb kB"
  rm -f "$WORK/ten24.wav" "$WORK/ten24-out.wav"
fi
finish
