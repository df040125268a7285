#!/usr/bin/env bash
# The Windows tool's --plugin renders through the DLL, which takes 8 and 16-bit
# PCM and has only the classic network: a 24-bit or float clip is refused
# (exit 1) and --network wideband is a usage error (exit 2), each said in one
# line before the DLL is loaded, with no output left behind. A discrete
# --layout is the tool's own render: --plugin refuses it (exit 2).
# Arguments: corvantine.dll, then the tool's command (wine corvantine.exe).
DLL=$(realpath -m "${1:?corvantine.dll}")
shift
. "$(dirname "$0")/lib.sh" "$@"
IN=$FX/stereo16.wav

for codec in pcm_s24le pcm_f32le; do
  ffmpeg -v error -i "$IN" -c:a $codec "$WORK/$codec.wav" || die "ffmpeg failed"
done
# clip, options, exit code, what the line says
cases=(
  "pcm_s24le.wav||1|--plugin: the plug-in DLL takes 8 or 16-bit PCM only, this clip is 24-bit"
  "pcm_f32le.wav||1|--plugin: the plug-in DLL takes 8 or 16-bit PCM only, this clip is 32-bit float"
  "$IN|--network wideband|2|--plugin cannot render --network wideband: the DLL has only the classic network"
  "$IN|--layout 5.1|2|--plugin renders the DLL's Lt/Rt only"
  "$IN|--layout 7.1|2|--plugin renders the DLL's Lt/Rt only"
)
for c in "${cases[@]}"; do
  IFS='|' read -r clip opts want says <<<"$c"
  [[ $clip == /* ]] || clip=$WORK/$clip
  rm -f "$WORK/out.wav"
  # shellcheck disable=SC2086
  run render "$clip" "$WORK/out.wav" --plugin "$DLL" $opts; rc=$?
  [ "$rc" = "$want" ] || fail "$(basename "$clip") $opts: exit $rc, not $want: $(cat "$WORK/stderr")"
  lines=$(grep -c '^corvantine: ' "$WORK/stderr")
  [ "$lines" = 1 ] || fail "$(basename "$clip") $opts: $lines lines of message, not one: $(cat "$WORK/stderr")"
  grep -qF -- "$says" "$WORK/stderr" || fail "$(basename "$clip") $opts: the line does not say '$says': $(cat "$WORK/stderr")"
  [ ! -e "$WORK/out.wav" ] || fail "$(basename "$clip") $opts: a refused render left an output"
done
finish
