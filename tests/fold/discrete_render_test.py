#!/usr/bin/env python3
"""`corvantine render --layout 4.0|5.0|5.1|7.1`: the block's path straight onto
the speakers. The 4.0 render folded by `corvantine fold` is the panner's Lt/Rt
(the same bytes on the float path; within a stated bound at 16 bits); a sweep
along the demo's path is heard by ffmpeg's astats loudest in the right channel
at each moment; formats, masks, the LFE send, streams, 2.0's bytes and the
refusals, one line each.
usage: discrete_render_test.py TOOL"""
import atexit
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import wavfile  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="discrete_render_")
atexit.register(shutil.rmtree, WORK, True)  # the clips are large: none left behind
os.chdir(WORK)
failures = []
DEMO = "0,0 511,0 255,255 0,0"
ORDER = {"4.0": "FL FR FC BC", "5.0": "FL FR FC BL BR", "5.1": "FL FR FC LFE BL BR", "7.1": "FL FR FC LFE BL BR SL SR"}
MASK = {"4.0": 0x107, "5.0": 0x37, "5.1": 0x3F, "7.1": 0x63F}


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tool(*args, **kw):
    return subprocess.run([TOOL, *args], capture_output=True, **kw)


def data(name):
    return wavfile.chunks(open(name, "rb").read())[b"data"]


# A mono source every format holds exactly (16-bit values), noise-like.
rng = random.Random(19)
N = 48000 * 2
mono = [((rng.randrange(-20000, 20000)) / 32768,) for _ in range(N)]
for kind in ("8", "16", "24", "float"):
    wavfile.write(f"in{kind}.wav", mono, kind=kind, rate=48000)
wavfile.write("stereo16.wav", [(a, -a * 0.5) for (a,) in mono], kind="16", rate=48000)

# The 4.0 render folded is the panner's Lt/Rt: channel levels set on the
# speakers (fold at 0 dB), Lt and Rt as the block's.
LEVELS = "0,-1,0.5,-3,0.5,-0.5"
for encoder, levels, fold_levels in (("full", LEVELS, "0,0,0,0,0.5,-0.5"), ("simple", "0,0,0,0,0,0", None)):
    for kind in ("float", "24", "16"):
        opts = ["--path", DEMO, "--levels", levels, "--encoder", encoder, "--quiet"]
        r1 = tool("render", f"in{kind}.wav", "ltrt.wav", *opts)
        r2 = tool("render", f"in{kind}.wav", "quad.wav", "--layout", "4.0", *opts)
        r3 = tool("fold", "quad.wav", "folded.wav", "--encoder", encoder, "--quiet",
                  *(["--levels", fold_levels] if fold_levels else []))
        check(r1.returncode == r2.returncode == r3.returncode == 0,
              f"{encoder} {kind}: {r1.stderr}{r2.stderr}{r3.stderr}")
        want, got = data("ltrt.wav"), data("folded.wav")
        if kind == "float":
            check(want == got, f"{encoder}: the float 4.0 render folded gives the panner's Lt/Rt bytes")
        else:
            # The integer formats round each speaker signal to its sample, then
            # the fold reads it back: the pair differs by at most a few steps.
            width = 3 if kind == "24" else 2
            a = [int.from_bytes(want[i:i + width], "little", signed=True) for i in range(0, len(want), width)]
            b = [int.from_bytes(got[i:i + width], "little", signed=True) for i in range(0, len(got), width)]
            worst = max(abs(x - y) for x, y in zip(a, b))
            check(len(a) == len(b) and worst <= 6, f"{encoder} {kind}: folded within 6 steps of the panner's, worst {worst}")
            print(f"{encoder} {kind}-bit: folded 4.0 against the panner's Lt/Rt: worst {worst} steps")

# Every layout in every format: the layout's channels and mask, the input's format.
for layout in ORDER:
    for kind in ("8", "16", "24", "float"):
        r = tool("render", f"in{kind}.wav", "out.wav", "--layout", layout, "--path", DEMO)
        check(r.returncode == 0, f"{layout} {kind}: {r.stderr}")
        k, channels, rate, mask, frames = wavfile.read("out.wav")
        check((k, channels, rate, mask, len(frames)) == (kind, len(ORDER[layout].split()), 48000, MASK[layout], N),
              f"{layout} {kind}: {(k, channels, rate, mask, len(frames))}")
        check(ORDER[layout] in r.stdout.decode(), f"{layout}: the summary names the speakers: {r.stdout}")

# A sweep along the demo's path over 6 s, heard by ffmpeg's astats: at each
# moment the loudest channel is the speaker the source passes.
wavfile.write("noise6.wav", [(rng.uniform(-0.4, 0.4),) for _ in range(6 * 48000)], kind="float", rate=48000)
MOMENTS = [  # time s, position on the demo's sweep, the loudest speaker in 5.1 and 7.1
    (0.05, "front left", "FL", "FL"),
    (1.0, "front centre", "FC", "FC"),
    (2.0, "front right", "FR", "FR"),
    (3.0, "right side, half way back", "BR", "SR"),
    (3.98, "rear centre", "BL BR", "BL BR"),
    (5.0, "left side, half way back", "BL", "SL"),
]
for layout, column in (("5.1", 2), ("7.1", 3)):
    r = tool("render", "noise6.wav", f"sweep{layout}.wav", "--layout", layout, "--path", DEMO, "--quiet")
    check(r.returncode == 0, r.stderr)
    names = ORDER[layout].split()
    for moment in MOMENTS:
        t, where, loudest = moment[0], moment[1], moment[column]
        a = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", f"sweep{layout}.wav", "-af",
                            f"atrim=start={max(0, t - 0.05)}:end={t + 0.05},astats=measure_perchannel=RMS_level"
                            ":measure_overall=none", "-f", "null", "-"], capture_output=True, text=True)
        levels = [float(v) if v != "-inf" else -999 for v in re.findall(r"RMS level dB: (\S+)", a.stderr)]
        check(len(levels) == len(names), f"astats heard {len(levels)} channels of {layout}")
        if len(levels) != len(names):
            continue
        top = max(levels)
        heard = [names[i] for i, v in enumerate(levels) if v > top - 0.5]
        check(heard == loudest.split(), f"{layout} at {t} s ({where}): loudest {heard}, want {loudest}: {levels}")

# The LFE send: silent by default; with it, the low-passed source.
for send, silent in ((None, True), ("-6", False)):
    r = tool("render", "noise6.wav", "lfe.wav", "--layout", "5.1", "--path", DEMO, "--quiet",
             *(["--lfe-send", send] if send else []))
    _, _, _, _, frames = wavfile.read("lfe.wav")
    lfe = [f[3] for f in frames]
    check((max(abs(v) for v in lfe) == 0) == silent, f"LFE with --lfe-send {send}")
    if not silent:
        # Low-passed at 120 Hz: far smoother than the white source (sample-to-sample steps tiny).
        steps = sum(abs(lfe[i] - lfe[i - 1]) for i in range(1, len(lfe))) / sum(abs(v) for v in lfe)
        check(steps < 0.05, f"the LFE is low-passed: relative step {steps}")

# Streams: '-' in and out give the file render's audio.
raw = open("in16.wav", "rb").read()
r = tool("render", "-", "-", "--layout", "7.1", input=raw)
r_file = tool("render", "in16.wav", "file71.wav", "--layout", "7.1", "--quiet")
check(r.returncode == 0 and wavfile.chunks(r.stdout)[b"data"] == data("file71.wav"), "'-' to '-' gives the file's audio")

# --layout 2.0 is the Lt/Rt render, byte for byte.
tool("render", "stereo16.wav", "plain.wav", "--path", DEMO, "--quiet")
tool("render", "stereo16.wav", "two.wav", "--path", DEMO, "--quiet", "--layout", "2.0")
check(open("plain.wav", "rb").read() == open("two.wav", "rb").read(), "--layout 2.0 is today's Lt/Rt")

# A stereo clip: the source by --input, as the panner takes it.
for choice, pick in (("left", lambda l, r: l), ("right", lambda l, r: r), ("both", lambda l, r: (l + r) / 2)):
    tool("render", "stereo16.wav", "st.wav", "--layout", "4.0", "--input", choice, "--quiet")
    wavfile.write("picked.wav", [(pick(*f),) for f in wavfile.read("stereo16.wav")[4]], kind="float", rate=48000)
    tool("render", "picked.wav", "pk.wav", "--layout", "4.0", "--quiet")
    a, b = wavfile.read("st.wav")[4], wavfile.read("pk.wav")[4]
    # The 16-bit output's rule, trunc(v x 32767), read back as s / 32768: within 2 steps.
    worst = max(abs(x - y) for fa, fb in zip(a, b) for x, y in zip(fa, fb)) * 32768
    check(worst <= 2, f"--input {choice}: worst {worst} steps")

# A mono clip: both its channels are the clip, so --input both renders it as
# left does (and as no --input does).
tool("render", "in16.wav", "mono-plain.wav", "--layout", "4.0", "--quiet")
for choice in ("both", "left"):
    r = tool("render", "in16.wav", "mono-in.wav", "--layout", "4.0", "--input", choice, "--quiet")
    check(r.returncode == 0 and data("mono-in.wav") == data("mono-plain.wav"),
          f"mono --input {choice}: exit {r.returncode}, {r.stderr.decode()!r}")

# Bypass: the clip on FL and FR, unchanged.
tool("render", "stereo16.wav", "by.wav", "--layout", "5.1", "--bypass", "--quiet")
by = data("by.wav")
src = data("stereo16.wav")
check(all(by[12 * i:12 * i + 4] == src[4 * i:4 * i + 4] and by[12 * i + 4:12 * i + 12] == bytes(8) for i in range(0, N, 997)),
      "bypass: FL FR as the clip, the rest silent")

# Refusals: one line and the hint, exit 2, no output.
REFUSED = [
    (["--layout", "6.1"], "--layout '6.1'"),
    (["--layout", "quad"], "--layout 'quad'"),
    (["--layout", "5.1", "--input", "right"], "is mono"),
    (["--layout", "4.0", "--lfe-send", "-3"], "has none"),
    (["--lfe-send", "-3"], "needs a layout"),
    (["--layout", "7.1", "--lfe-send", "20"], "give 10 to -40"),
    (["--layout", "5.1", "--network", "wideband"], "matrix encoder"),
    (["--layout", "5.1", "--host-sets"], "matrix encoder"),
    (["--layout", "5.1", "--mono-passthrough"], "mono-passthrough"),
    (["--layout", "5.1", "--plugin", "x.dll"], "--plugin renders the DLL's Lt/Rt only"),
]
for args, said in REFUSED:
    r = tool("render", "in16.wav", "refused.wav", *args)
    err = r.stderr.decode()
    check(r.returncode == 2 and said in err and len(err.strip().splitlines()) == 2 and not os.path.exists("refused.wav"),
          f"{args}: exit {r.returncode}, {err!r}")

print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
