#!/usr/bin/env bash
# The plug-ins in real hosts, headless: tests/plugins/hosts.sh BUILD_DIR TEST
#   metadata    analyseplugin, lv2info, sord_validate, melt -query
#   one-output  fixed controls: ffmpeg ladspa and lv2, lv2apply, lv2file, lv2proc give the
#               same floats, the tool's 16-bit render after its output rule; sox and MLT close;
#               a mono file through the mono variant and through sox's remix 1 1
#   motion      ffmpeg driven by `corvantine automation` equals the tool's render of the block
#   mlt-motion  melt with the keyframes moves the sound front left, front right, rear
#   ardour      Ardour headless plays automation of x; the export moves left to right
#   decoder     the decoders: ffmpeg ladspa and lv2, lv2apply and lv2file give the same floats;
#               an encode moving left, centre, right, rear decodes loudest in FL, FC, FR, BL+BR;
#               Ardour headless loads and runs the 5.1 decoder on a bus
#   headphones  the headphone monitor: the same floats in every host; left to right in the ears;
#               Ardour headless runs it on a bus
#   gstreamer   GStreamer's LV2 wrapper: the stereo panner and the headphone monitor listed as
#               elements, switched on by default, giving ffmpeg's lv2 filter's floats
#   vst3        corvantine.vst3 in Ardour headless: the panner with x automated 0 -> 511 heard
#               left then right; the 5.1 fold-down on a 5.1 bus; the panner's setting saved with
#               the session and heard again when it is reopened
#   window      (under Xvfb) the panner's window in our CLAP and VST3 hosts: a drag with xdotool from the
#               field's front left corner to its front right corner arrives as one gesture on
#               x (and one on y) whose values climb to x = 511; a screenshot of the window
#   win64       (under Xvfb and Wine) the 64-bit Windows modules in our hosts built for Windows:
#               the same floats as the LV2 plug-in and the tool; the window dragged as above
#   formats     corvantine.clap and corvantine.vst3 in our own hosts of the two formats: every
#               plug-in listed with its buses and parameters; the same floats as the LV2 plug-in
#               for every variant; automation at block sizes 1, 64 and 4096 equal to the tool's
#               render of the keyframes; the state saved and loaded into a new instance
# The plug-ins are installed by scripts/install-plugins into a folder of the test's
# own, and every host's output is checked, so a plug-in a host could not load fails.
set -uo pipefail
build=$(cd "$1" && pwd)
test=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$build/host-tests/$test
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

tool=$build/bin/corvantine
check="python3 $here/audio_check.py"
CORV_BUILD_DIR=$build "$root/scripts/install-plugins" --prefix "$work/inst" >/dev/null || exit 1
export LADSPA_PATH=$work/inst/lib/ladspa LV2_PATH=$work/inst/lib/lv2
uri='urn:corvantine:pan'
ffmpeg_uri='urn\\:corvantine\\:pan'   # each ':' escaped twice: for the graph, then for the option
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
run() { echo "+ $*"; "$@" || fail "$1 exited with $?"; }
# Ardour headless, again if glibc aborted it on a corrupted heap: on a
# loaded machine Ardour 7.3's session teardown after an export now and then
# dies in its export channels' destructors ("free(): invalid size", "double free
# or corruption"): with the panner about 6 runs in 100 with 14 busy cores and 8
# sessions at once, the same with the plug-in's every write held in buffers of
# its own and its latency shown as 0, and once in 112 with a 20-line
# pass-through plug-in that allocates and spends time as ours do; twice in a
# row once with the headphone monitor's session while two whole test runs shared
# 15 cores. Only that death is retried, twice: SIGABRT with glibc's heap message
# in the output. Any other signal, a timeout or a third abort fails the test.
heap_abort='(free|malloc|realloc|malloc_consolidate|munmap_chunk|_int_free|_int_malloc)\(\): |double free or corruption|corrupted size vs\. prev_size|corrupted double-linked list'
ardour() {  # ardour SCRIPT (the session and export folders from the environment)
  local attempt status out=$work/ardour-attempt.log
  for attempt in 1 2 3; do
    echo "+ ardour7-lua $1"
    # CORV_REOPEN: the script opens the session an earlier run saved.
    [ -n "${CORV_REOPEN:-}" ] || rm -rf "$CORV_SESSION"
    rm -rf "$CORV_EXPORT"/* 2>/dev/null
    # glibc writes its abort message to standard error, not to the terminal.
    LIBC_FATAL_STDERR_=1 timeout 240 ardour7-lua "$1" 2>&1 | tee "$out"
    status=${PIPESTATUS[0]}
    [ "$attempt" -lt 3 ] && [ "$status" = 134 ] && grep -Eq "$heap_abort" "$out" || break
    echo "Ardour aborted on a corrupted heap ($(grep -Eo "$heap_abort.*" "$out" | head -1)); running it again"
  done
  [ "$status" = 0 ] || fail "ardour7-lua $1 exited with $status"
}

# A short loud clip with different material on each side, 16-bit and as floats.
clip() {  # clip NAME SECONDS
  sox -n -r 48000 -b 16 -c 2 "$1.wav" synth "$2" sine 300 sine 1234 gain -3 remix 1 2 || exit 1
  sox "$1.wav" -e floating-point -b 32 "$1-f.wav" || exit 1
}

# What the tests of the DAW formats compare with: x automated 0 -> 511 over 4 s as Ardour would
# send it (each step at its frame) with the tool's render of the same keyframes and the LV2
# panner's in ffmpeg (tool.wav, lv2.wav), and every variant at its defaults in ffmpeg's lv2 filter
# on material of its channel count (lv2-NAME.wav from INPUT.wav, as $variants pairs them).
variants="pan:in pan_mono:mono fold:mix pan51:mono pan71:mono decode51:ltrt decode40:ltrt headphones:ltrt"
format_material() {
  # x automated 0 -> 511 over 4 s, as Ardour would send it: each step at its frame.
  sox -n -r 48000 -b 16 -c 2 in.wav synth 4 sine 300 sine 1234 gain -3 remix 1 2 || exit 1
  sox in.wav -e floating-point -b 32 in-f.wav || exit 1
  run "$tool" new ramp.blk --clip in.wav --keyframes "0s 0,0; 4s 511,0" --input both --quiet
  run "$tool" render in-f.wav tool.wav --settings ramp.blk --quiet
  run "$tool" automation ramp.blk --clip in.wav --sendcmd ramp.cmd --quiet
  run ffmpeg -v error -y -i in-f.wav -af "asetnsamples=n=1,asendcmd=f=ramp.cmd,lv2=p=$ffmpeg_uri" -c:a pcm_f32le lv2.wav
  # Every variant at its defaults against the LV2 plug-in in ffmpeg, on material of its channel count.
  sox -R -n -r 48000 -b 16 -c 1 mono.wav synth 1 pinknoise gain -12 || exit 1
  run "$tool" render mono.wav ltrt.wav --path "0,0 511,0 255,255" --quiet
  sox -R -n -r 48000 -b 16 -c 6 mix.wav synth 1 sine 200 sine 300 sine 400 sine 50 sine 600 sine 700 gain -12 || exit 1
  for v in $variants; do
    read -r name input <<<"${v/:/ }"
    lv2name=${name/pan_mono/pan-mono}
    run ffmpeg -v error -y -i "$input.wav" -af "lv2=p=urn\\\\:corvantine\\\\:$lv2name" -c:a pcm_f32le "lv2-$name.wav"
  done
}

# The panner's window in one of our hosts (the command, which prints "window ID WxH" once it is
# up and the edits it receives after): a drag with xdotool from the field's front left corner
# to its front right corner (the field spans pixels 2 .. 317 of the 320-pixel window, which sits
# at the screen's corner) must arrive as one gesture on x whose values climb to 511; a
# screenshot of it is NAME-window.png.
drag_window() {  # drag_window NAME COMMAND...
  local name=$1 log=$1-gui.log host
  shift
  "$@" >"$log" 2>&1 &
  host=$!
  for _ in $(seq 300); do grep -q '^window ' "$log" && break; sleep 0.1; done
  if grep -q '^window ' "$log"; then
    sleep 0.5
    xdotool mousemove 2 2 mousedown 1
    for x in 40 80 120 160 200 240 280 317; do xdotool mousemove "$x" 2; sleep 0.05; done
    xdotool mouseup 1
    sleep 0.5
    ffmpeg -v error -y -f x11grab -video_size 320x320 -i "$DISPLAY+0,0" -frames:v 1 "$name-window.png" ||
      fail "$name: no screenshot of the window"
  else
    fail "$name: the host opened no window"
  fi
  wait "$host" || fail "$name: the host exited with $?"
  sed -i 's/\r$//' "$log"  # a Windows program's lines end in CR LF
  cat "$log"
  [ "$(grep -c '^begin 0$' "$log")" = 1 ] && [ "$(grep -c '^end 0$' "$log")" = 1 ] ||
    fail "$name: the drag is not one gesture on x"
  # The values of x between its begin and end, in order: climbing, the last 511.
  awk '/^begin 0$/ { on = 1 } /^end 0$/ { on = 0 } on && $1 == "value" && $2 == 0 { print $3 }' "$log" >"$name-x.txt"
  sort -n -c "$name-x.txt" 2>/dev/null || fail "$name: the values of x do not climb"
  [ "$(tail -1 "$name-x.txt")" = 511 ] || fail "$name: the gesture ends at x = $(tail -1 "$name-x.txt"), not 511"
}

case $test in
metadata)
  run analyseplugin "$LADSPA_PATH/corvantine.so"
  analyseplugin "$LADSPA_PATH/corvantine.so" >ladspa.txt 2>&1
  # Every plug-in of the port table, its latency port and its bypass control.
  "$build/bin/make_ttl" --variants >variants.txt || fail "make_ttl --variants"
  [ "$(wc -l <variants.txt)" -gt 0 ] || fail "make_ttl --variants listed nothing"
  while read -r id label u latency enabled; do
    grep -q "Plugin Unique ID: $id" ladspa.txt || fail "analyseplugin does not list $id ($label)"
    lv2info "$u" >"lv2info-$label.txt" 2>&1 || fail "lv2info $u"
    grep -q "reported by port $latency\$" "lv2info-$label.txt" || fail "lv2info $u: no latency port $latency"
    [ "$enabled" = - ] || sed -n "/Port $enabled:/,/Port $((enabled + 1)):/p" "lv2info-$label.txt" |
      grep -q "lv2core#enabled" || fail "lv2info $u: port $enabled is not lv2:enabled"
  done <variants.txt
  # The build's lib/ holds LV2 bundles only: lilv scans it without an error.
  LV2_PATH=$build/lib lv2ls >lv2ls.txt 2>lv2ls-errors.txt || fail "LV2_PATH=$build/lib lv2ls"
  [ ! -s lv2ls-errors.txt ] || fail "LV2_PATH=$build/lib: $(head -3 lv2ls-errors.txt)"
  [ "$(grep -c urn:corvantine: lv2ls.txt)" = "$(wc -l <variants.txt)" ] || fail "LV2_PATH=$build/lib lists $(cat lv2ls.txt)"
  # The modules export their descriptor function and nothing else.
  for m in "$LADSPA_PATH/corvantine.so:ladspa_descriptor" "$LV2_PATH/corvantine.lv2/corvantine.so:lv2_descriptor"; do
    exports=$(nm -D --defined-only "${m%%:*}" | awk '{ print $3 }' | tr '\n' ' ')
    [ "$exports" = "${m##*:} " ] || fail "${m%%:*} exports: $exports"
  done
  run sord_validate /usr/lib/lv2/schemas.lv2/*.ttl /usr/lib/lv2/core.lv2/lv2core.ttl \
    /usr/lib/lv2/units.lv2/units.ttl /usr/lib/lv2/port-groups.lv2/port-groups.ttl "$LV2_PATH"/corvantine.lv2/*.ttl
  # MLT knows every plug-in, and lists each control input at its port index with the table's name.
  "$build/bin/make_ttl" --controls >controls.txt || fail "make_ttl --controls"
  while read -r id label _; do
    melt -query filter=ladspa.$id >"melt-query-$id.txt" 2>&1
    grep -q "identifier: ladspa.$id\$" "melt-query-$id.txt" || fail "melt does not know ladspa.$id ($label)"
  done <variants.txt
  while read -r id n name; do
    grep -A1 "identifier: $n\$" "melt-query-$id.txt" | grep -q "title: $name\$" ||
      fail "melt: parameter $n of ladspa.$id is not '$name'"
  done <controls.txt
  [ "$(wc -l <controls.txt)" -gt "$(wc -l <variants.txt)" ] || fail "make_ttl --controls listed $(wc -l <controls.txt)"
  ;;

one-output)
  clip in 1
  # x 300, y 40, both inputs, full encoder, surround -3 dB, Lt +1.5 dB, no limit.
  lv2c=(-c x 300 -c y 40 -c level_s -3 -c level_lt 1.5)
  run "$tool" render in.wav tool.wav --path "300,40" --input both --levels 0,0,0,-3,1.5,0 --quiet
  run ffmpeg -v error -y -i in.wav -af "ladspa=file=corvantine:plugin=corvantine_pan:controls=c0=300|c1=40|c8=-3|c9=1.5" \
      -c:a pcm_f32le ffmpeg-ladspa.wav
  run ffmpeg -v error -y -i in.wav -af "lv2=p=$ffmpeg_uri:c=x=300|y=40|level_s=-3|level_lt=1.5" -c:a pcm_f32le ffmpeg-lv2.wav
  run lv2apply -i in-f.wav -o lv2apply.wav "${lv2c[@]}" "$uri"
  for b in 1 7 4096; do
    run lv2file -i in-f.wav -o "lv2file-$b.wav" -b "$b" -p x:300 -p y:40 -p level_s:-3 -p level_lt:1.5 "$uri"
    run lv2proc -n "$b" -c x:300 -c y:40 -c level_s:-3 -c level_lt:1.5 -i in-f.wav -o "lv2proc-$b.wav" "$uri"
  done
  run $check same ffmpeg-ladspa.wav ffmpeg-lv2.wav lv2apply.wav lv2file-1.wav lv2file-7.wav lv2file-4096.wav \
      lv2proc-1.wav lv2proc-7.wav lv2proc-4096.wav
  # Rounding Lt/Rt to float can cross an integer step of the 16-bit rule: at most 1 in 1000 samples.
  run $check rule16 ffmpeg-ladspa.wav tool.wav 96
  # sox runs the plug-in on its 32-bit integers: within 1e-7. sox takes a value for every
  # control port, the latency output too.
  run sox in.wav -e floating-point -b 32 sox.wav ladspa corvantine.so corvantine_pan 300 40 2 0 1 0 0 0 -3 1.5 0 0 0 0
  run $check close ffmpeg-ladspa.wav sox.wav 1e-7
  # A mono file: sox doubles it with remix 1 1 first; the mono variant takes it as it is.
  run sox in.wav mono.wav remix 1
  run ffmpeg -v error -y -i mono.wav -af "lv2=p=$ffmpeg_uri-mono:c=x=300|y=40|level_s=-3|level_lt=1.5" \
      -c:a pcm_f32le ffmpeg-mono.wav
  run sox mono.wav -e floating-point -b 32 sox-mono.wav remix 1 1 \
      ladspa corvantine.so corvantine_pan 300 40 2 0 1 0 0 0 -3 1.5 0 0 0 0
  run $check close ffmpeg-mono.wav sox-mono.wav 1e-7
  # MLT hands the filter's output on as 16-bit samples: within two steps (2 / 32768).
  run melt -silent in.wav -filter ladspa.4720 0=300 1=40 8=-3 9=1.5 -consumer avformat:melt.wav acodec=pcm_f32le
  run $check close ffmpeg-ladspa.wav melt.wav 6.11e-5
  # A host that could not load the plug-in passes the clip: these checks see it.
  melt -silent in.wav -filter ladspa.999999 -consumer avformat:melt-missing.wav acodec=pcm_f32le >/dev/null 2>&1
  $check close ffmpeg-ladspa.wav melt-missing.wav 6.11e-5 >/dev/null && fail "a missing plug-in went unnoticed"
  ;;

motion)
  clip in 0.5
  run "$tool" new path.blk --clip in.wav --path "0,0 511,0 255,255 100,200 300,10 40,90 511,255" --input both \
      --start-delay 20 --end-delay 30 --quiet
  run "$tool" render in.wav tool.wav --settings path.blk --quiet
  run "$tool" automation path.blk --clip in.wav --sendcmd lv2.cmd --mlt keys.txt
  run "$tool" automation path.blk --clip in.wav --sendcmd ladspa.cmd --target ladspa
  # One-frame blocks: a position takes effect on its own frame.
  run ffmpeg -v error -y -i in.wav -af "asetnsamples=n=1,asendcmd=f=lv2.cmd,lv2=p=$ffmpeg_uri" -c:a pcm_f32le lv2.wav
  run ffmpeg -v error -y -i in.wav -af "asetnsamples=n=1,asendcmd=f=ladspa.cmd,ladspa=file=corvantine:plugin=corvantine_pan" \
      -c:a pcm_f32le ladspa.wav
  run $check same lv2.wav ladspa.wav
  run $check rule16 lv2.wav tool.wav 48
  # A mono clip's script drives the mono panner, which ffmpeg feeds the clip as it is.
  run sox in.wav mono.wav remix 1
  run "$tool" render mono.wav tool-mono.wav --settings path.blk --quiet
  run "$tool" automation path.blk --clip mono.wav --sendcmd mono.cmd
  run ffmpeg -v error -y -i mono.wav -af "asetnsamples=n=1,asendcmd=f=mono.cmd,lv2=p=$ffmpeg_uri-mono" -c:a pcm_f32le lv2-mono.wav
  run $check rule16 lv2-mono.wav tool-mono.wav 48
  # The comparison sees one frame: every change but the first a frame (21 us) late fails it.
  awk '/^[0-9]/ && $1 != "0.000000" { split($1, t, "."); us = t[1] * 1000000 + t[2] + 21;
       $1 = sprintf("%d.%06d", int(us / 1000000), us % 1000000) } { print }' lv2.cmd >late.cmd
  run ffmpeg -v error -y -i in.wav -af "asetnsamples=n=1,asendcmd=f=late.cmd,lv2=p=$ffmpeg_uri" -c:a pcm_f32le late.wav
  if $check rule16 late.wav tool.wav 48; then fail "a script one frame late went unnoticed"; fi
  # Blocks of 512 frames run a hundred times faster: each change moved to the nearest block
  # start lands there, a little off the render; the same script unmoved lands later, further off.
  run "$tool" automation path.blk --clip in.wav --sendcmd lv2-512.cmd --block 512
  run ffmpeg -v error -y -i in.wav -af "asetnsamples=n=512:p=0,asendcmd=f=lv2-512.cmd,lv2=p=$ffmpeg_uri" -c:a pcm_f32le b512.wav
  run ffmpeg -v error -y -i in.wav -af "asetnsamples=n=512:p=0,asendcmd=f=lv2.cmd,lv2=p=$ffmpeg_uri" -c:a pcm_f32le late512.wav
  # (This path is fast: seven points in half a second, so a block is a long time: -23.9 and -19.0 dB.)
  run $check residual tool.wav b512.wav -22
  if $check residual tool.wav late512.wav -22; then fail "changes a block late went unnoticed"; fi
  # A new --path gives the same script as the block the tool lays it out in.
  run "$tool" automation --path "0,0 511,0 255,255 100,200 300,10 40,90 511,255" --start-delay 20 --end-delay 30 \
      --input both --clip in.wav --sendcmd from-path.cmd
  cmp -s lv2.cmd from-path.cmd || fail "--path and the block give different scripts"
  ;;

mlt-motion)
  clip in 3
  sox -n -r 48000 -b 16 -c 2 noise.wav synth 3 pinknoise gain -6 || exit 1
  run "$tool" automation --path "0,0 0,0 511,0 255,255" --clip noise.wav --mlt keys.txt --fps 25
  cat keys.txt
  run melt -silent noise.wav -filter ladspa.4720 $(cat keys.txt) -consumer avformat:melt.wav acodec=pcm_f32le
  run ffmpeg -v error -y -i melt.wav -af "surround=chl_out=5.1" -c:a pcm_f32le up.wav
  # 5.1: FL FR FC LFE BL BR
  run $check order up.wav 0 1 4+5
  ;;

ardour)
  # Ardour keeps its configuration in the test's folder, not the user's.
  export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
  mkdir -p export
  CORV_SESSION=$work/session CORV_EXPORT=$work/export ardour "$here/ardour_pan.lua"
  run $check pans export/pan.wav
  ;;

decoder)
  # Repeatable noise, low enough that no decoded sample passes full scale (lv2file clips its output there).
  sox -R -n -r 48000 -b 16 -c 1 noise.wav synth 3 pinknoise gain -12 || exit 1
  run "$tool" render noise.wav ltrt.wav --path "0,0 511,0 255,255" --quiet
  sox ltrt.wav -e floating-point -b 32 ltrt-f.wav || exit 1
  run ffmpeg -v error -y -i ltrt.wav -af "ladspa=file=corvantine:plugin=corvantine_decode_51" -c:a pcm_f32le ffmpeg-ladspa.wav
  run ffmpeg -v error -y -i ltrt.wav -af "lv2=p=urn\\\\:corvantine\\\\:decode51" -c:a pcm_f32le ffmpeg-lv2.wav
  run lv2apply -i ltrt-f.wav -o lv2apply.wav urn:corvantine:decode51
  for b in 1 7 4096; do
    run lv2file -i ltrt-f.wav -o "lv2file-$b.wav" -b "$b" urn:corvantine:decode51
  done
  run $check same ffmpeg-ladspa.wav ffmpeg-lv2.wav lv2apply.wav lv2file-1.wav lv2file-7.wav lv2file-4096.wav
  # 5.1: FL FR FC LFE BL BR; the path passes the centre on its way to the right.
  run $check order ffmpeg-ladspa.wav 0 2 1 4+5
  # 4.0 (FL FR FC BC), and the passive control: the passive matrix cannot part them.
  run ffmpeg -v error -y -i ltrt.wav -af "ladspa=file=corvantine:plugin=corvantine_decode_40" -c:a pcm_f32le ffmpeg-40.wav
  run $check order ffmpeg-40.wav 0 2 1 3
  run ffmpeg -v error -y -i ltrt.wav -af "lv2=p=urn\\\\:corvantine\\\\:decode40:c=active=0" -c:a pcm_f32le passive-40.wav
  $check order passive-40.wav 0 2 1 3 >/dev/null && fail "the passive control still steers"
  export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
  mkdir -p export
  CORV_SESSION=$work/session CORV_EXPORT=$work/export ardour "$here/ardour_decode.lua"
  run $check sound export/decode.wav
  ;;

headphones)
  # The monitor in the hosts: the same floats everywhere, and a source moving
  # from left to right heard from the left ear first, then the right.
  sox -R -n -r 48000 -b 16 -c 1 noise.wav synth 3 pinknoise gain -12 || exit 1
  run "$tool" render noise.wav ltrt.wav --path "0,0 511,0" --quiet
  sox ltrt.wav -e floating-point -b 32 ltrt-f.wav || exit 1
  run ffmpeg -v error -y -i ltrt.wav -af "ladspa=file=corvantine:plugin=corvantine_headphones" -c:a pcm_f32le ffmpeg-ladspa.wav
  run ffmpeg -v error -y -i ltrt.wav -af "lv2=p=urn\\\\:corvantine\\\\:headphones" -c:a pcm_f32le ffmpeg-lv2.wav
  run lv2apply -i ltrt-f.wav -o lv2apply.wav urn:corvantine:headphones
  for b in 1 4096; do
    run lv2file -i ltrt-f.wav -o "lv2file-$b.wav" -b "$b" urn:corvantine:headphones
  done
  run $check same ffmpeg-ladspa.wav ffmpeg-lv2.wav lv2apply.wav lv2file-1.wav lv2file-4096.wav
  run $check order ffmpeg-lv2.wav 0 1
  # Ardour headless loads it on a bus (it sets FTZ and DAZ) and exports sound.
  export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
  mkdir -p export
  CORV_SESSION=$work/session CORV_EXPORT=$work/export CORV_URI=urn:corvantine:headphones \
    CORV_NAME="Corvantine headphone monitor (decoded 5.1)" ardour "$here/ardour_decode.lua"
  run $check sound export/decode.wav
  ;;

gstreamer)
  # GStreamer makes an element of a plug-in whose input group and output group
  # have as many channels (pads of one stream each): of ours the panner and the
  # monitor. Its registry in the test's folder, rebuilt from our bundle alone.
  export GST_REGISTRY=$work/gst-registry.bin
  gst-inspect-1.0 lv2 >gst-lv2.txt 2>&1 || fail "gst-inspect-1.0 lv2 exited with $?"
  cat gst-lv2.txt
  sox -R -n -r 48000 -b 16 -c 1 noise.wav synth 3 pinknoise gain -12 || exit 1
  run "$tool" render noise.wav ltrt.wav --path "0,0 511,0" --quiet
  sox ltrt.wav -e floating-point -b 32 ltrt-f.wav || exit 1
  clip in 1
  for e_in in "pan in-f.wav x=0" "headphones ltrt-f.wav"; do
    read -r e input props <<<"$e_in"
    grep -q "urn-corvantine-$e: " gst-lv2.txt || fail "gst-inspect-1.0 lists no urn-corvantine-$e"
    gst-inspect-1.0 "urn-corvantine-$e" >"gst-$e.txt" 2>&1 || fail "gst-inspect-1.0 urn-corvantine-$e"
    # The on/off control (the panner's bypass, the monitor's steering) starts on.
    grep -A2 -E '^  (enabled|active) ' "gst-$e.txt" | grep -q 'Default: 1, "On"' ||
      fail "urn-corvantine-$e: its on/off control does not default to on"
    # shellcheck disable=SC2086 # the element's properties, word by word
    run gst-launch-1.0 -q filesrc location="$input" ! wavparse ! audioconvert ! "urn-corvantine-$e" $props ! \
      wavenc ! filesink location="gst-$e.wav"
    ffmpeg_props=${props:+:c=${props// /|}}
    run ffmpeg -v error -y -i "$input" -af "lv2=p=urn\\\\:corvantine\\\\:$e$ffmpeg_props" -c:a pcm_f32le "ffmpeg-$e.wav"
    run $check same "ffmpeg-$e.wav" "gst-$e.wav"
    run $check differs "$input" "gst-$e.wav"
  done
  ;;

vst3)
  # Ardour finds VST3 bundles in ~/.vst3 and knows those its scanner has indexed into its cache.
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
  mkdir -p "$HOME/.vst3" && cp -r "$work/inst/lib/vst3/corvantine.vst3" "$HOME/.vst3/" || exit 1
  # A cache entry counts only when it is newer than the module, to the second: the module is
  # dated a minute back, so that its scan, a moment later, is not taken for a stale one.
  find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +
  LD_LIBRARY_PATH=/usr/lib/ardour7 run /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/corvantine.vst3"
  [ "$(grep -c '<VST3Info ' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i)" = 8 ] || fail "Ardour's scanner does not index eight plug-ins"
  for c in pan fold save reload; do
    mkdir -p "export-$c"
    reopen=; [ $c = reload ] && reopen=1
    CORV_CASE=$c CORV_REOPEN=$reopen CORV_SESSION=$work/session CORV_EXPORT=$work/export-$c ardour "$here/ardour_vst3.lua"
  done
  run $check pans export-pan/pan.wav
  run $check sound export-fold/fold.wav
  # x = 0: the source at the front left, Lt alone (about 36 dB over Rt).
  run $check left export-save/saved.wav 20
  run $check left export-reload/reloaded.wav 20
  ;;

window)
  for format in clap vst3; do
    drag_window "$format" "$build/bin/${format}_host" gui "$work/inst/lib/$format/corvantine.$format" pan 6
  done
  ;;



win64)
  # The 64-bit Windows modules in our hosts built for Windows, under Wine (a 64-bit prefix of the
  # test's own): the same floats as the LV2 plug-in and the tool, bit for bit.
  win64=$root/build/win64
  [ -x "$win64/bin/clap_host.exe" ] && [ -f "$win64/clap/corvantine.clap" ] || {
    echo "hosts.sh: no 64-bit Windows build in $win64 (scripts/build makes it)"; exit 77; }
  export WINEPREFIX=$work/wine64 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  format_material
  # Without the headphone monitor, which the Windows modules leave out.
  win_variants=${variants% headphones:ltrt}
  for format in clap vst3; do
    module=$win64/$format/corvantine.$format
    wine "$win64/bin/${format}_host.exe" list "$module" >"$format-list.txt" || fail "$format: list exited with $?"
    [ "$(grep -Ec '^(plugin|class) ' "$format-list.txt")" = 7 ] || fail "$format: the Windows module does not list seven"
    for v in $win_variants; do
      read -r name input <<<"${v/:/ }"
      run wine "$win64/bin/${format}_host.exe" render "$module" "$name" "$input.wav" "$format-$name.wav" --block 1000
      run $check same "lv2-$name.wav" "$format-$name.wav"
    done
    run wine "$win64/bin/${format}_host.exe" render "$module" pan in-f.wav "$format-64.wav" --block 64 --sendcmd ramp.cmd
    run $check same tool.wav "$format-64.wav"
    # The window, a child HWND of the host's.
    drag_window "win64-$format" wine "$win64/bin/${format}_host.exe" gui "$module" pan 6
  done
  wineserver -k 2>/dev/null
  ;;

formats)
  # Our hosts of the two formats (clap_host, vst3_host): the module as each format scans it.
  clap=$work/inst/lib/clap/corvantine.clap
  vst3=$work/inst/lib/vst3/corvantine.vst3
  "$build/bin/clap_host" list "$clap" >clap-list.txt || fail "clap_host list exited with $?"
  "$build/bin/vst3_host" list "$vst3" >vst3-list.txt || fail "vst3_host list exited with $?"
  cat clap-list.txt vst3-list.txt
  [ "$(grep -c '^plugin ' clap-list.txt)" = 8 ] || fail "corvantine.clap does not list eight plug-ins"
  [ "$(grep -c '^class ' vst3-list.txt)" = 8 ] || fail "corvantine.vst3 does not list eight classes"
  # Each bus with its speakers (CLAP: FL 0 FR 1 FC 2 LFE 3 BL 4 BR 5 BC 8 SL 9 SR 10; VST3: the
  # speaker bits, 5.1 0x3f, 7.1 with the sides 0x63f, 4.0 with the centre surround 0x107, mono
  # 0x80000), the bypass, the value text, the latency.
  for want in 'in port 0 "5.1 input" 6 channels surround map 0,1,2,3,4,5' \
              'out port 0 "Speakers" 8 channels surround map 0,1,2,3,4,5,9,10' \
              'out port 0 "Speakers" 4 channels surround map 0,1,2,8' 'in port 0 "Input" 1 channels mono map 2' \
              'param 4 "Bypass" 0..1 default 0 "Off" stepped bypass' 'latency 16 frames at 48000 Hz' \
              'param 5 "Left level" -14.5562..3.02376 default 0 "+0.00 dB"' 'param 3 "Encoder" 0..1 default 0 "Full" stepped'; do
    grep -qF "$want" clap-list.txt || fail "clap_host list: no line with: $want"
  done
  for want in 'in bus "5.1 input" 6 channels arrangement 0x3f' 'out bus "Speakers" 8 channels arrangement 0x63f' \
              'out bus "Speakers" 4 channels arrangement 0x107' 'in bus "Input" 1 channels arrangement 0x80000' \
              'param 4 "Bypass" 1 steps default "Off" bypass' 'latency 16 frames at 48000 Hz' \
              'param 5 "Left level" 0 steps default "+0.00 dB"' 'param 3 "Encoder" 1 steps default "Full" list'; do
    grep -qF "$want" vst3-list.txt || fail "vst3_host list: no line with: $want"
  done
  format_material
  settings=(--set x=100 --set y=200 --set encoder=1 --set level_l=1.5 --set limit=40 --set network=1)
  for format in clap vst3; do
    host=$build/bin/${format}_host
    module=${!format}
    for b in 1 64 4096; do
      run "$host" render "$module" pan in-f.wav "$format-$b.wav" --block "$b" --sendcmd ramp.cmd
    done
    run $check same tool.wav lv2.wav "$format-1.wav" "$format-64.wav" "$format-4096.wav"
    for v in $variants; do
      read -r name input <<<"${v/:/ }"
      run "$host" render "$module" "$name" "$input.wav" "$format-$name.wav" --block 1000
      run $check same "lv2-$name.wav" "$format-$name.wav"
    done
    # The state: settings saved and loaded into a new instance sound as set, not as the defaults.
    run "$host" render "$module" pan in-f.wav "$format-set.wav" "${settings[@]}"
    run "$host" render "$module" pan in-f.wav "$format-reloaded.wav" "${settings[@]}" --reload-state
    run $check same clap-set.wav "$format-set.wav" "$format-reloaded.wav"
    $check same "$format-set.wav" "$format-4096.wav" >/dev/null && fail "$format: the settings changed nothing"
  done
  ;;


*)
  echo "hosts.sh: no test '$test'" >&2
  exit 2 ;;
esac

[ "$failures" = 0 ] && echo "$test: passed" || echo "$test: $failures failed"
[ "$failures" = 0 ]
