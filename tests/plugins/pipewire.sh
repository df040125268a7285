#!/usr/bin/env bash
# The PipeWire filter-chains of packaging/pipewire/, headless: tests/plugins/pipewire.sh BUILD_DIR
# For each chain a private PipeWire and WirePlumber run on a session bus of
# their own, all in one runtime folder (no system bus, no user session), with a
# null 5.1 sink and a null stereo sink; the chain is loaded as a user's drop-in.
# pw-play plays into the chain's virtual sink, pw-record records the null
# sink's monitor:
#   decoder     an Lt/Rt pink noise panned front left comes out of FL, 30 dB over
#               every other channel; panned to the rear, out of the rear pair, 25
#               dB over the fronts; its surround delay set through pw-cli reads back
#   headphones  the recording is the monitor's output in ffmpeg, after the
#               alignment the graph adds, within float rounding
#   encoder     a 5.1 mix comes out as ffmpeg's fold-down Lt/Rt, the same way
# Every process started here is ended by its PID.
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for program in pipewire wireplumber pw-play pw-record pw-cli wpctl dbus-daemon ffmpeg sox; do
  command -v "$program" >/dev/null || { echo "skipped: $program is not installed (scripts/setup installs it)"; exit 0; }
done
work=$build/host-tests/pipewire
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
tool=$build/bin/corvantine
check="python3 $here/audio_check.py"
CORV_BUILD_DIR=$build "$root/scripts/install-plugins" --prefix "$work/inst" >/dev/null || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
run() { echo "+ $*"; "$@" || fail "$1 exited with $?"; }

pids=()
stop_all() {  # the daemons of one chain, newest first, by PID
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  pids=()
}
trap stop_all EXIT

# start CONFIG DEFAULT_SINK: a private PipeWire with the chain CONFIG as a drop-in,
# the null sinks (DEFAULT_SINK the default), a session bus and WirePlumber.
start() {
  local name=$1 default=$2 home=$work/$1
  rm -rf "$home" && mkdir -p "$home/run" "$home/config/pipewire/pipewire.conf.d" "$home/state" || exit 1
  chmod 700 "$home/run"
  export XDG_RUNTIME_DIR=$home/run PIPEWIRE_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config \
    XDG_STATE_HOME=$home/state LV2_PATH=$work/inst/lib/lv2 DBUS_SESSION_BUS_ADDRESS=unix:path=$home/run/bus
  unset PIPEWIRE_REMOTE
  local p51=1000 p20=1000
  [ "$default" = test_51 ] && p51=2000 || p20=2000
  cat >"$home/config/pipewire/pipewire.conf.d/10-null-sinks.conf" <<EOF
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = test_51 node.description = "Test 5.1"
             media.class = Audio/Sink audio.channels = 6 audio.position = [ FL FR FC LFE RL RR ]
             priority.session = $p51 monitor.channel-volumes = true } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = test_stereo node.description = "Test stereo"
             media.class = Audio/Sink audio.channels = 2 audio.position = [ FL FR ]
             priority.session = $p20 monitor.channel-volumes = true } }
]
EOF
  cp "$root/packaging/pipewire/$name.conf" "$home/config/pipewire/pipewire.conf.d/20-$name.conf" || exit 1
  dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >"$home/dbus.log" 2>&1 &
  pids+=($!)
  pipewire >"$home/pipewire.log" 2>&1 &
  pids+=($!)
  local t
  for t in $(seq 50); do [ -S "$home/run/pipewire-0" ] && [ -S "$home/run/bus" ] && break; sleep 0.1; done
  wireplumber >"$home/wireplumber.log" 2>&1 &
  pids+=($!)
}

# wait_linked NODE: until WirePlumber has linked NODE's output to a sink (10 s at most).
wait_linked() {
  local t
  for t in $(seq 100); do
    pw-link -l 2>/dev/null | grep -q "^$1:output_" && pw-link -l 2>/dev/null | grep -A1 "^$1:output_" | grep -q -- '|->' && return 0
    sleep 0.1
  done
  fail "$1 was not linked to a sink in 10 s"
  sed -n '1,40p' "$XDG_RUNTIME_DIR/../pipewire.log" "$XDG_RUNTIME_DIR/../wireplumber.log"
  return 1
}

# play_and_record SINK CHANNELS CLIP OUT CHAIN: CLIP into the CHAIN's virtual sink,
# the null SINK's monitor recorded into OUT (float).
play_and_record() {
  local sink=$1 channels=$2 clip=$3 out=$4 chain=$5 rec t
  pw-record --target "$sink" -P '{ stream.capture.sink = true }' --channels "$channels" --format f32 \
    --rate 48000 "$out" >"$out.log" 2>&1 &
  rec=$!
  for t in $(seq 50); do pw-link -l 2>/dev/null | grep -q "pw-record" && break; sleep 0.1; done
  echo "+ pw-play --target $chain $clip; pw-record --target $sink $out"
  timeout 60 pw-play --target "$chain" "$clip" || fail "pw-play $clip exited with $?"
  sleep 0.3
  kill -INT "$rec" 2>/dev/null
  wait "$rec" 2>/dev/null
}

# The clips end in half a second of silence: pw-play drops the last part-filled
# quantum of a file, which then falls in the silence.
sox -R -n -r 48000 -b 16 -c 1 noise.wav synth 3 pinknoise gain -10 pad 0 0.5 || exit 1

# The decoder: where it puts a source panned front left, then to the rear.
start corvantine-decoder-51 test_51
if wait_linked corvantine_decoder_51.output; then
  for pos in "fl 0,0" "rear 255,255"; do
    read -r name path <<<"$pos"
    run "$tool" render noise.wav "$name.wav" --path "$path" --quiet
    play_and_record test_51 6 "$name.wav" "decoded-$name.wav" corvantine_decoder_51
  done
  run python3 "$here/pipewire_check.py" separation decoded-fl.wav decoded-rear.wav
  id=$(pw-cli ls Node | awk '/^\tid /{id=$2} /node.name = "corvantine_decoder_51"/{print id}' | tr -d ,)
  run pw-cli set-param "$id" Props '{ params = [ "decoder:surround_delay" 7.0 ] }'
  pw-cli enum-params "$id" Props >props.txt 2>&1
  grep -A1 '"decoder:surround_delay"' props.txt | grep -q 'Float 7\.0' || fail "decoder:surround_delay did not read back 7"
fi
stop_all

# The headphones: the recording against the monitor in ffmpeg.
start corvantine-headphones test_stereo
if wait_linked corvantine_headphones.output; then
  run "$tool" render noise.wav ltrt.wav --path "0,0 511,0" --quiet
  sox ltrt.wav -e floating-point -b 32 ltrt-f.wav || exit 1
  play_and_record test_stereo 2 ltrt-f.wav heard-pw.wav corvantine_headphones
  run ffmpeg -v error -y -i ltrt-f.wav -af "lv2=p=urn\\\\:corvantine\\\\:headphones" -c:a pcm_f32le heard-ffmpeg.wav
  run python3 "$here/pipewire_check.py" aligned heard-ffmpeg.wav heard-pw.wav
fi
stop_all

# The encoder: a 5.1 mix folded to Lt/Rt on the stereo sink, against ffmpeg's fold.
start corvantine-encoder-ltrt test_stereo
if wait_linked corvantine_encoder_ltrt.output; then
  run ffmpeg -v error -y -f lavfi -i "anoisesrc=d=3:c=pink:a=0.2:r=48000:seed=3,aformat=channel_layouts=5.1,apad=pad_dur=0.5" \
    -c:a pcm_f32le mix51.wav
  play_and_record test_stereo 2 mix51.wav folded-pw.wav corvantine_encoder_ltrt
  run ffmpeg -v error -y -i mix51.wav -af "lv2=p=urn\\\\:corvantine\\\\:fold" -c:a pcm_f32le folded-ffmpeg.wav
  run python3 "$here/pipewire_check.py" aligned folded-ffmpeg.wav folded-pw.wav
fi
stop_all

[ "$failures" = 0 ] || { echo "$failures failed"; exit 1; }
echo "pipewire: all passed"
