#!/usr/bin/env bash
# new writes what the editor's OK would; render with the same settings gives the
# same bytes whether they come from a block made by new or from the options.
# show prints every field, as text and as JSON, and draws the path. The clip is
# 22050 frames: 100 ms and 50 ms are 4400 and 2200 of them, 5150 per point.
. "$(dirname "$0")/lib.sh"

opts=(--held-points --path "0,0 511,0 255,255" --start-delay 100 --end-delay 50 --input both --levels 1,0,-2,-6,0,-1.5
      --limit 20 --encoder full)
must_run new "$WORK/a.blk" --clip "$FX/stereo16.wav" "${opts[@]}" --quiet
[ "$(wc -c <"$WORK/a.blk")" = 16384 ] || fail "the block is not 16384 bytes"
must_run render "$FX/stereo16.wav" "$WORK/from-block.wav" --settings "$WORK/a.blk" --quiet
must_run render "$FX/stereo16.wav" "$WORK/from-options.wav" "${opts[@]}" --quiet
same "$WORK/from-block.wav" "$WORK/from-options.wav" "a block from new renders differently from the options"

# A new block without options is what setup creates.
must_run new "$WORK/plain.blk"
must_run show "$WORK/plain.blk"
for want in '^layout version +11$' '^surround limit +255 ' '^bits per sample +16$' '^point count +0$' \
            '^  L  left +172 +\+0\.00000 +1 \(0x3F800000\)$'; do
  grep -qE "$want" "$WORK/stdout" || fail "new block: no line matching $want"
done

must_run show "$WORK/a.blk" --entries
for want in '^input channel +2 \(L \+ R' '^start delay +100 ms$' '^end delay +50 ms$' '^point count +3$' \
            '^surround limit +204 \(limit position 51, 20 %\)$' '^  S  surround +513 +-5\.99478 ' \
            '^ +0 +0 +0 +4400 ' '^ +3 +255 +255 +14701 ' '^ +4 +255 +255 +22051 ' \
            '^ +5 +255 +255 +0 +end$'; do
  grep -qE "$want" "$WORK/stdout" || fail "show: no line matching $want"
done

# Without --entries the path is told as keyframes (read back from it) and
# one line of its length and extent, not as its 1100 entries; the picture
# labels the path's turns and holds (a hold with its span) and draws the legs
# of a sweep as the lines they are.
python3 "$HERE/fixtures.py" --long "$WORK/four.wav" 176400   # 4 s at 44.1 kHz
while IFS='|' read -r make want; do
  IFS='^' read -r -a argv <<<"$make"
  must_run new "$WORK/told.blk" --clip "$WORK/four.wav" "${argv[@]}" --quiet
  must_run show "$WORK/told.blk"
  [ "$(wc -l <"$WORK/stdout")" -lt 45 ] || fail "show ${argv[*]}: $(wc -l <"$WORK/stdout") lines"
  got=$(sed -n '/^path  /p' "$WORK/stdout" | tr -s ' ')
  [ "$got" = "$want" ] || fail "show ${argv[*]}: '$got', not '$want'"
done <<'CASES'
--keyframes^0s 0,0; 1s 511,0; 2s 511,0; 3s 255,255|path 1099 entries walked over 3.000 s; x 0..511, y 0..255 (every entry: --entries)
--path^0,0 511,0 255,255 0,0|path 1101 entries walked over 3.987 s; x 0..511, y 0..255 (every entry: --entries)
CASES
must_run new "$WORK/sweep.blk" --clip "$WORK/four.wav" --keyframes "0s 0,0; 1s 511,255; 2s 511,255; 3s 0,128" --quiet
must_run show "$WORK/sweep.blk" --svg "$WORK/sweep.svg"
python3 - "$WORK/sweep.svg" <<'PY' || fail "show --svg: the sweep's legs or labels"
import re, sys
svg = open(sys.argv[1]).read()
line = re.search(r'<polyline[^>]* points="([^"]*)"', svg).group(1).split()
assert len(line) <= 6, line  # two legs and the hold, not 1100 rounded steps
labels = re.findall(r'>([0-9.]+(?:\u2013[0-9.]+)? s)</text>', svg)
assert "1.00\u20132.00 s" in labels and "3.00 s" in labels, labels
PY

must_run show "$WORK/a.blk" --json
python3 - "$WORK/stdout" <<'PY' || fail "show --json is not the block"
import json, sys
b = json.load(open(sys.argv[1]))
assert b["pointCount"] == 3 and b["startDelayMs"] == 100 and b["limitPercent"] == 20, b
assert [e["time"] for e in b["path"]][:2] == [4400, 4401], b["path"]
assert b["path"][-1]["time"] == 0 and len(b["path"]) == 6
assert b["levels"][3]["slider"] == 513 and abs(b["levels"][3]["decibels"] + 5.99478) < 1e-9
PY

# A block written elsewhere may hold any bits: the JSON stays JSON.
python3 - "$WORK/plain.blk" "$WORK/odd.blk" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
b[48:52] = struct.pack("<I", 0x7FC00000)   # gain L: NaN
b[32:36] = struct.pack("<I", 0x7F800000)   # an all-pass state: infinity
open(sys.argv[2], "wb").write(b)
PY
must_run show "$WORK/odd.blk" --json
python3 -c 'import json, sys; b = json.load(open(sys.argv[1])); assert b["levels"][0]["gain"] is None' "$WORK/stdout" ||
  fail "show --json of a NaN gain is not JSON"

must_run show "$WORK/a.blk" --svg "$WORK/a.svg"
python3 - "$WORK/a.svg" <<'PY' || fail "show --svg did not draw the path"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = "{http://www.w3.org/2000/svg}"
line = root.find(ns + "polyline")
pts = line.get("points").split()
# front left, right, and the rear held at the surround limit (y 204), as the render takes it
assert pts == ["90.0,96.0", "490.0,96.0", "289.6,416.0"], pts
text = " ".join("".join(t.itertext()) for t in root.iter(ns + "text"))
assert "no path" not in text and "start delay 100 ms, end delay 50 ms" in text, text
PY
must_run show "$WORK/plain.blk" --svg "$WORK/plain.svg"
grep -q '>no path<' "$WORK/plain.svg" || fail "show --svg of a block without a path does not say so"

# A 24-bit clip's path is laid out over its frames as render takes them (the
# float frames count a 16-bit stereo clip's), not over its bytes read as 8-bit frames.
for bits in 24 16; do
  sox -n -r 44100 -b $bits -c 2 "$WORK/wide$bits.wav" synth 0.5 sine 440 2>/dev/null || fail "sox made no $bits-bit clip"
  must_run new "$WORK/wide$bits.blk" --clip "$WORK/wide$bits.wav" --path "0,0 511,0" --quiet
  must_run show "$WORK/wide$bits.blk"
  grep -E '^ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ ' "$WORK/stdout" >"$WORK/path$bits.txt"
done
same "$WORK/path24.txt" "$WORK/path16.txt" "new lays a 24-bit clip's path out over another length than a 16-bit clip's"
# Pictures tell the time the sound arrives and the way it goes: a hold at the
# front right from 1.5 to 2.5 s is marked 1.50-2.50 s there, and every arrowhead
# of a diagonal sweep points along the diagonal.
python3 "$HERE/fixtures.py" --long "$WORK/five.wav" 220500
must_run new "$WORK/hold.blk" --clip "$WORK/five.wav" --keyframes "0s 0,0; 1.5s 511,0; 2.5s 511,0; 4s 255,255" --quiet
must_run show "$WORK/hold.blk" --svg "$WORK/hold.svg"
must_run new "$WORK/diag.blk" --clip "$WORK/five.wav" --path "0,0 511,255" --quiet
must_run show "$WORK/diag.blk" --svg "$WORK/diag.svg"
python3 - "$WORK/hold.svg" "$WORK/diag.svg" <<'PY' || fail "show --svg: a hold marked with its leaving time, or an arrowhead off the path's way"
import math, re, sys
hold, diag = open(sys.argv[1]).read(), open(sys.argv[2]).read()
dots = [(float(x), float(y)) for x, y in re.findall(r'<circle cx="([0-9.]+)" cy="([0-9.]+)" r="3"', hold)]
times = re.findall(r'paint-order="stroke">([0-9.]+(?:\u2013[0-9.]+)?) s</text>', hold)
corner = min(range(len(dots)), key=lambda k: math.hypot(dots[k][0] - 490, dots[k][1] - 96))
assert times[corner] == "1.50\u20132.50", list(zip(dots, times))
for tip, a, b in re.findall(r'<polygon points="([0-9.,]+) ([0-9.,]+) ([0-9.,]+)"', diag):
    (tx, ty), (ax, ay), (bx, by) = [tuple(map(float, p.split(","))) for p in (tip, a, b)]
    dx, dy = tx - (ax + bx) / 2, ty - (ay + by) / 2
    assert abs(math.atan2(dy, dx) - math.pi / 4) < 0.35, (tip, a, b)  # the field is a square: 45 degrees
PY
# Keyframes come back from the block as they were written: show's list of them
# (frames at the block's rate) is the --keyframes given, holds and a jump too.
keys="0s 0,0; 0.2s 511,0; 0.3s 255,255; 0.3s 100,100; 0.45s 100,100; 0.5s 300,20"
must_run new "$WORK/keys.blk" --clip "$FX/stereo16.wav" --keyframes "$keys" --quiet
must_run show "$WORK/keys.blk" --json
python3 - "$WORK/stdout" "$keys" <<'PY' || fail "show --json: the keyframes read back are not the ones new wrote"
import json, sys
b = json.load(open(sys.argv[1]))
want = [(round(float(t[:-1]) * b["sampleRate"]), *map(int, p.split(","))) for t, p in (k.split() for k in sys.argv[2].split("; "))]
got = [(k["frame"], k["x"], k["y"]) for k in b["keyframes"]]
assert b["keyframesExact"] is True and got == want, (got, want)
PY

finish
