#!/usr/bin/env bash
# The filter history lives in the block: rendering clip A, saving the block and
# rendering clip B from it gives the same bytes as rendering A then B in one go.
# The path is a single point, so the position is the same wherever B starts.
. "$(dirname "$0")/lib.sh"

python3 - "$FX" <<'PY' || die "cannot split the fixture"
import sys, wavfile
folder = sys.argv[1]
frames = wavfile.read(folder + "/stereo16.wav")[4]
cut = 9001  # frames: not a multiple of the buffer size
wavfile.write(folder + "/a.wav", frames[:cut])
wavfile.write(folder + "/b.wav", frames[cut:])
PY

for encoder in full simple; do
  w=$WORK/$encoder
  must_run new "$w-point.blk" --clip "$FX/a.wav" --path "400,180" --encoder "$encoder" --quiet
  must_run render "$FX/stereo16.wav" "$w-whole.wav" --settings "$w-point.blk" --quiet
  must_run render "$FX/a.wav" "$w-a.wav" --settings "$w-point.blk" --save-settings "$w-after-a.blk" --quiet
  must_run render "$FX/b.wav" "$w-b.wav" --settings "$w-after-a.blk" --save-settings "$w-after-b.blk" --quiet
  must_run render "$FX/b.wav" "$w-b-fresh.wav" --settings "$w-point.blk" --quiet
  tail -c +45 "$w-whole.wav" >"$w-whole.raw"
  { tail -c +45 "$w-a.wav"; tail -c +45 "$w-b.wav"; } >"$w-ab.raw"
  same "$w-whole.raw" "$w-ab.raw" "$encoder: A then B from the saved block differs from the whole clip"
  differ "$w-b.wav" "$w-b-fresh.wav" "$encoder: B from a fresh block equals B after A: no history carried"
  differ "$w-after-a.blk" "$w-point.blk" "$encoder: the saved block holds no filter history"
  # The block may be saved over the one it was read from.
  cp "$w-point.blk" "$w-in-place.blk"
  must_run render "$FX/a.wav" "$w-a2.wav" --settings "$w-in-place.blk" --save-settings "$w-in-place.blk" --quiet
  same "$w-after-a.blk" "$w-in-place.blk" "$encoder: saving over the settings file gave another block"
  # Rendering from the saved block again continues once more: a second pass differs from the first.
  must_run render "$FX/b.wav" "$w-b-again.wav" --settings "$w-after-b.blk" --quiet
  differ "$w-b.wav" "$w-b-again.wav" "$encoder: a second pass did not continue the history"
done
finish
