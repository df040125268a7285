#!/usr/bin/env bash
# Every bad input gets one line on stderr naming the file and the problem, a
# non-zero exit, and no file: nothing new in the output folder, no temporary
# left behind, and an older output untouched.
. "$(dirname "$0")/lib.sh"

out=$WORK/out
mkdir -p "$out"
printf 'x' >"$WORK/short.blk"
head -c 16385 /dev/zero >"$WORK/long.blk"
printf '0,0 600,10\n' >"$WORK/range.path"
printf '0,0\n# a comment\n10;20\n' >"$WORK/garbled.path"
cp "$FX/stereo16.wav" "$WORK/in.wav"
ln -s "$WORK/in.wav" "$WORK/link.wav"
mkdir -p "$WORK/locked" && chmod 555 "$WORK/locked"

# Each case: the file the message must name | what it must say | the arguments.
cases=(
  "text.wav|not a WAV file|render $FX/text.wav $out/o.wav"
  "empty.wav|not a WAV file|render $FX/empty.wav $out/o.wav"
  "fmt_size_lies.wav|truncated: chunk 'fmt '|render $FX/fmt_size_lies.wav $out/o.wav"
  "pcm32.wav|32-bit samples (supported: 8, 16 or 24-bit PCM or 32-bit float, mono or stereo)|render $FX/pcm32.wav $out/o.wav"
  "float64.wav|64-bit float samples (supported:|render $FX/float64.wav $out/o.wav"
  "six_channels.wav|6 channels: fold a surround mix with 'corvantine fold'|render $FX/six_channels.wav $out/o.wav"
  "no_data.wav|no data chunk|render $FX/no_data.wav $out/o.wav"
  "bad_align.wav|block align|render $FX/bad_align.wav $out/o.wav"
  "missing.wav|No such file|render $WORK/missing.wav $out/o.wav"
  "short.blk|16384 bytes, this file has 1|render $FX/stereo16.wav $out/o.wav --settings $WORK/short.blk"
  "long.blk|this file has 16385|show $WORK/long.blk"
  "long.blk|this file has 16385|render $FX/stereo16.wav $out/o.wav --settings $WORK/long.blk --save-settings $out/s.blk"
  "range.path|line 1: '600,10' is out of range|render $FX/stereo16.wav $out/o.wav --path-file $WORK/range.path"
  "garbled.path|line 3: '10;20' is not a point|new $out/n.blk --clip $FX/stereo16.wav --path-file $WORK/garbled.path"
  "stereo16.wav|not a text file (--path-file reads lines of x,y points)|render $FX/stereo16.wav $out/o.wav --path-file $FX/stereo16.wav"
  "in.wav|the same file as the input|render $WORK/in.wav $WORK/in.wav"
  "in.wav|the same file as the input|render $WORK/in.wav $WORK/out/../in.wav"
  "link.wav|the same file as the input|render $WORK/in.wav $WORK/link.wav"
  "in.wav|the same file as the input|render $WORK/in.wav $out/o.wav --save-settings $WORK/link.wav"
  "nowhere/o.wav|cannot write|render $FX/stereo16.wav $WORK/nowhere/o.wav --save-settings $out/s.blk"
  "nowhere/s.blk|cannot write|render $FX/stereo16.wav $out/o.wav --save-settings $WORK/nowhere/s.blk"
  "nowhere/n.blk|cannot write|new $WORK/nowhere/n.blk"
  "adir|cannot write|render $FX/stereo16.wav $WORK/adir"
  "adir|a folder, not a WAV file|render $WORK/adir $out/o.wav"
  "adir|a folder, not a WAV file|decode $WORK/adir $out/o.wav"
  "adir|a folder, not a WAV file|automation --clip $WORK/adir --path 0,0"
)
mkdir -p "$WORK/adir"
# Permissions only bind a user without root's privileges.
[ "$(id -u)" != 0 ] && cases+=("locked/o.wav|Permission denied|render $FX/stereo16.wav $WORK/locked/o.wav")

printf 'old output\n' >"$out/old.wav"
cases+=("text.wav|not a WAV file|render $FX/text.wav $out/old.wav")

for c in "${cases[@]}"; do
  IFS='|' read -r names says args <<<"$c"
  # Words are split on blanks; '~' stands for a blank inside one argument.
  read -r -a argv <<<"$args"
  argv=("${argv[@]//\~/ }")
  before=$(ls -A "$out" | sort)
  run "${argv[@]}"
  rc=$?
  [ "$rc" != 0 ] || fail "$args: exited 0"
  lines=$(wc -l <"$WORK/stderr")
  [ "$lines" = 1 ] || fail "$args: $lines lines on stderr: $(cat "$WORK/stderr")"
  grep -qF -- "$names" "$WORK/stderr" || fail "$args: the message does not name $names: $(cat "$WORK/stderr")"
  grep -qF -- "$says" "$WORK/stderr" || fail "$args: the message does not say '$says': $(cat "$WORK/stderr")"
  [ "$(ls -A "$out" | sort)" = "$before" ] || fail "$args: left files behind: $(ls -A "$out")"
  find "$WORK" -name '*.tmp-*' | grep -q . && fail "$args: left a temporary file"
done
[ "$(cat "$out/old.wav")" = "old output" ] || fail "a failed render clobbered an older output"
same "$WORK/in.wav" "$FX/stereo16.wav" "a refused render touched its input"

# A data chunk cut short (the file, or the RIFF size, says more than there
# is) is read as far as it goes, in every command that reads a clip: a warning
# names how much was missing, under --quiet too, and the audio is what is there.
python3 - "$FX/riff_size_lies.wav" "$WORK/held.wav" <<'PY' || die "cannot write the held part"
import sys, wavfile
raw = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(wavfile.riff([raw[12:36], wavfile.chunk(b"data", raw[44:])]))
PY
for c in "riff_size_lies:1000 bytes missing" "data_size_lies:1048176 bytes missing"; do
  for cmd in "render @ $WORK/cut.wav" "new $WORK/cut.blk --clip @ --path 0,0~511,0" "automation --clip @ --path 0,0~511,0 --sendcmd $WORK/cut.cmd" \
             "decode @ $WORK/cut-dec.wav"; do
    read -r -a argv <<<"${cmd//@/$FX/${c%%:*}.wav}"
    argv=("${argv[@]//\~/ }")
    must_run "${argv[@]}" --quiet
    grep -q "warning: $FX/${c%%:*}.wav: the data chunk says [0-9]* bytes, the file holds [0-9]*: read as far as it goes (${c#*:})" \
      "$WORK/stderr" || fail "${argv[*]}: no warning of what was missing: $(cat "$WORK/stderr")"
  done
done
must_run render "$FX/riff_size_lies.wav" "$WORK/cut.wav" --quiet
must_run render "$WORK/held.wav" "$WORK/held-out.wav" --quiet
same "$WORK/cut.wav" "$WORK/held-out.wav" "a data chunk cut short: not the render of what is there"

# Usage errors exit 2 with the usage text.
run render "$FX/stereo16.wav"; [ $? = 2 ] || fail "render without OUT did not exit 2"
run render "$FX/stereo16.wav" "$out/o.wav" --input middle; [ $? = 2 ] || fail "--input middle did not exit 2"
run render "$FX/stereo16.wav" "$out/o.wav" --levels 0,0,0; [ $? = 2 ] || fail "three levels did not exit 2"
run render "$FX/stereo16.wav" "$out/o.wav" --buffer-bytes 0; [ $? = 2 ] || fail "--buffer-bytes 0 did not exit 2"
run new "$out/n.blk" --path 0,0; [ $? = 2 ] || fail "new --path without --clip did not exit 2"
# Usage errors that name what is wrong with the value as a whole.
while IFS='|' read -r says args; do
  read -r -a argv <<<"$args"
  run "${argv[@]}"
  [ $? = 2 ] && grep -qF -- "$says" "$WORK/stderr" || fail "$args: not '$says': $(cat "$WORK/stderr")"
done <<CASES
--fps '1/0' is not a frame rate|automation --path 0,0 --clip $FX/stereo16.wav --mlt $out/m.txt --fps 1/0
--fps '0' is not a frame rate|automation --path 0,0 --clip $FX/stereo16.wav --mlt $out/m.txt --fps 0
--svg - and --json cannot both go to standard output|analyze $FX/stereo16.wav --svg - --json
--svg - and --json cannot both go to standard output|show $WORK/long.blk --svg - --json
CASES
[ -z "$(ls -A "$out" | grep -v old.wav)" ] || fail "a usage error wrote a file"
chmod 755 "$WORK/locked"
finish
