#!/usr/bin/env bash
# analyze reads an encode back: a render along a path is heard along it, the
# figures come as JSON and a picture; a mono or silent clip is refused with a
# reason, an encode with Lt equal to Rt is the front centre. decode writes the
# passive 4.0 matrix with --passive (L = Lt, R = Rt, C = (Lt + Rt) / 2, S = (Rt - Lt) / 2)
# and the active decode to each layout otherwise.
. "$(dirname "$0")/lib.sh"

python3 - "$WORK" <<'PY' || die "cannot write the clips"
import random, sys, wavfile
rnd = random.Random(11)
noise = [int(rnd.gauss(0, 3000)) / 32768 for _ in range(44100)]
wavfile.write(sys.argv[1] + "/noise.wav", [(v, v) for v in noise])
wavfile.write(sys.argv[1] + "/same.wav", [(v, v) for v in noise[:22050]])
wavfile.write(sys.argv[1] + "/mono.wav", [(v,) for v in noise[:4410]])
wavfile.write(sys.argv[1] + "/silent.wav", [(0, 0)] * 22050)
# The same noise as 32-bit float, for the float frames' road.
wavfile.write(sys.argv[1] + "/float.wav", [(v, v) for v in noise[:22050]], kind="float")
PY

# Front left, then the rear, then front right: heard there, in that order.
must_run render "$WORK/noise.wav" "$WORK/ltrt.wav" --held-points --path "0,0 255,255 511,0" --input both \
  --save-settings "$WORK/after.blk" --quiet
must_run analyze "$WORK/ltrt.wav" --settings "$WORK/after.blk" --svg "$WORK/a.svg"
grep -qE '^heard vs intended: median [0-9.]+, 95th percentile [0-9.]+ field units apart .* over 1\.00 s of 1\.00 s' \
  "$WORK/stdout" || fail "analyze: no summary line: $(cat "$WORK/stdout")"
python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' "$WORK/a.svg" || fail "analyze --svg is not XML"
must_run analyze "$WORK/ltrt.wav" --settings "$WORK/after.blk" --json
python3 - "$WORK/stdout" <<'PY' || fail "analyze --json: not the path heard back"
import json, sys
w = json.load(open(sys.argv[1]))
assert len(w) == 50 and all(set(o) >= {"t", "x", "y", "balance", "correlation"} for o in w), w[:2]
# The three points hold a third of a second each; the first takes one frame.
at = lambda t: min(w, key=lambda o: abs(o["t"] - t))
assert at(0.2)["y"] >= 240, at(0.2)                        # the rear
assert at(0.5)["x"] >= 495 and at(0.5)["y"] <= 16, at(0.5)  # front right
assert at(0.9)["x"] >= 495 and at(0.9)["y"] <= 16, at(0.9)
PY

# Lt equal to Rt: the front centre, not an error.
must_run analyze "$WORK/same.wav" --json
python3 -c 'import json, sys; w = json.load(open(sys.argv[1])); assert all((o["x"], o["y"]) == (255, 0) for o in w), w[:3]' \
  "$WORK/stdout" || fail "analyze: Lt = Rt is not heard at the front centre"

run analyze "$FX/mono16.wav"
[ $? = 1 ] && grep -q 'mono clip' "$WORK/stderr" || fail "analyze of a mono clip: $(cat "$WORK/stderr")"
run analyze "$WORK/silent.wav" --svg "$WORK/silent.svg"
[ $? = 1 ] && grep -q 'silent: no 20 ms window reaches -60 dBFS' "$WORK/stderr" || fail "analyze of silence: $(cat "$WORK/stderr")"
[ ! -e "$WORK/silent.svg" ] || fail "analyze of silence drew a picture"
run analyze "$WORK/ltrt.wav" --bogus
[ $? = 2 ] || fail "analyze with an unknown option does not exit 2"

# decode --passive: the four channels from the two, frame by frame, the bytes it always gave.
must_run decode "$WORK/ltrt.wav" "$WORK/quad.wav" --passive
python3 - "$WORK/ltrt.wav" "$WORK/quad.wav" <<'PY' || fail "decode: not the passive matrix"
import struct, sys
a, q = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
assert q[20:22] == b"\xfe\xff" and struct.unpack("<H", q[22:24])[0] == 4, q[:40]
assert struct.unpack("<I", q[40:44])[0] == 0x107                       # FL FR FC BC
st = struct.unpack("<%dh" % ((len(a) - 44) // 2), a[44:])
qu = struct.unpack("<%dh" % ((len(q) - 68) // 2), q[68:])
half = lambda s: (s + 1) // 2 if s >= 0 else -((-s + 1) // 2)
for i in range(len(st) // 2):
    lt, rt = st[2 * i], st[2 * i + 1]
    assert qu[4 * i:4 * i + 4] == (lt, rt, half(lt + rt), half(rt - lt)), i
PY
# A float encode: analysed through the float frames' calibration, decoded to float.
must_run render "$WORK/float.wav" "$WORK/float-ltrt.wav" --path "511,0" --input both --save-settings "$WORK/f.blk" --quiet
must_run analyze "$WORK/float-ltrt.wav" --settings "$WORK/f.blk" --json
python3 -c 'import json, sys; w = json.load(open(sys.argv[1])); assert all(o["x"] >= 495 and o["y"] <= 16 for o in w), w[:3]' \
  "$WORK/stdout" || fail "analyze: a float encode at the front right is not heard there"
must_run decode "$WORK/float-ltrt.wav" "$WORK/fquad.wav" --passive
python3 - "$WORK/float-ltrt.wav" "$WORK/fquad.wav" <<'PY' || fail "decode: not the passive matrix in float"
import struct, sys
a, q = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
assert struct.unpack("<HH", q[44:48]) == (3, 0) and struct.unpack("<H", q[34:36])[0] == 32, q[:70]
d = a.find(b"data") + 8
st = struct.unpack("<%df" % ((len(a) - d) // 4), a[d:])
qu = struct.unpack("<%df" % ((len(q) - 68) // 4), q[68:])
f = lambda v: struct.unpack("<f", struct.pack("<f", v))[0]
for i in range(len(st) // 2):
    lt, rt = st[2 * i], st[2 * i + 1]
    assert qu[4 * i:4 * i + 4] == (lt, rt, f((lt + rt) / 2), f((rt - lt) / 2)), i
PY
run decode "$FX/mono16.wav" "$WORK/m.wav"
[ $? = 1 ] && grep -q 'mono clip' "$WORK/stderr" || fail "decode of a mono clip: $(cat "$WORK/stderr")"
ffmpeg -v error -f lavfi -i "anoisesrc=d=0.1:r=48000" -af "pan=5.1|FL=c0" -c:a pcm_s16le "$WORK/six.wav" || die "ffmpeg failed"
run decode "$WORK/six.wav" "$WORK/m.wav"
[ $? = 1 ] && [ "$(wc -l <"$WORK/stderr")" = 1 ] && grep -q '6 channels' "$WORK/stderr" ||
  fail "decode of a 6-channel file: $(cat "$WORK/stderr")"
[ ! -e "$WORK/m.wav" ] || fail "a refused decode left an output"
# A header claiming 2 GHz: refused in one line (its surround delay would take a gigabyte).
python3 -c 'import struct, sys; d = bytes(400); open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", 36 + len(d)) +
  b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 2000000000, 0, 4, 16) + b"data" + struct.pack("<I", len(d)) + d)' \
  "$WORK/fast.wav"
run decode "$WORK/fast.wav" "$WORK/m.wav"
[ $? = 1 ] && grep -q 'the decoder runs at up to 768000 Hz' "$WORK/stderr" && [ ! -e "$WORK/m.wav" ] ||
  fail "decode of a 2 GHz header: $(cat "$WORK/stderr")"

# decode, active: each layout's channels and mask; the summary says what steered.
for case in "4.0 4 263" "5.0 5 55" "5.1 6 63" "7.1 8 1599"; do
  read -r layout channels mask <<<"$case"
  must_run decode "$WORK/ltrt.wav" "$WORK/act.wav" --layout "$layout"
  python3 - "$WORK/act.wav" "$channels" "$mask" <<'PY' || fail "decode --layout $layout: wrong header"
import struct, sys
q = open(sys.argv[1], "rb").read()
assert q[20:22] == b"\xfe\xff" and struct.unpack("<H", q[22:24])[0] == int(sys.argv[2]), q[:40]
assert struct.unpack("<H", q[34:36])[0] == 32 and struct.unpack("<I", q[40:44])[0] == int(sys.argv[3]), q[:70]
PY
done
grep -q "7.1 (FL FR FC LFE BL BR SL SR) at [0-9]* Hz, an active decode steered per time-frequency tile (a 1024-frame transform, its [0-9.]* ms lag taken out); steered [A-Z]* [0-9]*%" "$WORK/stdout" ||
  fail "decode: the summary does not say what steered: $(cat "$WORK/stdout")"
must_run decode "$WORK/ltrt.wav" "$WORK/act.wav"
grep -q "5.1 (FL FR FC LFE BL BR)" "$WORK/stdout" || fail "decode does not default to 5.1: $(cat "$WORK/stdout")"
# --format: 16 and 24-bit PCM are the float decode by the output rule
# (trunc(v x full scale), clipped), in the same header otherwise; a decode
# beyond full scale is a warning under --quiet, clipped in PCM and kept in float.
python3 - "$WORK/ltrt.wav" "$WORK/loud-ltrt.wav" <<'PY' || die "cannot write the loud encode"
import sys, wavfile
kind, channels, rate, mask, frames = wavfile.read(sys.argv[1])
wavfile.write(sys.argv[2], [tuple(max(-1.0, min(1.0, 4 * v)) for v in f) for f in frames], kind="float", rate=rate)
PY
for enc in ltrt loud-ltrt; do
  must_run decode "$WORK/$enc.wav" "$WORK/f.wav" --quiet
  cp "$WORK/stderr" "$WORK/f.err"
  for bits in 16 24; do
    must_run decode "$WORK/$enc.wav" "$WORK/p$bits.wav" --format "$bits" --quiet
    [ -s "$WORK/stdout" ] && fail "decode --format $bits --quiet printed: $(cat "$WORK/stdout")"
    python3 - "$WORK/f.wav" "$WORK/p$bits.wav" "$bits" "$WORK/stderr" <<'PY' || fail "decode $enc --format $bits: not the float decode's samples"
import struct, sys, wavfile
f, p, bits = wavfile.read(sys.argv[1]), wavfile.read(sys.argv[2]), int(sys.argv[3])
assert p[0] == str(bits) and p[1:4] == f[1:4], (p[:4], f[:4])
top = (1 << (bits - 1)) - 1
clipped = 0
for ff, pf in zip(f[4], p[4]):
    for a, b in zip(ff, pf):
        a = struct.unpack("<f", struct.pack("<f", a))[0]
        want = max(-top - 1, min(top, int(a * top)))
        clipped += want != int(a * top)
        assert round(b * (top + 1)) == want, (a, b)
said = open(sys.argv[4]).read()
assert (clipped > 0) == ("samples beyond full scale, clipped in the output" in said), (clipped, said)
PY
  done
done
grep -q "samples beyond full scale, kept in the float output" "$WORK/f.err" || fail "a loud float decode: no warning: $(cat "$WORK/f.err")"
# The tile core's lag is taken out: a centre click at frame 3000 of a 0.5 s
# pair comes out of FC at frame 3000, and the decode is as long as the pair;
# --low-latency takes the four-band core (no lag to take out; its band
# filters move the peak by a frame).
python3 - "$WORK/click.wav" <<'PY'
import struct, sys
n, at = 24000, 3000
data = bytearray(4 * n)
struct.pack_into("<hh", data, 4 * at, 16000, 16000)
hdr = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 48000, 192000, 4, 16)
open(sys.argv[1], "wb").write(hdr + b"data" + struct.pack("<I", len(data)) + data)
PY
for case in "0" "1 --low-latency"; do
  read -r slack core <<<"$case"
  must_run decode "$WORK/click.wav" "$WORK/click-dec.wav" --layout 4.0 $core
  python3 - "$WORK/click-dec.wav" "$slack" <<'PY' || fail "decode $core: the click is not in time or the length is wrong"
import array, sys
b = open(sys.argv[1], "rb").read()
p = b.index(b"data")
a = array.array("f", b[p + 8:])
fc = [abs(v) for v in a[2::4]]
assert len(fc) == 24000, len(fc)
peak = max(range(len(fc)), key=fc.__getitem__)
assert abs(peak - 3000) <= int(sys.argv[2]), peak
PY
done
grep -q "an active decode in 4 bands (the low-latency core)" "$WORK/stdout" || fail "decode --low-latency: $(cat "$WORK/stdout")"
for bad in "--layout 6.1" "--passive --layout 5.1" "--surround-delay 21" "--bands 0" "--format 8" "--passive --format 16"; do
  run decode "$WORK/ltrt.wav" "$WORK/bad.wav" $bad
  [ $? = 2 ] && [ ! -e "$WORK/bad.wav" ] || fail "decode $bad: not a usage error"
done

# Both stream: '-' in (a known length, and ffmpeg's unknown one) and out gives
# the files' bytes and figures.
for enc in ltrt float-ltrt; do
  ffmpeg -v error -i "$WORK/$enc.wav" -c:a copy -f wav - >"$WORK/$enc-unknown.wav" || die "ffmpeg failed"
  must_run decode "$WORK/$enc.wav" "$WORK/q-ref.wav" --layout 4.0
  must_run analyze "$WORK/$enc.wav" --json
  mv "$WORK/stdout" "$WORK/a-ref.json"
  for src in "$enc" "$enc-unknown"; do
    "${TOOL[@]}" decode - - --layout 4.0 --quiet <"$WORK/$src.wav" | cat >"$WORK/q-pipe.wav" || fail "decode of $src through pipes exited non-zero"
    same "$WORK/q-ref.wav" "$WORK/q-pipe.wav" "decode of $src through '-' differs from the file's"
    "${TOOL[@]}" analyze - --json <"$WORK/$src.wav" >"$WORK/a-pipe.json" 2>/dev/null || fail "analyze of $src from '-' exited non-zero"
    same "$WORK/a-ref.json" "$WORK/a-pipe.json" "analyze of $src from '-' differs from the file's"
  done
done

# Constant memory: ten minutes of 24-bit encode (173 MB) decoded (461 MB of
# float out) and analysed, each peaking well under 64 MB.
if [[ ${TOOL[0]} != *wine* ]] && [ -x /usr/bin/time ]; then
  ffmpeg -v error -f lavfi -i "sine=f=300:d=600" -ac 2 -ar 48000 -c:a pcm_s24le "$WORK/ten24.wav" || die "ffmpeg failed"
  for cmd in "decode - $WORK/ten-quad.wav --layout 4.0 --quiet" "analyze -"; do
    /usr/bin/time -v "${TOOL[@]}" $cmd <"$WORK/ten24.wav" >/dev/null 2>"$WORK/time.txt" || fail "$cmd: exited non-zero"
    kb=$(awk -F: '/Maximum resident/ {print $2+0}' "$WORK/time.txt")
    echo "${cmd%% *} of ten minutes of 24-bit: peak $kb kB"
    [ "$kb" -lt 65536 ] || fail "${cmd%% *} of ten minutes of 24-bit peaked at $kb kB"
    rm -f "$WORK/ten-quad.wav"
  done
fi
# The picture of an 11-minute clip: its caption in lines that fit, its times
# as h:mm:ss (past ten minutes), and every time label drawn over the heard
# dots; a picture of seconds keeps seconds.
sox -D -n -r 8000 -b 16 -c 2 "$WORK/eleven.wav" synth 660 pinknoise vol 0.3 remix 1 1 || die "sox failed"
must_run render "$WORK/eleven.wav" "$WORK/eleven-lt.wav" --path "0,0 511,0 255,255" --save-settings "$WORK/eleven.blk" --quiet
must_run analyze "$WORK/eleven-lt.wav" --settings "$WORK/eleven.blk" --svg "$WORK/eleven.svg" --quiet
must_run analyze "$WORK/ltrt.wav" --svg "$WORK/ltrt.svg" --quiet
python3 - "$WORK/eleven.svg" "$WORK/ltrt.svg" <<'PY' || fail "analyze --svg: caption, times or labels"
import re, sys
long, short = (open(f).read() for f in sys.argv[1:])
caption = re.findall(r'<text x="20" y="[0-9]+" font-size="11">([^<]*)</text>', long)
assert len(caption) == 2 and all(len(c) <= 118 for c in caption), caption
labels = re.findall(r'paint-order="stroke">([^<]*)</text>', long)
assert "0:10:00" in labels and not any(l.endswith(" s") and float(l[:-2]) >= 600 for l in labels if l[:-2].replace(".", "").isdigit()), labels
for plot in long.split('<rect x="70.0"')[2:]:  # the x(t) and y(t) plots (the first is the field)
    assert plot.rfind("<circle") < plot.find('paint-order="stroke">0:05:00<'), "an axis label under the dots"
assert re.search(r'>0(\.0+)? s</text>', short) and "0:00:00" not in short, "a short clip's seconds"
PY
# A long clip draws a picture of bounded size (its windows merged to at most
# 2000), and a path that comes back to its start gets no time mark over the first.
sox -D -n -r 11025 -b 16 -c 2 "$WORK/long.wav" synth 240 pinknoise remix 1 1 || die "sox failed"
must_run render "$WORK/long.wav" "$WORK/long-lt.wav" --path "0,0 511,0 255,255 0,0" --save-settings "$WORK/long.blk" --quiet
must_run analyze "$WORK/long-lt.wav" --settings "$WORK/long.blk" --svg "$WORK/long.svg"
python3 - "$WORK/long.svg" <<'PY' || fail "analyze --svg of 4 minutes: not bounded, or a mark over another"
import math, re, sys
svg = open(sys.argv[1]).read()
assert svg.count("<") < 8000 and len(svg) < 1000000, (svg.count("<"), len(svg))  # 12000 windows, drawn as 2000
marks = [(float(x), float(y)) for x, y in re.findall(r'<circle cx="([0-9.]+)" cy="([0-9.]+)" r="2.5"', svg)]
assert len(marks) > 3 and all(math.dist(a, b) >= 40 for i, a in enumerate(marks) for b in marks[:i]), marks
PY
finish
