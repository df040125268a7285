#!/usr/bin/env bash
# A host may hand the clip over in buffers of any size: the output and the block
# left behind do not depend on it, for both encoders and both sample widths,
# down to one frame per call and sizes that are not a whole number of frames.
# A part of a frame at the end of the clip stays as it was.
. "$(dirname "$0")/lib.sh"

path="0,0 511,0 255,255 0,0 100,200"
for clip in stereo16 stereo8 stereo16_48k stereo16_partial stereo8_odd; do
  for encoder in full simple; do
    ref=
    for bytes in 16384 1 4 1001 4097 65535 10000000; do
      out=$WORK/$clip-$encoder-$bytes
      must_run render "$FX/$clip.wav" "$out.wav" --buffer-bytes "$bytes" --path "$path" \
        --start-delay 20 --end-delay 10 --encoder "$encoder" --save-settings "$out.blk" --quiet
      if [ -z "$ref" ]; then
        ref=$out
        differ "$FX/$clip.wav" "$out.wav" "$clip $encoder: the render left the clip unchanged"
        [ "$(wc -c <"$out.wav")" = "$(wc -c <"$FX/$clip.wav")" ] || fail "$clip $encoder: the output's size differs"
      else
        same "$ref.wav" "$out.wav" "$clip $encoder: output with --buffer-bytes $bytes differs from 16384"
        same "$ref.blk" "$out.blk" "$clip $encoder: block with --buffer-bytes $bytes differs from 16384"
      fi
    done
  done
done
# The trailing bytes of the last part frame come through as they were.
same <(tail -c 2 "$FX/stereo16_partial.wav") <(tail -c 2 "$WORK/stereo16_partial-full-16384.wav") \
  "the part frame at the end of the clip changed"
same <(tail -c 2 "$FX/stereo8_odd.wav") <(tail -c 2 "$WORK/stereo8_odd-full-16384.wav") \
  "the odd byte and its pad at the end of the clip changed"
finish
