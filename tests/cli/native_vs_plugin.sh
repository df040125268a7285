#!/usr/bin/env bash
# The Windows build of the tool, rendering through the plug-in DLL's xFilter
# under Wine, writes the same bytes as the native tool: output and saved block,
# for both encoders, both sample widths and a block carried into a second render.
# Arguments: corvantine.exe, corvantine.dll, the native corvantine.
EXE=${1:?corvantine.exe}
DLL=${2:?corvantine.dll}
NATIVE=${3:?native corvantine}
# Absolute: lib.sh moves into the scratch folder.
EXE=$(realpath -m "$EXE") DLL=$(realpath -m "$DLL") NATIVE=$(realpath -m "$NATIVE")
. "$(dirname "$0")/lib.sh" "$NATIVE"
[ -x "$NATIVE" ] || die "no native tool at $NATIVE: build build/native first"

# Wine's helper processes inherit pipes: its output goes to files.
wine_run() { wine "$EXE" "$@" >"$WORK/wine.out" 2>"$WORK/wine.err"; }

path="0,0 511,0 255,255 0,0 100,200"
n=0
# At 60 to 200 kHz the native tool gives the DLL's bytes with --host-sets.
for clip in stereo16 stereo8 stereo16_48k mono16 stereo16_96k stereo8_88k; do
  sets=(); case $clip in *_96k|*_88k) sets=(--host-sets) ;; esac
  for encoder in full simple; do
    n=$((n + 1))
    args=(--path "$path" --start-delay 20 --end-delay 10 --encoder "$encoder" --levels 1,0,-2,-6,0,-1.5 --limit 30
          --buffer-bytes 4097 --quiet)
    must_run render "$FX/$clip.wav" "$WORK/native$n.wav" "${args[@]}" "${sets[@]}" --save-settings "$WORK/native$n.blk"
    must_run render "$FX/$clip.wav" "$WORK/native$n-again.wav" --settings "$WORK/native$n.blk" "${sets[@]}" \
      --save-settings "$WORK/native$n-again.blk" --quiet
    wine_run render "$FX/$clip.wav" "$WORK/dll$n.wav" "${args[@]}" --save-settings "$WORK/dll$n.blk" --plugin "$DLL" ||
      die "wine render exited $?: $(cat "$WORK/wine.err")"
    wine_run render "$FX/$clip.wav" "$WORK/dll$n-again.wav" --settings "$WORK/dll$n.blk" \
      --save-settings "$WORK/dll$n-again.blk" --plugin "$DLL" --quiet ||
      die "wine render exited $?: $(cat "$WORK/wine.err")"
    for f in "" -again; do
      same "$WORK/native$n$f.wav" "$WORK/dll$n$f.wav" "$clip $encoder$f: the DLL's output differs from the native one"
      same "$WORK/native$n$f.blk" "$WORK/dll$n$f.blk" "$clip $encoder$f: the DLL's block differs from the native one"
    done
  done
done
# A mono clip goes to the DLL as its stereo twin, laid out over the twin's
# length; keyframes' times are the tool's own: the DLL renders both the same.
for c in "mono16|--path|0,0 511,0 255,255" "mono8|--path|0,0 511,0" "stereo16|--keyframes|0s 0,0; 0.2s 511,0; 0.3s 511,0; 0.5s 255,255"; do
  IFS='|' read -r clip opt value <<<"$c"
  n=$((n + 1))
  must_run render "$FX/$clip.wav" "$WORK/native$n.wav" "$opt" "$value" --quiet
  wine_run render "$FX/$clip.wav" "$WORK/dll$n.wav" "$opt" "$value" --plugin "$DLL" --quiet ||
    die "wine render exited $?: $(cat "$WORK/wine.err")"
  same "$WORK/native$n.wav" "$WORK/dll$n.wav" "$clip $opt: the DLL's output differs from the native one"
done
[ -e "$FX/mono16_twin.wav" ] && {
  wine_run render "$FX/mono16_twin.wav" "$WORK/twin.wav" --path "0,0 511,0 255,255" --plugin "$DLL" --quiet
  must_run render "$FX/mono16.wav" "$WORK/mono.wav" --path "0,0 511,0 255,255" --quiet
  same "$WORK/mono.wav" "$WORK/twin.wav" "the mono render is not the DLL's render of its stereo twin"
}
# The Windows tool without --plugin runs the linked core: the same bytes again.
wine_run render "$FX/stereo16.wav" "$WORK/core.wav" --path "$path" --quiet || die "wine render exited $?"
must_run render "$FX/stereo16.wav" "$WORK/native-core.wav" --path "$path" --quiet
same "$WORK/native-core.wav" "$WORK/core.wav" "the Windows tool's own render differs from the native one"
finish
