#!/usr/bin/env bash
# The shell's conventions: --version, --help for the tool and each command,
# "--", a bad value in one line with where to read more (exit 2), show doing
# every output asked for, a 16384-byte file of no known layout refused, and
# clipped samples counted in the summary.
. "$(dirname "$0")/lib.sh"
IN=$FX/stereo16.wav

must_run --version
grep -qE '^corvantine [0-9]' "$WORK/stdout" || fail "--version: $(cat "$WORK/stdout")"
grep -q 'MIT licence' "$WORK/stdout" || fail "--version names no licence: $(cat "$WORK/stdout")"
must_run --help
# Every command of the command table (cli/command_table.cpp), read from its
# entries, so a command added there is held here too.
mapfile -t COMMANDS < <(sed -n '/^const std::vector<CommandInfo> kCommands = {/,/^};/p' "$HERE/../../cli/command_table.cpp" |
                        grep -oE '^    \{"[a-z]+", "' | cut -d'"' -f2 | sort -u)
[ "${#COMMANDS[@]}" -ge 8 ] || die "the command table's commands not read from cli/command_table.cpp: ${COMMANDS[*]}"
for c in "${COMMANDS[@]}"; do
  grep -qE "^  $c " "$WORK/stdout" || fail "--help does not list $c"
done
for c in "${COMMANDS[@]}"; do
  must_run "$c" --help
  grep -q "^usage: corvantine $c" "$WORK/stdout" || fail "$c --help: $(head -1 "$WORK/stdout")"
done
grep -q -- "--keyframes" <("${TOOL[@]}" render --help) || fail "render --help does not tell of --keyframes"

# "--" ends the options: a file whose name starts with '-'.
cp "$IN" "$WORK/-in.wav"
(cd "$WORK" && "${TOOL[@]}" render --quiet -- -in.wav -out.wav) || fail "render -- -in.wav -out.wav failed"
same "$IN" "$WORK/-in.wav" "render -- changed its input"
[ -s "$WORK/-out.wav" ] || fail "-- did not end the options"

# Bad values: one line, then where to read more; exit 2. A typed path or
# keyframes is a value too ('~' stands for a blank inside one argument).
for args in "render $IN $WORK/o.wav --input middle" "render $IN $WORK/o.wav --levels 1" \
            "render $IN $WORK/o.wav --buffer-bytes 0" "render $IN" "frobnicate" "show" \
            "render $IN $WORK/o.wav --bogus" "render $IN $WORK/o.wav --path 512,0" \
            "render $IN $WORK/o.wav --path 0,0~511,256" "render $IN $WORK/o.wav --path 1,2,3" \
            "render $IN $WORK/o.wav --path ~" "render $IN $WORK/o.wav --keyframes 1s~0,0;~0.5s~511,0" \
            "render $IN $WORK/o.wav $WORK/extra.wav" "automation --path 0,0 --clip $IN --fps 0.0"; do
  read -r -a argv <<<"$args"
  argv=("${argv[@]//\~/ }")
  run "${argv[@]}"; rc=$?
  [ "$rc" = 2 ] || fail "$args: exit $rc"
  [ "$(wc -l <"$WORK/stderr")" = 2 ] || fail "$args: $(wc -l <"$WORK/stderr") lines: $(cat "$WORK/stderr")"
  grep -q "Try 'corvantine --help'" "$WORK/stderr" || fail "$args: no pointer to --help"
done
grep -q "'$WORK/extra.wav' is one word too many" <("${TOOL[@]}" render "$IN" "$WORK/o.wav" "$WORK/extra.wav" 2>&1) ||
  fail "render with three files does not name the third"


# show: the picture and the JSON, and a line saying what was written.
must_run new "$WORK/b.blk" --clip "$IN" --path "0,0 511,0"
must_run show "$WORK/b.blk" --svg "$WORK/b.svg" --json
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$WORK/stdout" || fail "show --svg --json gave no JSON"
grep -q "<svg" "$WORK/b.svg" || fail "show --svg --json wrote no picture"
grep -q "wrote $WORK/b.svg" "$WORK/stderr" || fail "show did not say what it wrote: $(cat "$WORK/stderr")"

# '-' wherever a file is read; standard input feeds one input only, and --svg -
# cannot share standard output with --json.
must_run show - <"$WORK/b.blk"
grep -q "^point count" "$WORK/stdout" || fail "show -: $(head -3 "$WORK/stdout")"
must_run render "$IN" "$WORK/from-file.wav" --settings "$WORK/b.blk" --quiet
run render "$IN" "$WORK/from-stdin.wav" --settings - --quiet <"$WORK/b.blk" || fail "--settings -: $(cat "$WORK/stderr")"
same "$WORK/from-file.wav" "$WORK/from-stdin.wav" "--settings - rendered differently"
printf '0,0 511,0\n' >"$WORK/p.txt"
printf '0s 0,0; 0.3s 511,0\n' >"$WORK/k.txt"
for opt in --path-file --keyframes-file; do
  f=$WORK/p.txt; [ $opt = --keyframes-file ] && f=$WORK/k.txt
  must_run render "$IN" "$WORK/from-file.wav" $opt "$f" --quiet
  run render "$IN" "$WORK/from-stdin.wav" $opt - --quiet <"$f" || fail "$opt -: $(cat "$WORK/stderr")"
  same "$WORK/from-file.wav" "$WORK/from-stdin.wav" "$opt - rendered differently"
done
while IFS='|' read -r args; do
  read -r -a argv <<<"$args"
  run "${argv[@]}" <"$WORK/b.blk"; rc=$?
  [ $rc = 2 ] && grep -q "Try 'corvantine" "$WORK/stderr" || fail "$args: exit $rc: $(cat "$WORK/stderr")"
done <<CASES
render - $WORK/o.wav --settings -
render - $WORK/o.wav --path-file -
new - --clip - --path-file -
automation - --clip -
show $WORK/b.blk --svg - --json
CASES

# 16384 bytes of no known layout are not a block; layouts 10 and 11 are.
head -c 16384 /dev/urandom >"$WORK/random.blk"
printf '\x07\x00' | dd of="$WORK/random.blk" bs=1 seek=152 conv=notrunc 2>/dev/null
run render "$IN" "$WORK/r.wav" --settings "$WORK/random.blk"
[ $? = 1 ] && grep -q "not a settings block" "$WORK/stderr" || fail "random bytes rendered as a block: $(cat "$WORK/stderr")"
run show "$WORK/random.blk"
[ $? = 1 ] || fail "show took random bytes for a block"
cp "$WORK/b.blk" "$WORK/v10.blk" && printf '\x0a\x00' | dd of="$WORK/v10.blk" bs=1 seek=152 conv=notrunc 2>/dev/null
must_run render "$IN" "$WORK/v10.wav" --settings "$WORK/v10.blk" --quiet

# Output beyond full scale is not what was asked: one warning for every
# command and road, naming the output and the count, that survives --quiet
# (clipped in an integer output, kept in a float one); a plain render says nothing.
python3 - "$WORK" <<'PY' || die "cannot write the squares"
import sys, wavfile
square = [(1.0, 1.0) if (n // 50) % 2 else (-1.0, -1.0) for n in range(4400)]
wavfile.write(sys.argv[1] + "/square24.wav", [(min(v, 8388607 / 8388608),) * 2 for v, _ in square], kind="24")
wavfile.write(sys.argv[1] + "/squaref.wav", square, kind="float")
wavfile.write(sys.argv[1] + "/square51.wav", [(v * 0.99,) * 6 for v, _ in square], kind="24")
PY
while IFS='|' read -r want args; do
  IFS='^' read -r -a argv <<<"$args"
  run "${argv[@]}" --quiet
  [ -s "$WORK/stdout" ] && fail "$args --quiet printed: $(cat "$WORK/stdout")"
  if [ -n "$want" ]; then grep -qE "warning: $WORK/sq.wav: $want" "$WORK/stderr" || fail "$args: no '$want': $(cat "$WORK/stderr")"
  else grep -q "full scale" "$WORK/stderr" && fail "$args: $(cat "$WORK/stderr")"; fi
done <<CASES
[0-9]+ samples beyond full scale, clipped in the output|render^$FX/square16.wav^$WORK/sq.wav^--levels^3,3,3,3,3,3
[0-9]+ samples beyond full scale \(peak \+[0-9.]+ dBFS\), clipped in the output|render^$WORK/square24.wav^$WORK/sq.wav^--levels^3,3,3,3,3,3
[0-9]+ samples beyond full scale \(peak \+[0-9.]+ dBFS\), kept in the float output|render^$WORK/squaref.wav^$WORK/sq.wav^--levels^3,3,3,3,3,3
[0-9]+ samples beyond full scale, clipped in the output|render^$WORK/square24.wav^$WORK/sq.wav^--layout^4.0^--input^both^--levels^3,3,3,3,3,3
[0-9]+ samples beyond full scale \(peak \+[0-9.]+ dBFS\), clipped in the output; try --trim -[0-9]+|fold^$WORK/square51.wav^$WORK/sq.wav
|render^$FX/stereo16.wav^$WORK/sq.wav
CASES

# The smaller conveniences: video time codes and NTSC frame rates, --quiet for
# every command that prints a summary, exact lengths in the limit's message,
# and --lfe on a mix without one.
must_run render "$IN" "$WORK/lt.wav" --path "0,0 511,0" --save-settings "$WORK/lt.blk" --quiet
python3 -c 'import sys, wavfile; wavfile.write(sys.argv[1], [(0.1, 0.2, 0.3, 0.4)] * 100)' "$WORK/quad.wav"
run fold "$WORK/quad.wav" "$WORK/q.wav" --lfe --quiet
grep -q "the layout quad has no LFE channel" "$WORK/stderr" || fail "fold --lfe of quad: $(cat "$WORK/stderr")"
must_run render "$IN" "$WORK/tc.wav" --keyframes "00:00:00 0,0; 00:00:00.3 511,0" --quiet
must_run render "$IN" "$WORK/s.wav" --keyframes "0s 0,0; 0.3s 511,0" --quiet
same "$WORK/s.wav" "$WORK/tc.wav" "keyframes at 00:00:00.3 are not those at 0.3s"
# The script says which plug-in it drives (its commands name that one's ports).
while IFS='|' read -r want args; do
  read -r -a argv <<<"$args"
  must_run automation --path "0,0 511,0" --clip "$IN" --sendcmd - "${argv[@]}"
  head -1 "$WORK/stdout" | grep -qF "# corvantine automation for $want:" || fail "automation $args: $(head -1 "$WORK/stdout")"
done <<'CASES'
Corvantine surround panner (LV2 urn:corvantine:pan)|
Corvantine surround panner (LADSPA corvantine_pan)|--target ladspa
Corvantine 7.1 panner (mono in) (LADSPA corvantine_pan_71)|--target ladspa --layout 7.1
CASES
must_run automation --path "0,0 511,0" --clip "$IN" --mlt "$WORK/ntsc.txt" --fps 29.97
must_run automation --path "0,0 511,0" --clip "$IN" --mlt "$WORK/ntsc2.txt" --fps 30000/1001
same "$WORK/ntsc.txt" "$WORK/ntsc2.txt" "--fps 29.97 is not 30000/1001"
for c in "show $WORK/b.blk --svg $WORK/q.svg" "analyze $WORK/lt.wav" "automation $WORK/lt.blk --clip $IN --sendcmd $WORK/q.cmd"; do
  read -r -a argv <<<"$c"
  must_run "${argv[@]}" --quiet
  [ -s "$WORK/stdout" ] || [ -s "$WORK/stderr" ] && fail "$c --quiet printed: $(cat "$WORK/stdout" "$WORK/stderr")"
done
finish
