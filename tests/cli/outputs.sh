#!/usr/bin/env bash
# Outputs are never destroyed: a regular file is replaced whole with its mode
# kept, a link's target is replaced and the link kept, devices, FIFOs and
# standard output are written directly, a terminal is refused, and a signal
# during the write leaves no temporary behind.
. "$(dirname "$0")/lib.sh"
IN=$FX/stereo16.wav
must_run render "$IN" "$WORK/ref.wav" --quiet
native=1; [[ ${TOOL[0]} == *wine* ]] && native=0

# Standard output full: every command that prints says so and exits non-zero,
# whether it prints text, a summary or data (the data's own output is a file).
must_run render "$IN" "$WORK/lt.wav" --path "0,0 511,0" --save-settings "$WORK/lt.blk" --quiet
while read -r -a argv; do
  "${TOOL[@]}" "${argv[@]}" >/dev/full 2>"$WORK/stderr"; rc=$?
  [ "$rc" != 0 ] || fail "${argv[*]} > /dev/full: exit 0"
  grep -q "standard output\|-: cannot write" "$WORK/stderr" || fail "${argv[*]} > /dev/full: $(head -c 300 "$WORK/stderr")"
done <<CASES
--help
--version
render --help
render $IN $WORK/o.wav
render $IN -
new $WORK/n.blk
new -
show $WORK/lt.blk
show $WORK/lt.blk --json
show $WORK/lt.blk --svg -
analyze $WORK/lt.wav --json
analyze $WORK/lt.wav --settings $WORK/lt.blk
automation $WORK/lt.blk --clip $IN
automation $WORK/lt.blk --clip $IN --mlt $WORK/keys.txt --sendcmd $WORK/x.cmd
decode $WORK/lt.wav $WORK/q.wav
CASES

# A block to standard output is the block alone, 16384 bytes: the summary goes to stderr.
"${TOOL[@]}" new - --path "0,0 511,0" --clip "$IN" >"$WORK/piped.blk" 2>"$WORK/stderr" || fail "new - exited $?"
[ "$(stat -c %s "$WORK/piped.blk")" = 16384 ] || fail "new - wrote $(stat -c %s "$WORK/piped.blk") bytes"
grep -q "wrote -" "$WORK/stderr" || fail "new -: the summary is not on stderr: $(cat "$WORK/stderr")"
must_run show "$WORK/piped.blk"

# Names beyond ASCII: the file gets its name, and the messages print it as given (UTF-8).
name="$WORK/élan-日本.wav"
must_run render "$IN" "$name"
same "$WORK/ref.wav" "$name" "the output named élan-日本.wav"
grep -qF "wrote $name:" "$WORK/stdout" || fail "the summary garbles a non-ASCII name: $(cat "$WORK/stdout")"
run render "$WORK/nicht-da-ü.wav" "$WORK/o.wav"
grep -qF "$WORK/nicht-da-ü.wav" "$WORK/stderr" || fail "the error garbles a non-ASCII name: $(cat "$WORK/stderr")"

# Standard output as "-", and /dev/stdout, into a pipe and into a file; the summary goes to stderr.
"${TOOL[@]}" render "$IN" - 2>"$WORK/stderr" | cat >"$WORK/pipe.wav" || fail "render to - exited non-zero"
same "$WORK/ref.wav" "$WORK/pipe.wav" "render to '-' through a pipe"
if [ $native = 1 ]; then
  "${TOOL[@]}" render "$IN" /dev/stdout >"$WORK/redirect.wav" 2>"$WORK/stderr" || fail "render to /dev/stdout failed"
  same "$WORK/ref.wav" "$WORK/redirect.wav" "render to /dev/stdout redirected to a file"
  grep -q "wrote /dev/stdout" "$WORK/stderr" || fail "the summary did not go to stderr: $(cat "$WORK/stderr")"

  # A link to /dev/null stays a link and /dev/null a device.
  ln -s /dev/null "$WORK/null.wav"
  must_run render "$IN" "$WORK/null.wav"
  [ -L "$WORK/null.wav" ] && [ -c /dev/null ] || fail "a link to /dev/null was replaced"
  # A link to a regular file: the target gets the audio, the link stays.
  mkdir -p "$WORK/real" && printf 'old' >"$WORK/real/target.wav" && ln -s real/target.wav "$WORK/link.wav"
  must_run render "$IN" "$WORK/link.wav"
  [ -L "$WORK/link.wav" ] || fail "the output link became a plain file"
  same "$WORK/ref.wav" "$WORK/real/target.wav" "the link's target did not get the audio"
  # The old file's mode is kept.
  printf 'old' >"$WORK/private.wav" && chmod 600 "$WORK/private.wav"
  must_run render "$IN" "$WORK/private.wav"
  [ "$(stat -c %a "$WORK/private.wav")" = 600 ] || fail "mode 600 became $(stat -c %a "$WORK/private.wav")"
  # A FIFO is written into, not replaced.
  mkfifo "$WORK/fifo.wav"
  cat "$WORK/fifo.wav" >"$WORK/from-fifo.wav" &
  must_run render "$IN" "$WORK/fifo.wav"
  wait
  [ -p "$WORK/fifo.wav" ] || fail "the FIFO was replaced"
  same "$WORK/ref.wav" "$WORK/from-fifo.wav" "the FIFO's reader did not get the audio"
  # Progress on a terminal for 20 s or more: render from a pipe (counting what
  # it read), fold, decode and analyze; --quiet hides it.
  if command -v script >/dev/null; then
    sox -D -n -r 11025 -b 16 -c 2 "$WORK/p20.wav" synth 21 pinknoise gain -6 &&
      sox -D -n -r 11025 -b 16 -c 6 "$WORK/p6.wav" synth 21 pinknoise gain -12 || die "sox failed"
    while IFS='|' read -r shows cmd; do
      script -qec "$cmd" /dev/null 2>&1 | tr '\r' '\n' >"$WORK/tty.txt"
      if [ -n "$shows" ]; then grep -aqE "$shows" "$WORK/tty.txt" || fail "$cmd: no progress: $(head -c 300 "$WORK/tty.txt")"
      else grep -aqE "ing: |ing \[" "$WORK/tty.txt" && fail "$cmd: progress under --quiet"; fi
    done <<CASES
rendering: [0-9]+ MB read|ffmpeg -v error -i $WORK/p20.wav -f wav - | ${TOOL[*]} render - $WORK/pr.wav
folding \[#+\] 100%|${TOOL[*]} fold $WORK/p6.wav $WORK/pf.wav
decoding \[#+\] 100%|${TOOL[*]} decode $WORK/p20.wav $WORK/pd.wav
analyzing \[#+\] 100%|${TOOL[*]} analyze $WORK/p20.wav
|${TOOL[*]} analyze $WORK/p20.wav --quiet
CASES
  fi
  # A terminal is refused for audio and for a block (script gives the tool one).
  if command -v script >/dev/null; then
    for c in "render $IN -" "new -"; do
      script -qec "${TOOL[*]} $c ; echo rc=\$?" /dev/null >"$WORK/tty.txt" 2>&1
      grep -q "is a terminal" "$WORK/tty.txt" && grep -q "rc=1" "$WORK/tty.txt" || fail "$c to a terminal: $(head -c 300 "$WORK/tty.txt")"
    done
  fi

  # Signals during the write: the input is a pipe that stalls after its header
  # and some audio, so the tool is mid-render with its temporary open. Every
  # signal that ends it from outside removes the temporary: a closed terminal
  # or ssh session (HUP) and QUIT as INT and TERM, for render, fold and decode.
  mkdir -p "$WORK/sig"
  python3 "$HERE/fixtures.py" --long "$WORK/long.wav" 200000
  sox -D -n -r 48000 -b 16 -c 6 "$WORK/long6.wav" synth 2 pinknoise gain -12 || die "sox failed"
  mkfifo "$WORK/stall"
  while read -r sig command input; do
    ( head -c 300044 "$WORK/$input"; exec sleep 20 ) >"$WORK/stall" &
    writer=$!
    # (A background job starts with SIGINT ignored, which the tool keeps: start
    # it with the default; and no core file for QUIT.)
    ( ulimit -c 0
      exec python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])' \
        "${TOOL[@]}" "$command" "$WORK/stall" "$WORK/sig/o.wav" --quiet ) &
    tool=$!
    # Wait for the temporary (the tool under Wine starts slowly), for at most 15 s.
    deadline=$((SECONDS + 15))
    until [ -n "$(ls -A "$WORK/sig")" ] || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
    [ -n "$(ls -A "$WORK/sig")" ] || fail "$command, SIG$sig: no temporary while writing (the test proves nothing)"
    kill -"$sig" $tool
    wait $tool; rc=$?
    [ "$rc" = $((128 + $(kill -l "$sig"))) ] || fail "$command, SIG$sig: exited $rc, not by the signal"
    [ -z "$(ls -A "$WORK/sig")" ] || fail "$command, SIG$sig left $(ls -A "$WORK/sig")"
    kill $writer 2>/dev/null
    wait
  done <<SIGNALS
TERM render long.wav
INT render long.wav
HUP render long.wav
QUIT render long.wav
USR1 render long.wav
HUP fold long6.wav
HUP decode long.wav
QUIT decode long.wav
SIGNALS
  # A file-size limit (SIGXFSZ) past the first 64 kB.
  ( ulimit -f 128; "${TOOL[@]}" render "$WORK/long.wav" "$WORK/sig/o.wav" --quiet 2>/dev/null ); rc=$?
  [ "$rc" != 0 ] || fail "SIGXFSZ: exited 0"
  [ -z "$(ls -A "$WORK/sig")" ] || fail "SIGXFSZ left $(ls -A "$WORK/sig")"
  # A closed pipe (SIGPIPE): a non-zero exit and nothing left behind.
  "${TOOL[@]}" render "$WORK/long.wav" - 2>/dev/null | head -c 1000 >/dev/null
  [ "${PIPESTATUS[0]}" != 0 ] || fail "SIGPIPE: exited 0"
fi
finish
